// The mixer's cost as a fraction of real time: the show's module and an Ogg
// stream rendered in 10 ms blocks, as the null sink renders them, timed on
// this thread's CPU clock. Goal: under 1% of one core.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "audiolib/bass.h"
#include "audiolib/mixer.h"
#include "bench/audio/bench_inputs.h"

namespace {

constexpr int rate = 44100;
constexpr int block = 441;

// Renders `seconds` of the mix and returns CPU seconds spent.
double render(double seconds) {
    std::vector<int16_t> out(block * 2);
    int blocks = int(seconds * rate / block);
    double start = threadCpuNow();
    for (int i = 0; i < blocks; ++i) bassMix(out.data(), block);
    return threadCpuNow() - start;
}

}  // namespace

int main() {
    if (!bassInitWithoutOutput(rate)) return 1;
    BenchInput module = showModule();
    BenchInput stream = showStream();
    std::printf("module: %s (%zu bytes)\nstream: %s (%zu bytes)\n\n", module.origin.c_str(), module.bytes.size(),
                stream.origin.c_str(), stream.bytes.size());

    double t = monotonicNow(), c = threadCpuNow();
    uint32_t music = BASS_MusicLoad(1, module.bytes.data(), 0, uint32_t(module.bytes.size()), BASS_MUSIC_PRESCAN, 0);
    double loadMusic = monotonicNow() - t, loadMusicCpu = threadCpuNow() - c;
    t = monotonicNow();
    c = threadCpuNow();
    uint32_t ogg = BASS_StreamCreateFile(1, stream.bytes.data(), 0, stream.bytes.size(), 0);
    double loadStream = monotonicNow() - t, loadStreamCpu = threadCpuNow() - c;
    if (!music || !ogg) {
        std::fprintf(stderr, "could not load the inputs\n");
        return 1;
    }
    std::printf("%-38s %10s %10s\n", "step", "wall ms", "CPU ms");
    std::printf("%-38s %10.1f %10.1f\n", "BASS_MusicLoad (with prescan)", loadMusic * 1e3, loadMusicCpu * 1e3);
    std::printf("%-38s %10.1f %10.1f\n", "BASS_StreamCreateFile (whole decode)", loadStream * 1e3,
                loadStreamCpu * 1e3);

    struct Row {
        const char* what;
        bool musicOn, streamOn;
    };
    // The show's length.
    const double seconds = 103.0;
    std::printf("\n%-28s %12s %14s %12s\n", "mix (103 s of audio)", "CPU s", "x real time", "% of a core");
    for (Row row : {Row{"music alone", true, false}, Row{"stream alone", false, true}, Row{"music + stream", true, true}}) {
        BASS_ChannelSetPosition(music, 0, BASS_POS_BYTE);
        BASS_ChannelSetPosition(ogg, 0, BASS_POS_BYTE);
        BASS_ChannelPause(music);
        BASS_ChannelPause(ogg);
        if (row.musicOn) BASS_ChannelPlay(music, 0);
        if (row.streamOn) BASS_ChannelPlay(ogg, 0);
        double cpu = render(seconds);
        std::printf("%-28s %12.4f %14.0f %11.3f%%\n", row.what, cpu, seconds / cpu, 100.0 * cpu / seconds);
    }
    return 0;
}
