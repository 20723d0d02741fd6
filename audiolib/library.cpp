/*
 * Makes the one shared state on first use, looks up channels in it by handle, and sets the output
 * rate and mixer buffers once.
 */
#include "audiolib/library.h"

namespace {

// Never destroyed: the mixer thread may outlive static destruction order, and
// LeakSanitizer sees it as reachable.
BassState* bassState = nullptr;
std::once_flag bassStateOnce;

}  // namespace

BassState& bass() {
    std::call_once(bassStateOnce, [] { bassState = new BassState; });
    return *bassState;
}

BassState* bassIfMade() { return bassState; }

Channel* findChannel(BassState& s, uint32_t handle) {
    if (handle == 0) return nullptr;
    for (auto& c : s.channels)
        if (c->handle == handle) return c.get();
    return nullptr;
}

// Members initialise in declaration order, so the lookup runs with the lock already held.
LockedChannel::LockedChannel(uint32_t handle) : state(bass()), guard(state.lock), channel(findChannel(state, handle)) {}

bool acceptableRate(uint32_t rate) { return rate >= 8000 && rate <= 192000; }

namespace {

void initScratch(BassState& s) {
    // Stereo, so 8192 samples each; mixChunked never mixes a larger block.
    s.accum.assign(size_t(mixChunkFrames) * 2, 0.0f);
    s.scratch.assign(size_t(mixChunkFrames) * 2, 0);
}

}  // namespace

int initCommon(BassState& s, uint32_t freq) {
    if (s.initialised) return 0;
    uint32_t rate = freq == 0 ? 44100 : freq;
    // A refused rate leaves the state untouched, so a later call can still succeed.
    if (!acceptableRate(rate)) return 0;
    s.outRate = rate;
    initScratch(s);
    s.initialised = true;
    return 1;
}
