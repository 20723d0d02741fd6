#include "platform/timing.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

int64_t monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepUntilNanoseconds(int64_t deadline) {
    timespec until{};
    until.tv_sec = time_t(deadline / 1000000000);
    until.tv_nsec = long(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
        // Interrupted by a signal: the deadline still stands.
    }
}

void raiseCurrentThreadPriority() {
    // Without the privilege this fails and the thread stays ordinary.
    sched_param priority{};
    priority.sched_priority = 1;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
}

// ALSA prints a paragraph to stderr when it finds no card, which is the
// ordinary case for us (we fall back to the null sink). SDL loads the same
// libasound; its error handler is silenced there when the library exists.
extern "C" void silentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void silenceSystemAudioErrors() {
#ifdef __EMSCRIPTEN__
    // The browser has no ALSA, and dlopen aborts a build without dynamic
    // linking instead of failing.
    return;
#endif
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(silentAlsaErrors);
    // Stays loaded: the handler must outlive every ALSA call.
}
