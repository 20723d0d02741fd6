// The mixer: every playing channel rendered at the output rate, scaled by
// its volume and summed, and the heard position each channel reports.
#include <algorithm>
#include <cmath>

#include "audiolib/library.h"

double heardFrames(Channel& c, double now) {
    if (c.state != PlayState::Playing) return c.anchorFrames;
    double p = c.anchorFrames + std::min(std::max(0.0, now - c.anchorTime) * c.rate, c.aheadFrames);
    if (c.ended) p = std::min(p, double(c.endFrames));
    p = std::max({p, c.runStart, c.lastReported});
    c.lastReported = p;
    return p;
}

void settleEnd(Channel& c, double now) {
    if (c.state == PlayState::Playing && c.ended && heardFrames(c, now) >= double(c.endFrames)) {
        c.state = PlayState::Stopped;
        c.anchorFrames = double(c.endFrames);
        c.lastReported = c.anchorFrames;
    }
}

void seekTo(Channel& c, uint64_t frames, double now) {
    if (c.kind == ChannelKind::Music) openmpt_module_set_position_seconds(c.module, double(frames) / c.rate);
    if (c.stream) {
        // The decoder moves when the mixer next needs it, so that seeks made
        // before play, or one after another, cost one move at most.
        c.stream->seekPending = true;
        c.stream->seekTarget = frames;
    }
    c.decodePos = frames << fixedShift;
    c.ended = c.lengthFrames > 0 && frames >= c.lengthFrames && c.kind == ChannelKind::Stream;
    c.endFrames = frames;
    c.anchorFrames = double(frames);
    c.anchorTime = now;
    c.runStart = c.anchorFrames;
    c.lastReported = c.anchorFrames;
}

namespace {

// Renders n output frames of one channel into s.scratch (stereo); returns
// how many it produced before its end.
int renderChannel(BassState& s, Channel& c, int n) {
    int16_t* out = s.scratch.data();
    if (c.kind == ChannelKind::Music) {
        size_t got = openmpt_module_read_interleaved_stereo(c.module, int32_t(s.outRate), size_t(n), out);
        c.decodePos += uint64_t(got) * c.step;
        return int(got);
    }
    return renderStream(c, out, n);
}

// One output callback: mixes n frames into out. heardOffset is how many
// output frames past the start of this block are being heard at `now`
// (negative while the block still waits behind the device's buffer).
void mixLocked(BassState& s, int16_t* out, int n, double now, double heardOffset) {
    float* acc = s.accum.data();
    std::fill(acc, acc + 2 * n, 0.0f);
    for (auto& cp : s.channels) {
        Channel& c = *cp;
        if (c.state != PlayState::Playing || c.ended) continue;
        double before = double(c.decodePos) / double(fixedOne);
        int got = renderChannel(s, c, n);
        // Volume applies after rendering, so a silent channel still advances.
        const float v = c.volume;
        const int16_t* src = s.scratch.data();
        for (int i = 0; i < 2 * got; ++i) acc[i] += float(src[i]) * v;
        double after = double(c.decodePos) / double(fixedOne);
        if (got < n) {
            c.ended = true;
            c.endFrames = c.decodePos >> fixedShift;
            after = double(c.endFrames);
        }
        double ratio = double(c.step) / double(fixedOne);
        double reached = before + heardOffset * ratio;
        double heard = std::clamp(reached, c.runStart, std::max(c.runStart, after));
        c.anchorFrames = heard;
        // A run whose first frames still wait in the output is heard from the
        // moment the output reaches them; until then its position holds.
        c.anchorTime = reached < c.runStart ? now + (c.runStart - reached) / ratio / double(s.outRate) : now;
        // Runs on at most one buffer, and always far enough to reach all that
        // has been rendered (a song's end included), never past it.
        c.aheadFrames = std::max(s.outputAheadFrames * ratio, after - heard);
    }
    for (int i = 0; i < 2 * n; ++i) {
        float v = std::nearbyint(acc[i]);
        out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
    }
}

}  // namespace

// Each chunk gets heardOffset relative to its own start, and the last
// chunk's anchor is the one that stays.
void mixChunked(BassState& s, int16_t* out, int frames, double now, double heardOffset) {
    std::lock_guard<std::mutex> guard(s.lock);
    for (int done = 0; done < frames;) {
        int n = std::min(mixChunkFrames, frames - done);
        mixLocked(s, out + 2 * done, n, now, heardOffset - done);
        done += n;
    }
}
