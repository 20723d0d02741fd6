#include "audiolib/bass.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audiolib/mixer.h"
#include "platform/files.h"
#include "platform/timing.h"

namespace {

enum class ChannelKind { Music, Stream };
enum class PlayState { Stopped, Playing, Paused };

constexpr int fixedShift = 32;
constexpr uint64_t fixedOne = uint64_t(1) << fixedShift;
// A stream is never longer than this much 16-bit PCM, whatever its file
// claims.
constexpr size_t maxStreamPcmBytes = size_t(512) << 20;
constexpr int mixChunkFrames = 4096;
// Frames of a stream decoded ahead of the mixer at most: one Vorbis packet
// gives up to 4096.
constexpr size_t streamWindowFrames = 8192;
// Holes in a row (lost or corrupt pages) after which a stream counts as
// ended, so that a hostile file cannot keep one mix busy.
constexpr int maxStreamHoles = 64;

// Memory source for libvorbisfile.
struct MemoryReader {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

size_t memoryRead(void* ptr, size_t size, size_t count, void* source) {
    auto& r = *static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    size_t items = std::min(count, (r.size - r.pos) / size);
    std::memcpy(ptr, r.data + r.pos, items * size);
    r.pos += items * size;
    return items;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
    auto& r = *static_cast<MemoryReader*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(r.pos) : ogg_int64_t(r.size);
    ogg_int64_t to = base + offset;
    if (to < 0 || to > ogg_int64_t(r.size)) return -1;
    r.pos = size_t(to);
    return 0;
}

long memoryTell(void* source) { return long(static_cast<MemoryReader*>(source)->pos); }

// A stream's decoding state. The compressed file is kept whole (it is small);
// the mixer decodes it as it plays, into a short window of frames of the
// stream's own format starting at own frame windowStart. Touched only under
// the library's lock.
struct StreamSource {
    std::vector<unsigned char> bytes;
    MemoryReader reader{nullptr, 0, 0};
    OggVorbis_File vf{};
    bool open = false;
    std::vector<int16_t> window;
    uint64_t windowStart = 0;
    size_t windowFrames = 0;
    bool exhausted = false;    // nothing more decodes after the window
    bool seekPending = false;  // the decoder moves to seekTarget before the next frame
    uint64_t seekTarget = 0;
    uint64_t framesDecoded = 0;  // all frames the decoder gave, seeks included
    ~StreamSource() {
        if (open) ov_clear(&vf);
    }
};

struct Channel {
    uint32_t handle = 0;
    ChannelKind kind = ChannelKind::Music;
    uint32_t rate = 44100;  // frames per second of the channel's own format
    uint32_t channels = 2;  // of the own format
    uint32_t bytesPerFrame = 4;
    uint64_t lengthFrames = 0;  // known length (music: from the prescan)

    openmpt_module* module = nullptr;
    std::unique_ptr<StreamSource> stream;

    // Where decoding stands, in own frames, 32.32 fixed point.
    uint64_t decodePos = 0;
    // Own frames advanced per output frame, 32.32 fixed point.
    uint64_t step = fixedOne;
    bool ended = false;  // the decoder has run out
    uint64_t endFrames = 0;

    PlayState state = PlayState::Stopped;
    float volume = 1.0f;

    // The heard position: anchorFrames at anchorTime, then advancing with
    // time, at most aheadFrames past the anchor, never below runStart (where
    // this run began) and never below what was reported before.
    double anchorFrames = 0;
    double anchorTime = 0;
    double aheadFrames = 0;
    double runStart = 0;
    double lastReported = 0;
};

struct BassState {
    std::mutex lock;
    bool initialised = false;
    BassOutputKind output = BassOutputKind::None;
    uint32_t outRate = 44100;
    uint32_t nextHandle = 0x10000;
    std::vector<std::unique_ptr<Channel>> channels;

    // How far the heard position may run ahead of the last callback's
    // anchor, in output frames: one buffer of the output.
    double outputAheadFrames = 0;

    SDL_AudioDeviceID device = 0;
    std::thread sink;
    std::atomic<bool> sinkStop{false};

    // Mixer scratch, sized once.
    std::vector<float> accum;
    std::vector<int16_t> scratch;
};

// Never destroyed: the mixer thread may outlive static destruction order, and
// LeakSanitizer sees it as reachable.
BassState* bassState = nullptr;
std::once_flag bassStateOnce;

BassState& bass() {
    std::call_once(bassStateOnce, [] { bassState = new BassState; });
    return *bassState;
}

Channel* findChannel(BassState& s, uint32_t handle) {
    if (handle == 0) return nullptr;
    for (auto& c : s.channels)
        if (c->handle == handle) return c.get();
    return nullptr;
}

double heardFrames(Channel& c, double now) {
    if (c.state != PlayState::Playing) return c.anchorFrames;
    double p = c.anchorFrames + std::min(std::max(0.0, now - c.anchorTime) * c.rate, c.aheadFrames);
    if (c.ended) p = std::min(p, double(c.endFrames));
    p = std::max({p, c.runStart, c.lastReported});
    c.lastReported = p;
    return p;
}

// A playing channel whose decoder ran out stops once its end has been heard.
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

// Decodes on until own frames `from` and `from + 1` are in the window, or the
// stream has no more; frames before `from` are dropped first.
void fillWindow(Channel& c, uint64_t from) {
    StreamSource& src = *c.stream;
    const size_t ch = c.channels;
    int holes = 0;
    while (!src.exhausted && src.windowStart + src.windowFrames < from + 2) {
        if (from > src.windowStart) {
            size_t drop = size_t(std::min<uint64_t>(from - src.windowStart, src.windowFrames));
            std::memmove(src.window.data(), src.window.data() + drop * ch, (src.windowFrames - drop) * ch * 2);
            src.windowFrames -= drop;
            src.windowStart += drop;
        }
        size_t room = (streamWindowFrames - src.windowFrames) * c.bytesPerFrame;
        int section = 0;
        long got = ov_read(&src.vf, reinterpret_cast<char*>(src.window.data() + src.windowFrames * ch), int(room), 0, 2,
                           1, &section);
        if (got == OV_HOLE) {
            if (++holes > maxStreamHoles) src.exhausted = true;
            continue;
        }
        // A chained file ends where its format changes.
        vorbis_info* now = got > 0 ? ov_info(&src.vf, section) : nullptr;
        if (!now || uint32_t(now->channels) != c.channels || uint32_t(now->rate) != c.rate) {
            src.exhausted = true;
            break;
        }
        holes = 0;
        size_t frames = size_t(got) / c.bytesPerFrame;
        src.framesDecoded += frames;
        src.windowFrames += frames;
        if (src.windowStart + src.windowFrames >= c.lengthFrames) {
            src.windowFrames = size_t(c.lengthFrames - std::min(c.lengthFrames, src.windowStart));
            src.exhausted = true;
        }
    }
}

// Moves the decoder to a pending seek's frame. A target inside the window, or
// just past it where the decoder stands, needs no move.
void settleSeek(Channel& c) {
    StreamSource& src = *c.stream;
    if (!src.seekPending) return;
    src.seekPending = false;
    const uint64_t target = src.seekTarget;
    if (target >= src.windowStart && target <= src.windowStart + src.windowFrames) return;
    src.windowStart = target;
    src.windowFrames = 0;
    src.exhausted = target >= c.lengthFrames || ov_pcm_seek(&src.vf, ogg_int64_t(target)) != 0;
}

// Renders n output frames of one channel into s.scratch (stereo); returns
// how many it produced before its end.
int renderChannel(BassState& s, Channel& c, int n) {
    int16_t* out = s.scratch.data();
    if (c.kind == ChannelKind::Music) {
        size_t got = openmpt_module_read_interleaved_stereo(c.module, int32_t(s.outRate), size_t(n), out);
        c.decodePos += uint64_t(got) * c.step;
        return int(got);
    }
    StreamSource& src = *c.stream;
    settleSeek(c);
    const uint32_t ch = c.channels;
    // Which source channels feed left and right: mono to both, else the
    // front pair in Vorbis channel order.
    const uint32_t right = ch == 1 ? 0 : (ch == 2 || ch == 4) ? 1 : 2;
    int i = 0;
    for (; i < n; ++i) {
        uint64_t index = c.decodePos >> fixedShift;
        if (index >= c.lengthFrames) break;
        if (index + 1 >= src.windowStart + src.windowFrames) fillWindow(c, index);
        if (index >= src.windowStart + src.windowFrames) break;  // the file ran out early
        float frac = float(c.decodePos & (fixedOne - 1)) / float(fixedOne);
        const int16_t* a = src.window.data() + (index - src.windowStart) * ch;
        const int16_t* b = index + 1 < src.windowStart + src.windowFrames ? a + ch : a;
        out[2 * i] = int16_t(std::lrint(a[0] + (b[0] - a[0]) * frac));
        out[2 * i + 1] = int16_t(std::lrint(a[right] + (b[right] - a[right]) * frac));
        c.decodePos += c.step;
    }
    return i;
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

// Mixes one callback's frames in chunks. heardOffset is relative to the start
// of the whole callback; each chunk gets it relative to its own start, and
// the last chunk's anchor is the one that stays.
void mixChunked(BassState& s, int16_t* out, int frames, double now, double heardOffset) {
    std::lock_guard<std::mutex> guard(s.lock);
    for (int done = 0; done < frames;) {
        int n = std::min(mixChunkFrames, frames - done);
        mixLocked(s, out + 2 * done, n, now, heardOffset - done);
        done += n;
    }
}

// SDL pulls a buffer: it will be heard after the one now playing.
void sdlCallback(void* user, Uint8* stream, int len) {
    BassState& s = *static_cast<BassState*>(user);
    int frames = len / 4;
    mixChunked(s, reinterpret_cast<int16_t*>(stream), frames, monotonicSeconds(), -s.outputAheadFrames);
}

constexpr double sinkPeriod = 0.010;

// The null sink: wakes on absolute 10 ms deadlines and consumes the frames due
// by elapsed time, so positions advance as if the audio were heard.
void runNullSink(BassState* sp) {
    BassState& s = *sp;
    // Like SDL's own audio threads, ask for real-time scheduling; without the
    // privilege it runs as an ordinary thread.
    raiseCurrentThreadPriority();
    std::vector<int16_t> buffer;
    const int64_t start = monotonicNanoseconds();
    const double t0 = double(start) * 1e-9;
    constexpr int64_t period = int64_t(sinkPeriod * 1e9);
    uint64_t consumed = 0;
    int64_t next = start;
    while (!s.sinkStop.load(std::memory_order_relaxed)) {
        next += period;
        sleepUntilNanoseconds(next);
        double now = monotonicSeconds();
        // After a long stall, keep the schedule from racing to catch up.
        if (now - double(next) * 1e-9 > 0.1) next = monotonicNanoseconds();
        // Rendered a lead ahead of what is heard, so that the heard position,
        // which runs on with time between wake-ups, never passes what has been
        // rendered, and the end of a song is known before it is heard.
        uint64_t due = uint64_t(std::floor((now - t0) * s.outRate + s.outputAheadFrames));
        if (due <= consumed) continue;
        int frames = int(std::min<uint64_t>(due - consumed, uint64_t(s.outRate) * 10));
        consumed = due;
        if (buffer.size() < size_t(frames) * 2) buffer.resize(size_t(frames) * 2);
        mixChunked(s, buffer.data(), frames, now, frames - s.outputAheadFrames);
    }
}

void startNullSink(BassState& s) {
    s.output = BassOutputKind::NullSink;
    // A lead of four periods: a wake-up must be 30 ms late before the clock
    // stalls. Nothing is heard from the null sink, so the lead costs only
    // that much delay at the start of play.
    s.outputAheadFrames = std::floor(4 * sinkPeriod * s.outRate);
    s.sinkStop = false;
    s.sink = std::thread(runNullSink, &s);
}

bool openDevice(BassState& s, int device) {
    silenceSystemAudioErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const char* name = nullptr;
    if (device > 1) {
        name = SDL_GetAudioDeviceName(device - 2, 0);
        if (!name) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    SDL_AudioSpec want{};
    want.freq = int(s.outRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = sdlCallback;
    want.userdata = &s;
    SDL_AudioSpec have{};
    s.device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (s.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s.output = BassOutputKind::Device;
    s.outputAheadFrames = have.samples;
    return true;
}

// Stops output when the library goes away (process exit or unload), before
// the module and decoder libraries are torn down under the mixer.
struct OutputCloser {
    ~OutputCloser() {
        if (!bassState) return;
        BassState& s = *bassState;
        if (s.sink.joinable()) {
            s.sinkStop = true;
            s.sink.join();
        }
        if (s.device) {
            SDL_CloseAudioDevice(s.device);
            s.device = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
} outputCloser;

void initScratch(BassState& s) {
    s.accum.assign(size_t(mixChunkFrames) * 2, 0.0f);
    s.scratch.assign(size_t(mixChunkFrames) * 2, 0);
}

bool acceptableRate(uint32_t rate) { return rate >= 8000 && rate <= 192000; }

// Reads offset..offset+length of a file (length 0: to the end), refusing a
// part larger than maxBytes before anything is allocated.
bool readFileRange(const char* name, uint64_t offset, uint64_t length, uint64_t maxBytes,
                   std::vector<unsigned char>& bytes) {
    FileReadLimits limits;
    limits.maxBytes = maxBytes;
    limits.offset = offset;
    limits.length = length;
    return readRegularFile(name, limits, bytes) == FileReadStatus::ok && !bytes.empty();
}

// Opens a stream on its compressed bytes (kept by the channel) and reads its
// format and length; nothing is decoded yet. The length is what the file's
// links of the first link's format hold; a chained file is cut where its
// format changes.
bool openVorbis(std::vector<unsigned char> bytes, Channel& c) {
    auto src = std::make_unique<StreamSource>();
    src->bytes = std::move(bytes);
    src->reader = MemoryReader{src->bytes.data(), src->bytes.size(), 0};
    ov_callbacks callbacks{memoryRead, memorySeek, nullptr, memoryTell};
    if (ov_open_callbacks(&src->reader, &src->vf, nullptr, 0, callbacks) != 0) return false;
    src->open = true;
    vorbis_info* info = ov_info(&src->vf, -1);
    if (!info || info->channels < 1 || info->channels > 255 || info->rate < 1000 || info->rate > 384000) return false;
    c.channels = uint32_t(info->channels);
    c.rate = uint32_t(info->rate);
    c.bytesPerFrame = 2 * c.channels;
    const uint64_t maxFrames = maxStreamPcmBytes / c.bytesPerFrame;
    uint64_t length = 0;
    if (ov_seekable(&src->vf)) {
        for (int link = 0; link < ov_streams(&src->vf) && length < maxFrames; ++link) {
            vorbis_info* li = ov_info(&src->vf, link);
            ogg_int64_t frames = ov_pcm_total(&src->vf, link);
            if (!li || li->channels != info->channels || li->rate != info->rate || frames < 0) break;
            length += uint64_t(frames);
        }
    } else {
        // No length to read: the stream ends where decoding runs out.
        length = maxFrames;
    }
    c.lengthFrames = std::min(length, maxFrames);
    src->window.resize(streamWindowFrames * c.channels);
    c.stream = std::move(src);
    return true;
}

uint32_t addChannel(std::unique_ptr<Channel> c) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.initialised) {
        if (c->module) openmpt_module_destroy(c->module);
        return 0;
    }
    c->step = (uint64_t(c->rate) << fixedShift) / s.outRate;
    c->handle = s.nextHandle++;
    if (s.nextHandle == 0) s.nextHandle = 0x10000;
    uint32_t handle = c->handle;
    s.channels.push_back(std::move(c));
    return handle;
}

int initCommon(BassState& s, uint32_t freq) {
    if (s.initialised) return 0;
    uint32_t rate = freq == 0 ? 44100 : freq;
    if (!acceptableRate(rate)) return 0;
    s.outRate = rate;
    initScratch(s);
    s.initialised = true;
    return 1;
}

}  // namespace

extern "C" {

int BASS_Init(int device, uint32_t freq, uint32_t /*flags*/, void* /*window*/, const void* /*classId*/) {
    BassState& s = bass();
    SDL_AudioDeviceID opened = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (device < -1 && device != BASS_DEVICE_PULL) return 0;
        if (!initCommon(s, freq)) return 0;
        if (device == BASS_DEVICE_PULL) {
            // Positions are exactly what has been pulled.
            s.output = BassOutputKind::Pulled;
            s.outputAheadFrames = 0;
            return 1;
        }
        if (device == 0 || !openDevice(s, device)) startNullSink(s);
        opened = s.device;
    }
    // Unpaused outside our lock: SDL's callback holds the device lock while it
    // waits for ours.
    if (opened) SDL_PauseAudioDevice(opened, 0);
    return 1;
}

int BASS_MixPull(int16_t* buffer, uint32_t frames) {
    BassState& s = bass();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.output != BassOutputKind::Pulled || !buffer) return -1;
    }
    const int n = int(std::min<uint32_t>(frames, uint32_t(1) << 24));
    if (n > 0) mixChunked(s, buffer, n, monotonicSeconds(), n);
    return n;
}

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
        if (length == 0) return 0;
        data = static_cast<const unsigned char*>(file) + offset;
        size = length;
    } else {
        if (!readFileRange(static_cast<const char*>(file), offset, length, BASS_MAX_FILE_BYTES, fileBytes)) return 0;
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
    if (!openVorbis(std::move(fileBytes), *c)) return 0;
    return addChannel(std::move(c));
}

int BASS_ChannelPlay(uint32_t handle, int restart) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c) return 0;
    double now = monotonicSeconds();
    settleEnd(*c, now);
    if (c->state == PlayState::Playing && !restart) return 1;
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
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c) return 0;
    double now = monotonicSeconds();
    settleEnd(*c, now);
    if (c->state != PlayState::Playing) return 0;
    c->anchorFrames = heardFrames(*c, now);
    c->state = PlayState::Paused;
    return 1;
}

int BASS_ChannelSetAttribute(uint32_t handle, uint32_t attribute, float value) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c || attribute != BASS_ATTRIB_VOL || std::isnan(value)) return 0;
    c->volume = std::clamp(value, 0.0f, 1.0f);
    return 1;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c || mode != BASS_POS_BYTE) return uint64_t(-1);
    double now = monotonicSeconds();
    settleEnd(*c, now);
    return uint64_t(std::floor(heardFrames(*c, now))) * c->bytesPerFrame;
}

int BASS_ChannelSetPosition(uint32_t handle, uint64_t position, uint32_t mode) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c || mode != BASS_POS_BYTE) return 0;
    uint64_t frames = position / c->bytesPerFrame;
    if (frames > c->lengthFrames) return 0;
    seekTo(*c, frames, monotonicSeconds());
    return 1;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t position) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c || position == uint64_t(-1)) return -1.0;
    return double(position / c->bytesPerFrame) / c->rate;
}

uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c || !std::isfinite(seconds) || seconds < 0) return uint64_t(-1);
    double frames = std::floor(seconds * c->rate);
    if (frames * c->bytesPerFrame >= 18446744073709551616.0) return uint64_t(-1);
    return uint64_t(frames) * c->bytesPerFrame;
}

uint32_t BASS_ChannelIsActive(uint32_t handle) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    if (!c) return BASS_ACTIVE_STOPPED;
    settleEnd(*c, monotonicSeconds());
    switch (c->state) {
        case PlayState::Playing: return BASS_ACTIVE_PLAYING;
        case PlayState::Paused: return BASS_ACTIVE_PAUSED;
        case PlayState::Stopped: break;
    }
    return BASS_ACTIVE_STOPPED;
}

}  // extern "C"

BassOutputKind bassOutputKind() {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.output;
}

int bassInitWithoutOutput(uint32_t freq) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!initCommon(s, freq)) return 0;
    // Positions are exactly what has been mixed.
    s.outputAheadFrames = 0;
    return 1;
}

void bassMix(int16_t* out, int frames) {
    if (!out || frames <= 0) return;
    mixChunked(bass(), out, frames, monotonicSeconds(), frames);
}

int bassFreeChannel(uint32_t handle) {
    BassState& s = bass();
    std::unique_ptr<Channel> gone;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = std::find_if(s.channels.begin(), s.channels.end(),
                               [&](const std::unique_ptr<Channel>& c) { return handle && c->handle == handle; });
        if (it == s.channels.end()) return 0;
        gone = std::move(*it);
        s.channels.erase(it);
    }
    if (gone->module) openmpt_module_destroy(gone->module);
    return 1;
}

uint64_t bassStreamFramesDecoded(uint32_t handle) {
    BassState& s = bass();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = findChannel(s, handle);
    return c && c->stream ? c->stream->framesDecoded : 0;
}
