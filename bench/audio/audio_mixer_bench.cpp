// The mixer's cost as a fraction of real time: the show's module and an Ogg
// stream rendered in 10 ms blocks, as the null sink renders them, timed on
// this thread's CPU clock. Goal: under 1% of one core. The stream is decoded
// inside the mix as it plays, so the longest single block and the block after
// a seek are shown against the block's own length: the mixer must never come
// near it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"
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

// The longest single block of `frames` over `seconds` of the mix, CPU ms.
double longestBlock(double seconds, int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    double longest = 0;
    for (int i = 0, blocks = int(seconds * rate / frames); i < blocks; ++i) {
        double start = threadCpuNow();
        bassMix(out.data(), frames);
        longest = std::max(longest, threadCpuNow() - start);
    }
    return longest * 1e3;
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
    std::printf("%-38s %10.1f %10.1f\n", "BASS_StreamCreateFile (headers only)", loadStream * 1e3, loadStreamCpu * 1e3);

    struct Row {
        const char* what;
        bool musicOn, streamOn;
    };
    // The show's length.
    const double seconds = 103.0;
    std::printf("\n%-28s %12s %14s %12s\n", "mix (103 s of audio)", "CPU s", "x real time", "% of a core");
    for (Row row :
         {Row{"music alone", true, false}, Row{"stream alone", false, true}, Row{"music + stream", true, true}}) {
        BASS_ChannelSetPosition(music, 0, BASS_POS_BYTE);
        BASS_ChannelSetPosition(ogg, 0, BASS_POS_BYTE);
        BASS_ChannelPause(music);
        BASS_ChannelPause(ogg);
        if (row.musicOn) BASS_ChannelPlay(music, 0);
        if (row.streamOn) BASS_ChannelPlay(ogg, 0);
        double cpu = render(seconds);
        std::printf("%-28s %12.4f %14.0f %11.3f%%\n", row.what, cpu, seconds / cpu, 100.0 * cpu / seconds);
    }

    // Single blocks while the stream plays with the music: a 10 ms block of
    // the null sink and a 1024-frame block of a sound device.
    std::printf("\n%-44s %10s %10s\n", "single block, music + stream", "CPU ms", "block ms");
    for (int frames : {441, 1024}) {
        BASS_ChannelPlay(music, 1);
        BASS_ChannelPlay(ogg, 1);
        double longest = longestBlock(60.0, frames);
        std::printf("longest of %-33d %10.3f %10.1f\n", frames, longest, 1e3 * frames / rate);
    }
    // A seek anywhere in the stream, then the block that moves the decoder.
    double longestSeek = 0, sumSeek = 0;
    const int seeks = 200;
    std::vector<int16_t> out(1024 * 2);
    const uint64_t streamBytes = BASS_ChannelSeconds2Bytes(ogg, 60.0);
    for (int i = 0; i < seeks; ++i) {
        uint64_t to = (streamBytes / seeks) * uint64_t((i * 37) % seeks);
        double start = threadCpuNow();
        BASS_ChannelSetPosition(ogg, to, BASS_POS_BYTE);
        bassMix(out.data(), 1024);
        double took = (threadCpuNow() - start) * 1e3;
        longestSeek = std::max(longestSeek, took);
        sumSeek += took;
    }
    std::printf("%-44s %10.3f %10.1f\n", "seek + its 1024-frame block, mean", sumSeek / seeks, 1e3 * 1024 / rate);
    std::printf("%-44s %10.3f %10.1f\n", "seek + its 1024-frame block, longest", longestSeek, 1e3 * 1024 / rate);
    return 0;
}
