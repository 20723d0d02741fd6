// The stream decoding: an Ogg Vorbis file kept whole in memory, decoded as
// the mixer plays it into a short window of frames, resampled linearly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audiolib/library.h"

namespace {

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
        const size_t room = streamWindowFrames - src.windowFrames;
        int section = 0;
        float** pcm = nullptr;
        const long got = ov_read_float(&src.vf, &pcm, int(room), &section);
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
        const size_t frames = size_t(got);
        // As libvorbisfile's ov_read converts on x86-64 (rounding to nearest,
        // ties to even, then clipping), here in our hands so that every
        // build rounds alike: its generic form rounds ties up, which the
        // browser's build would hear as a step in a few samples.
        int16_t* into = src.window.data() + src.windowFrames * ch;
        for (size_t i = 0; i < ch; ++i)
            for (size_t j = 0; j < frames; ++j)
                into[j * ch + i] = int16_t(std::clamp(std::lrint(double(pcm[i][j] * 32768.0f)), -32768L, 32767L));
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

}  // namespace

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

int renderStream(Channel& c, int16_t* out, int n) {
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
