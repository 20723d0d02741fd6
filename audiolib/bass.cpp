// The entry points: channels made from modules and streams, and played,
// paused, sought and asked about under the library's lock.
#include "audiolib/bass.h"

#include <algorithm>
#include <cmath>

#include "audiolib/bass_testing.h"
#include "audiolib/library.h"
#include "platform/files.h"
#include "platform/timing.h"

namespace {

// Reads offset..offset+length of a file (length 0: to the end), refusing a
// part larger than maxBytes before anything is allocated.
bool readFileRange(const char* name, uint64_t offset, uint64_t length, uint64_t maxBytes,
                   std::vector<unsigned char>& bytes) {
    FileReadLimits limits;
    limits.maxBytes = maxBytes;
    limits.offset = offset;
    limits.length = length;
    // A read that succeeds but yields no bytes counts as a failure too, so neither loader hands an
    // empty buffer to its decoder.
    return readRegularFile(name, limits, bytes) == FileReadStatus::ok && !bytes.empty();
}

// Publishes a finished channel and returns its handle, or 0. The loaders let go of the lock after
// their own check, so `initialised` is tested again under the lock that guards the list. On
// refusal the module has to be destroyed by hand, as in bassFreeChannel.
uint32_t addChannel(std::unique_ptr<Channel> c) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised) {
        if (c->module) openmpt_module_destroy(c->module);
        return 0;
    }
    // Channel frames per output frame in fixed point, rounded down: a 22050 Hz channel on a 44100
    // Hz output gets half of 1 << fixedShift. The rate is widened first so that the shift cannot
    // lose its high bits.
    c->step = (uint64_t(c->rate) << fixedShift) / s.outRate;
    c->handle = s.nextHandle++;
    // A counter that wraps to 0 restarts higher up, because callers read handle 0 as failure.
    if (s.nextHandle == 0) s.nextHandle = 0x10000;
    uint32_t handle = c->handle;
    s.channels.push_back(std::move(c));
    return handle;
}

}  // namespace

extern "C" {

int BASS_Start(void) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.initialised ? 1 : 0;
}

uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t /*flags*/,
                        uint32_t freq) {
    if (!file) return 0;
    uint32_t outRate;
    {
        // The lock covers only this look at the state, so reading and parsing the file hold up no
        // other call; addChannel checks again before the channel goes in.
        BassState& s = bass();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.initialised) return 0;
        outRate = s.outRate;
    }
    uint32_t rate = freq == 0 ? outRate : freq;
    if (!acceptableRate(rate)) return 0;
    std::vector<unsigned char> fileBytes;
    const unsigned char* data;
    size_t size;
    if (mem) {
        // Memory has no end that could be found, so a length of 0 is refused here, while for a
        // file it means the rest.
        if (length == 0) return 0;
        data = static_cast<const unsigned char*>(file) + offset;
        size = length;
    } else {
        if (!readFileRange(static_cast<const char*>(file), offset, length, BASS_MAX_FILE_BYTES, fileBytes)) return 0;
        // Points into fileBytes, which therefore has to outlive the module's creation below.
        data = fileBytes.data();
        size = fileBytes.size();
    }
    openmpt_module* module = openmpt_module_create_from_memory2(
        data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    if (!module) return 0;
    // libopenmpt makes the best of a cut-off file; one with no song left in
    // it is corrupt to us.
    double duration = openmpt_module_get_duration_seconds(module);
    if (!(std::isfinite(duration) && duration > 0) || openmpt_module_get_num_orders(module) <= 0) {
        openmpt_module_destroy(module);
        return 0;
    }
    // Played once, and it ends where the song ends: no fade-out tail.
    openmpt_module_set_repeat_count(module, 0);
    openmpt_module_ctl_set_text(module, "play.at_end", "stop");
    // No dither: libopenmpt's is random per process, and the same song must
    // give the same samples every time (a capture is compared with the mix).
    openmpt_module_ctl_set_integer(module, "dither", 0);
    // A seek lands with the notes that were already sounding there.
    openmpt_module_ctl_set_boolean(module, "seek.sync_samples", 1);
    auto c = std::make_unique<Channel>();
    c->kind = ChannelKind::Music;
    c->module = module;
    c->rate = rate;
    c->channels = 2;
    c->bytesPerFrame = 4;
    // The song's length in frames at the channel's own rate, and the furthest
    // BASS_ChannelSetPosition accepts: 2.5 s at 44100 Hz gives 110250.
    c->lengthFrames = uint64_t(std::llround(duration * rate));
    return addChannel(std::move(c));
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t /*flags*/) {
    if (!file) return 0;
    {
        BassState& s = bass();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.initialised) return 0;
    }
    // The channel keeps its own copy of the compressed bytes: the caller's
    // memory may go once this returns.
    std::vector<unsigned char> fileBytes;
    if (mem) {
        if (length == 0) return 0;
        const unsigned char* data = static_cast<const unsigned char*>(file) + offset;
        fileBytes.assign(data, data + size_t(length));
    } else {
        if (!readFileRange(static_cast<const char*>(file), offset, length, BASS_MAX_FILE_BYTES, fileBytes)) return 0;
    }
    auto c = std::make_unique<Channel>();
    c->kind = ChannelKind::Stream;
    // The rate has to be in the channel by the time addChannel runs, since the mixing step is
    // derived from it.
    if (!openVorbis(std::move(fileBytes), *c)) return 0;
    return addChannel(std::move(c));
}

int BASS_ChannelPlay(uint32_t handle, int restart) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    if (!c) return 0;
    double now = monotonicSeconds();
    // Comes before the state is read, so the tests below see what settleEnd made of an end already
    // reached.
    settleEnd(*c, now);
    // Returns before the anchor is touched, so a repeated play leaves the running position alone.
    if (c->state == PlayState::Playing && !restart) return 1;
    // Only a restart or a channel stopped with `ended` set goes back to frame 0; one that is
    // paused goes on from its anchor.
    if (restart || (c->state == PlayState::Stopped && c->ended)) seekTo(*c, 0, now);
    c->state = PlayState::Playing;
    c->anchorTime = now;
    c->runStart = c->anchorFrames;
    c->lastReported = c->anchorFrames;
    // Nothing of this run is heard before the output has taken its first
    // block; until then the position holds.
    c->aheadFrames = 0;
    return 1;
}

int BASS_ChannelPause(uint32_t handle) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    if (!c) return 0;
    double now = monotonicSeconds();
    settleEnd(*c, now);
    if (c->state != PlayState::Playing) return 0;
    // Keeps the position heard at `now`, from which BASS_ChannelPlay takes the start of the next
    // run.
    c->anchorFrames = heardFrames(*c, now);
    c->state = PlayState::Paused;
    return 1;
}

int BASS_ChannelSetAttribute(uint32_t handle, uint32_t attribute, float value) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    // NaN is refused before the clamp, whose comparisons would all be false and let it through;
    // infinities clamp to 0 or 1.
    if (!c || attribute != BASS_ATTRIB_VOL || std::isnan(value)) return 0;
    c->volume = std::clamp(value, 0.0f, 1.0f);
    return 1;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    if (!c || mode != BASS_POS_BYTE) return uint64_t(-1);
    double now = monotonicSeconds();
    settleEnd(*c, now);
    // Floored to a frame before scaling, so the result never points inside one: 100.7 frames of 4
    // bytes read as 400, not 402.
    return uint64_t(std::floor(heardFrames(*c, now))) * c->bytesPerFrame;
}

int BASS_ChannelSetPosition(uint32_t handle, uint64_t position, uint32_t mode) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    if (!c || mode != BASS_POS_BYTE) return 0;
    uint64_t frames = position / c->bytesPerFrame;
    // The end itself is a valid target; only a frame beyond it is refused. Byte 10 of a 4-byte
    // format has already become frame 2.
    if (frames > c->lengthFrames) return 0;
    seekTo(*c, frames, monotonicSeconds());
    return 1;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t position) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    // The failure value of BASS_ChannelGetPosition comes out as a negative time, so a caller can
    // chain the two calls and test once.
    if (!c || position == uint64_t(-1)) return -1.0;
    return double(position / c->bytesPerFrame) / c->rate;
}

uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    if (!c || !std::isfinite(seconds) || seconds < 0) return uint64_t(-1);
    double frames = std::floor(seconds * c->rate);
    // Compared as a double, since converting a value of 2^64 or more to uint64_t is undefined.
    // Half a second at 44100 Hz and 4 bytes a frame passes as 22050 frames, 88200 bytes.
    if (frames * c->bytesPerFrame >= 18446744073709551616.0) return uint64_t(-1);
    return uint64_t(frames) * c->bytesPerFrame;
}

uint32_t BASS_ChannelIsActive(uint32_t handle) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    if (!c) return BASS_ACTIVE_STOPPED;
    settleEnd(*c, monotonicSeconds());
    switch (c->state) {
        case PlayState::Playing: return BASS_ACTIVE_PLAYING;
        case PlayState::Paused: return BASS_ACTIVE_PAUSED;
        case PlayState::Stopped: break;
    }
    return BASS_ACTIVE_STOPPED;
}

int BASS_ChannelFree(uint32_t handle) { return bassFreeChannel(handle); }

}  // extern "C"

BassOutputKind bassOutputKind() {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.output;
}

// The lock is held across both steps, so no other locked call sees the library initialised with
// the old outputAheadFrames.
int bassInitWithoutOutput(uint32_t freq) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!initCommon(s, freq)) return 0;
    // Positions are exactly what has been mixed.
    s.outputAheadFrames = 0;
    return 1;
}

// Takes no lock here, unlike its neighbours, and leaves the buffer untouched when it is null or
// the count is not positive.
void bassMix(int16_t* out, int frames) {
    if (!out || frames <= 0) return;
    mixChunked(bass(), out, frames, monotonicSeconds(), frames);
}

int bassFreeChannel(uint32_t handle) {
    BassState& s = bass();
    // Declared outside the locked block so that the channel, moved out of the list under the lock,
    // is torn down after the lock is released.
    std::unique_ptr<Channel> gone;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The test for a non-zero handle makes 0 match nothing, whatever the list holds.
        auto it = std::find_if(s.channels.begin(), s.channels.end(),
                               [&](const std::unique_ptr<Channel>& c) { return handle && c->handle == handle; });
        if (it == s.channels.end()) return 0;
        gone = std::move(*it);
        s.channels.erase(it);
    }
    if (gone->module) openmpt_module_destroy(gone->module);
    return 1;
}

// Gives 0 for an unknown handle and also for a channel without a stream, such as music.
uint64_t bassStreamFramesDecoded(uint32_t handle) {
    LockedChannel locked(handle);
    Channel* c = locked.channel;
    return c && c->stream ? c->stream->framesDecoded : 0;
}
