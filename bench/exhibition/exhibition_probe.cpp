// Preloaded into the real program (LD_PRELOAD) by the exhibition benchmark:
// it notes, as lines of text on the file descriptor named by
// EXHIBITION_PROBE_FD, what the program does anyway, without the program
// printing anything:
//   F BEGAN PRESENTED   a frame: when it began (the previous frame's swap had
//                       returned) and when its own swap returned
//   A TIME FRAMES       an audio device callback: when it was called, and the
//                       frames it had been asked for before this call
//   R RATE              the device's rate (once, when it opens)
//   M HANDLE SCALE      the music channel and its seconds per position byte
//   P TIME POSITION     the music's heard position (bytes), as the clock read it
//   S TIME POSITION     a seek of the music (the loop's return to the start)
// Times are CLOCK_MONOTONIC seconds. Each note is one short write (a few
// microseconds; a frame of the show takes milliseconds).
//
// EXHIBITION_PACE_HZ (optional) holds each swap until the next tick of a
// display refresh at that rate, as a synchronised swap on a real display
// would (a virtual display does not pace frames).
//
// The audio library is loaded at run time and its entry points looked up by
// name, so the probe sees the clock's reads by answering that look-up with
// its own wrappers; SDL's audio device is opened by the library and seen
// directly.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int probeFd() {
    static const int fd = [] {
        const char* text = std::getenv("EXHIBITION_PROBE_FD");
        return text != nullptr ? std::atoi(text) : -1;
    }();
    return fd;
}

double monotonic() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One line in one write: the notes of the threads never interleave.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    const int fd = probeFd();
    if (fd < 0) return;
    char line[128];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0 && length < int(sizeof line)) {
        ssize_t ignored = write(fd, line, size_t(length));
        (void)ignored;
    }
}

using DlsymFn = void* (*)(void*, const char*);

DlsymFn realDlsym() {
    static const DlsymFn real = [] {
        // glibc 2.34 and later; the older version for older systems.
        auto found = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
        if (found == nullptr) found = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
        return found;
    }();
    return real;
}

// --- The audio library's clock ----------------------------------------------

using MusicLoadFn = uint32_t (*)(int, const void*, uint64_t, uint32_t, uint32_t, uint32_t);
using GetPositionFn = uint64_t (*)(uint32_t, uint32_t);
using SetPositionFn = int (*)(uint32_t, uint64_t, uint32_t);
using Bytes2SecondsFn = double (*)(uint32_t, uint64_t);

MusicLoadFn realMusicLoad = nullptr;
GetPositionFn realGetPosition = nullptr;
SetPositionFn realSetPosition = nullptr;
Bytes2SecondsFn realBytes2Seconds = nullptr;
uint32_t musicHandle = 0;

uint32_t probeMusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags, uint32_t freq) {
    const uint32_t handle = realMusicLoad(mem, file, offset, length, flags, freq);
    if (handle != 0 && musicHandle == 0) {
        musicHandle = handle;
        constexpr uint64_t span = uint64_t(1) << 24;
        const double seconds = realBytes2Seconds != nullptr ? realBytes2Seconds(handle, span) : -1.0;
        note("M %u %.12e\n", handle, seconds / double(span));
    }
    return handle;
}

uint64_t probeGetPosition(uint32_t handle, uint32_t mode) {
    const uint64_t position = realGetPosition(handle, mode);
    if (handle == musicHandle && position != uint64_t(-1))
        note("P %.6f %llu\n", monotonic(), static_cast<unsigned long long>(position));
    return position;
}

int probeSetPosition(uint32_t handle, uint64_t position, uint32_t mode) {
    const int done = realSetPosition(handle, position, mode);
    if (handle == musicHandle) note("S %.6f %llu\n", monotonic(), static_cast<unsigned long long>(position));
    return done;
}

// --- SDL's audio device -----------------------------------------------------

SDL_AudioCallback realCallback = nullptr;
uint64_t framesAsked = 0;
int bytesPerFrame = 4;

void probeCallback(void* user, Uint8* stream, int length) {
    note("A %.6f %llu\n", monotonic(), static_cast<unsigned long long>(framesAsked));
    framesAsked += uint64_t(length / bytesPerFrame);
    realCallback(user, stream, length);
}

// --- Frames -----------------------------------------------------------------

double frameBegan = 0;
double paceOrigin = 0;

double paceHz() {
    static const double hz = [] {
        const char* text = std::getenv("EXHIBITION_PACE_HZ");
        return text != nullptr ? std::atof(text) : 0.0;
    }();
    return hz;
}

void sleepUntil(double when) {
    const double seconds = std::floor(when);
    timespec t{static_cast<time_t>(seconds), static_cast<long>((when - seconds) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

}  // namespace

extern "C" void* dlsym(void* handle, const char* name) {
    DlsymFn real = realDlsym();
    if (real == nullptr) return nullptr;
    void* found = real(handle, name);
    if (found == nullptr || std::strncmp(name, "BASS_", 5) != 0) return found;
    if (std::strcmp(name, "BASS_ChannelBytes2Seconds") == 0) realBytes2Seconds = reinterpret_cast<Bytes2SecondsFn>(found);
    if (std::strcmp(name, "BASS_MusicLoad") == 0) {
        realMusicLoad = reinterpret_cast<MusicLoadFn>(found);
        // The seconds of a position come from the library itself.
        if (realBytes2Seconds == nullptr)
            realBytes2Seconds = reinterpret_cast<Bytes2SecondsFn>(real(handle, "BASS_ChannelBytes2Seconds"));
        return reinterpret_cast<void*>(probeMusicLoad);
    }
    if (std::strcmp(name, "BASS_ChannelGetPosition") == 0) {
        realGetPosition = reinterpret_cast<GetPositionFn>(found);
        return reinterpret_cast<void*>(probeGetPosition);
    }
    if (std::strcmp(name, "BASS_ChannelSetPosition") == 0) {
        realSetPosition = reinterpret_cast<SetPositionFn>(found);
        return reinterpret_cast<void*>(probeSetPosition);
    }
    return found;
}

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
    using OpenFn = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static auto real = reinterpret_cast<OpenFn>(realDlsym()(RTLD_NEXT, "SDL_OpenAudioDevice"));
    if (real == nullptr) return 0;
    if (desired == nullptr || desired->callback == nullptr || iscapture != 0 || realCallback != nullptr)
        return real(device, iscapture, desired, obtained, allowed_changes);
    SDL_AudioSpec wrapped = *desired;
    realCallback = desired->callback;
    wrapped.callback = probeCallback;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = real(device, iscapture, &wrapped, &have, allowed_changes);
    if (obtained != nullptr) *obtained = have;
    if (id != 0) {
        bytesPerFrame = int(SDL_AUDIO_BITSIZE(have.format) / 8) * int(have.channels);
        if (bytesPerFrame <= 0) bytesPerFrame = 4;
        note("R %d\n", have.freq);
    }
    return id;
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using SwapFn = void (*)(SDL_Window*);
    static auto real = reinterpret_cast<SwapFn>(realDlsym()(RTLD_NEXT, "SDL_GL_SwapWindow"));
    if (real != nullptr) real(window);
    const double presented = monotonic();
    if (frameBegan > 0) note("F %.6f %.6f\n", frameBegan, presented);
    if (const double hz = paceHz(); hz > 0) {
        const double period = 1.0 / hz;
        if (paceOrigin == 0) paceOrigin = presented;
        sleepUntil(paceOrigin + std::ceil((presented - paceOrigin) / period) * period);
    }
    frameBegan = monotonic();
}
