// A routine run on a steady schedule: the audio library's null sink, which
// consumes sound as if it were heard. On a thread of its own at the audio
// threads' priority where the platform has threads (ticker_thread.cpp), from
// the browser's event loop where it has none (ticker_web.cpp).
//
// Contract: startTicker calls `routine` every `period` nanoseconds on absolute
// deadlines (after a stall of more than 100 ms the schedule restarts from now
// rather than racing to catch up) until stopTicker; it returns null when no
// ticker can be had. stopTicker returns once no call is under way and none
// will follow; null does nothing. The routine must not start or stop tickers.
#pragma once

#include <cstdint>

struct Ticker;

Ticker* startTicker(void (*routine)(void* user), void* user, int64_t period);
void stopTicker(Ticker* ticker);
