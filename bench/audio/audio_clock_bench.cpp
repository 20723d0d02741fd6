// The music clock as the show reads it: libbass.so bound by name, the show's
// module playing on the real output (the null sink without a sound device),
// musicRow sampled at 60 Hz for 10 s. Reports how far the clock strays from
// an ideal one (goal: sd under 0.5 ms, no step beyond one frame), and the
// time from BASS_MusicLoad to the first frame heard.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/audio.h"
#include "bench/audio/bench_inputs.h"

namespace {

void sleepUntil(double when) {
    timespec t;
    t.tv_sec = time_t(when);
    t.tv_nsec = long((when - double(t.tv_sec)) * 1e9);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    double duration = argc > 1 ? std::atof(argv[1]) : 10.0;
    Audio audio;
    audio.settings.libraryPath = BASS_LIBRARY_PATH;
    if (!bindAudioApi(audio)) return 1;
    audio.api.BASS_Init(-1, 44100, 0, nullptr, nullptr);
    BenchInput module = showModule();
    std::printf("module: %s\n", module.origin.c_str());

    double loadStart = monotonicNow();
    audio.musicHandle = audio.api.BASS_MusicLoad(1, module.bytes.data(), 0, uint32_t(module.bytes.size()), 0x20000, 0);
    double loaded = monotonicNow();
    audio.api.BASS_Start();
    audio.api.BASS_ChannelPlay(audio.musicHandle, 0);
    double played = monotonicNow();
    while (audio.api.BASS_ChannelGetPosition(audio.musicHandle, 0) == 0) {
    }
    double heard = monotonicNow();
    std::printf("\n%-40s %9s\n", "start-up", "ms");
    std::printf("%-40s %9.2f\n", "BASS_MusicLoad", (loaded - loadStart) * 1e3);
    std::printf("%-40s %9.3f\n", "BASS_ChannelPlay to first frame heard", (heard - played) * 1e3);
    std::printf("%-40s %9.2f\n", "BASS_MusicLoad to first frame heard", (heard - loadStart) * 1e3);

    // Sample at 60 Hz on absolute deadlines, as a vsynced frame loop would.
    const double period = 1.0 / 60.0;
    std::vector<double> times, rows;
    double start = monotonicNow() + period;
    for (int i = 0; i < int(duration / period); ++i) {
        sleepUntil(start + i * period);
        double t = monotonicNow();
        double row = musicRow(audio, audio.musicHandle);
        times.push_back(t);
        rows.push_back(row);
    }
    // Difference from an ideal clock through the mean offset, in seconds.
    const size_t n = rows.size();
    std::vector<double> diff(n);
    double mean = 0;
    for (size_t i = 0; i < n; ++i) {
        diff[i] = rows[i] / rowsPerSecond - (times[i] - times[0]);
        mean += diff[i];
    }
    mean /= double(n);
    double var = 0, worst = 0, worstStep = 0, worstStepError = 0;
    int stalls = 0, backwards = 0;
    for (size_t i = 0; i < n; ++i) {
        var += (diff[i] - mean) * (diff[i] - mean);
        worst = std::max(worst, std::abs(diff[i] - mean));
        if (i > 0) {
            double step = (rows[i] - rows[i - 1]) / rowsPerSecond;
            worstStep = std::max(worstStep, step);
            worstStepError = std::max(worstStepError, std::abs(step - (times[i] - times[i - 1])));
            if (step == 0) ++stalls;
            if (step < 0) ++backwards;
        }
    }
    std::printf("\n%-40s %9s\n", "clock at 60 Hz", "value");
    std::printf("%-40s %9zu\n", "samples", n);
    std::printf("%-40s %9.3f ms\n", "sd from an ideal clock", std::sqrt(var / double(n)) * 1e3);
    std::printf("%-40s %9.3f ms\n", "max from an ideal clock", worst * 1e3);
    std::printf("%-40s %9.3f ms\n", "largest step (one frame is 16.667)", worstStep * 1e3);
    std::printf("%-40s %9.3f ms\n", "largest step error against wall time", worstStepError * 1e3);
    std::printf("%-40s %9d\n", "steps of zero", stalls);
    std::printf("%-40s %9d\n", "steps backwards", backwards);
    std::printf("%-40s %9.4f\n", "clock rate against wall time",
                (rows[n - 1] - rows[0]) / rowsPerSecond / (times[n - 1] - times[0]));
    return 0;
}
