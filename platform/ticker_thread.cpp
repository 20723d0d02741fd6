/*
 * Runs a routine periodically on its own thread, which shares the Ticker with its owner until
 * stopTicker has joined it.
 */
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/ticker.h"
#include "platform/timing.h"

struct Ticker {
    std::thread thread;
    std::atomic<bool> stop{false};
};

namespace {

void runTicker(Ticker* ticker, void (*routine)(void*), void* user, int64_t period) {
    // Like SDL's own audio threads, ask for real-time scheduling; without the
    // privilege it runs as an ordinary thread.
    raiseCurrentThreadPriority();
    int64_t next = monotonicNanoseconds();
    while (!ticker->stop.load(std::memory_order_relaxed)) {
        next += period;
        sleepUntilNanoseconds(next);
        // With a 10 ms period, waking 40 ms late keeps the schedule and the missed calls follow at
        // once; 150 ms late restarts it.
        if (monotonicNanoseconds() - next > 100000000) next = monotonicNanoseconds();
        routine(user);
    }
}

}  // namespace

Ticker* startTicker(void (*routine)(void* user), void* user, int64_t period) {
    auto* ticker = new Ticker;
    try {
        ticker->thread = std::thread(runTicker, ticker, routine, user, period);
    } catch (const std::system_error&) {
        delete ticker;
        return nullptr;
    }
    return ticker;
}

void stopTicker(Ticker* ticker) {
    if (ticker == nullptr) return;
    ticker->stop = true;
    // The flag is read only between rounds, so one last call may still run; deleting has to wait
    // for the join.
    ticker->thread.join();
    delete ticker;
}
