// The browser has no threads for us: the schedule is the event loop's
// (setInterval), and a call never overlaps the program's own code.
#include <emscripten/eventloop.h>

#include "platform/ticker.h"

struct Ticker {
    long interval = 0;
    void (*routine)(void*) = nullptr;
    void* user = nullptr;
};

namespace {

void tick(void* data) {
    auto* ticker = static_cast<Ticker*>(data);
    ticker->routine(ticker->user);
}

}  // namespace

Ticker* startTicker(void (*routine)(void* user), void* user, int64_t period) {
    auto* ticker = new Ticker{0, routine, user};
    ticker->interval = emscripten_set_interval(tick, double(period) * 1e-6, ticker);
    return ticker;
}

void stopTicker(Ticker* ticker) {
    if (ticker == nullptr) return;
    emscripten_clear_interval(ticker->interval);
    delete ticker;
}
