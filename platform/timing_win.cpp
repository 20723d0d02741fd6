// The Windows forms: the performance counter, and a high-resolution waitable
// timer set for what is left until the absolute deadline.
#include "platform/timing.h"

#include <windows.h>
#include <timeapi.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

int64_t counterFrequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? frequency.QuadPart : 1;
}

// One timer per waiting thread. Where the high-resolution kind is missing
// (before Windows 10 1803), the system's timer period is raised to 1 ms for
// as long as the thread waits.
struct WaitTimer {
    HANDLE timer = nullptr;
    bool raisedPeriod = false;
    WaitTimer() {
        timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!timer) {
            timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
            raisedPeriod = timeBeginPeriod(1) == TIMERR_NOERROR;
        }
    }
    ~WaitTimer() {
        if (timer) CloseHandle(timer);
        if (raisedPeriod) timeEndPeriod(1);
    }
};

}  // namespace

int64_t monotonicNanoseconds() {
    static const int64_t frequency = counterFrequency();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Split so that the product cannot overflow.
    int64_t whole = counter.QuadPart / frequency;
    int64_t part = counter.QuadPart % frequency;
    return whole * 1000000000 + part * 1000000000 / frequency;
}

void sleepUntilNanoseconds(int64_t deadline) {
    thread_local WaitTimer wait;
    for (;;) {
        int64_t left = deadline - monotonicNanoseconds();
        if (left <= 0) return;
        if (!wait.timer) {
            Sleep(DWORD((left + 999999) / 1000000));
            continue;
        }
        // Negative: relative, in 100 ns units, rounded up so it never wakes early.
        LARGE_INTEGER due{};
        due.QuadPart = -((left + 99) / 100);
        if (!SetWaitableTimer(wait.timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(DWORD((left + 999999) / 1000000));
            continue;
        }
        WaitForSingleObject(wait.timer, INFINITE);
    }
}

void raiseCurrentThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

// WASAPI reports through return values, not on the console.
void silenceSystemAudioErrors() {}
