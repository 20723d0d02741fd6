// The outputs that run the mixer: SDL's audio device, the null sink that
// consumes the mix at exactly real time, or none (the caller pulls it).
#include "audiolib/bass.h"

#include <algorithm>
#include <cmath>

#include "audiolib/library.h"
#include "platform/ticker.h"
#include "platform/timing.h"

namespace {

// SDL pulls a buffer: it will be heard after the one now playing.
void sdlCallback(void* user, Uint8* stream, int len) {
    BassState& s = *static_cast<BassState*>(user);
    int frames = len / 4;
    mixChunked(s, reinterpret_cast<int16_t*>(stream), frames, monotonicSeconds(), -s.outputAheadFrames);
}

constexpr double sinkPeriod = 0.010;

// The null sink: wakes every 10 ms (platform/ticker.h) and consumes the
// frames due by elapsed time, so positions advance as if the audio were heard.
void nullSinkTick(void* user) {
    BassState& s = *static_cast<BassState*>(user);
    double now = monotonicSeconds();
    // Rendered a lead ahead of what is heard, so that the heard position,
    // which runs on with time between wake-ups, never passes what has been
    // rendered, and the end of a song is known before it is heard.
    uint64_t due = uint64_t(std::floor((now - s.sinkStart) * s.outRate + s.outputAheadFrames));
    if (due <= s.sinkConsumed) return;
    int frames = int(std::min<uint64_t>(due - s.sinkConsumed, uint64_t(s.outRate) * 10));
    s.sinkConsumed = due;
    if (s.sinkBuffer.size() < size_t(frames) * 2) s.sinkBuffer.resize(size_t(frames) * 2);
    mixChunked(s, s.sinkBuffer.data(), frames, now, frames - s.outputAheadFrames);
}

void startNullSink(BassState& s) {
    s.output = BassOutputKind::NullSink;
    // A lead of four periods: a wake-up must be 30 ms late before the clock
    // stalls. Nothing is heard from the null sink, so the lead costs only
    // that much delay at the start of play.
    s.outputAheadFrames = std::floor(4 * sinkPeriod * s.outRate);
    s.sinkStart = monotonicSeconds();
    s.sinkConsumed = 0;
    s.sink = startTicker(nullSinkTick, &s, int64_t(sinkPeriod * 1e9));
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
        BassState* made = bassIfMade();
        if (!made) return;
        BassState& s = *made;
        stopTicker(s.sink);
        s.sink = nullptr;
        if (s.device) {
            SDL_CloseAudioDevice(s.device);
            s.device = 0;
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
} outputCloser;

}  // namespace

SDL_AudioDeviceID openOutput(BassState& s, int device) {
    if (device == 0 || !openDevice(s, device)) startNullSink(s);
    return s.device;
}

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
        opened = openOutput(s, device);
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

}  // extern "C"
