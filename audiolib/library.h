// The audio library's insides, shared by its parts and not exported: the
// channels and the library's one state under its lock (this file and
// library.cpp), the stream decoding (stream.cpp), the mixer (mixer.cpp) and
// the outputs that run it (outputs.cpp); the entry points are in bass.cpp.
//
// Contract: every field of the state and of its channels is read and
// written only under the state's lock, and the routines here that take a
// BassState or a Channel expect the caller to hold it.
#pragma once

#include <vorbis/vorbisfile.h>

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ticker.h"

enum class BassOutputKind { None, Device, NullSink, Pulled };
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
    // The null sink: its schedule, when it began, and the frames it has consumed.
    Ticker* sink = nullptr;
    double sinkStart = 0;
    uint64_t sinkConsumed = 0;
    std::vector<int16_t> sinkBuffer;

    // Mixer scratch, sized once.
    std::vector<float> accum;
    std::vector<int16_t> scratch;
};

// The library's one state, made on first use and never destroyed.
BassState& bass();
// The state made so far, or null: for tearing the outputs down at exit.
BassState* bassIfMade();

// The library locked, and the channel of `handle` in it (null for 0 or an
// unknown handle), as every entry point on a channel begins.
struct LockedChannel {
    explicit LockedChannel(uint32_t handle);
    BassState& state;
    std::lock_guard<std::mutex> guard;
    Channel* channel;
};

Channel* findChannel(BassState& s, uint32_t handle);
// Takes the output rate and sizes the mixer's scratch; 0 when already
// initialised or the rate is not one the library plays.
int initCommon(BassState& s, uint32_t freq);
bool acceptableRate(uint32_t rate);

// The stream decoding (stream.cpp). openVorbis opens a stream on its
// compressed bytes (kept by the channel) and reads its format and length;
// nothing is decoded yet. renderStream renders n output frames of the
// stream into `out` (stereo) and returns how many it produced before its end.
bool openVorbis(std::vector<unsigned char> bytes, Channel& c);
int renderStream(Channel& c, int16_t* out, int n);

// The mixer (mixer.cpp). The heard position of a channel now; a playing
// channel whose decoder ran out stops once its end has been heard; a seek
// to own frame `frames`.
double heardFrames(Channel& c, double now);
void settleEnd(Channel& c, double now);
void seekTo(Channel& c, uint64_t frames, double now);
// Mixes one output's frames, locking the library. heardOffset is how many
// output frames past the start of `out` are being heard at `now` (negative
// while the block still waits behind the device's buffer).
void mixChunked(BassState& s, int16_t* out, int frames, double now, double heardOffset);

// The outputs (outputs.cpp): SDL's device, or the null sink when device 0
// is asked for or no device opens. Returns the device to unpause once the
// lock is let go, or 0.
SDL_AudioDeviceID openOutput(BassState& s, int device);
