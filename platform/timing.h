// The one monotonic clock of the program (the music clock's carry-on, the
// editor link's timeouts, the capture's progress, the audio library's null
// sink) and the absolute-deadline wait that paces the null sink; the audio
// thread's priority, and quieting the system's sound library. POSIX forms in
// timing_posix.cpp, Windows forms in timing_win.cpp.
//
// Contract: none of these fails in a way the caller must handle; a priority
// that cannot be had leaves an ordinary thread.
#pragma once

#include <cstdint>

// Nanoseconds of a clock that never steps back, from an arbitrary origin.
int64_t monotonicNanoseconds();
// The same clock in seconds.
inline double monotonicSeconds() { return double(monotonicNanoseconds()) * 1e-9; }
// Returns once monotonicNanoseconds() has reached deadline; at once when it
// has already passed. Waiting on the absolute deadline keeps a schedule of
// wake-ups from drifting by the time spent between them.
void sleepUntilNanoseconds(int64_t deadline);
// Asks real-time priority for the calling thread, as the system's audio
// threads have.
void raiseCurrentThreadPriority();
// Keeps the system's sound library from printing when it finds no card.
void silenceSystemAudioErrors();
