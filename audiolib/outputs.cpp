// The outputs that run the mixer: SDL's audio device, the null sink that
// consumes the mix at exactly real time, or none (the caller pulls it).
#include "audiolib/bass.h"

#include <algorithm>
#include <cmath>

#include "audiolib/library.h"
#include "platform/timing.h"

namespace {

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
        BassState* made = bassIfMade();
        if (!made) return;
        BassState& s = *made;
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
