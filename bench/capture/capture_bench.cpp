// Prints the capture's costs as a table, 60 fps, H.264 + AAC in MP4 (the
// default route), from row 0:
//   - render alone: each frame drawn (multisampled and resolved when
//     samples are asked for), its sound pulled and its pixels read back (the
//     capture's GL side), nothing encoded;
//   - encode alone: the same frames, kept in memory a second's worth at a
//     time, converted and encoded (the capture's encoder side);
//   - the processor's floor: the CPU time of those two, divided by the cores;
//   - the whole capture (runCapture: all of it overlapped), its wall time
//     against the floor, its real-time factor (video length / capture time)
//     and its peak resident memory.
// Each measurement runs in a process of its own (the audio library is
// initialised once per process), one after the other; the load average
// before each row tells how busy the machine was.
//
// Usage: capture_bench [seconds] [--fill-savings-off] [--sizes=WxH/S,...]
//        (default: 10 s of the show, the fill savings on, 1280x720 and
//        1920x1080 each plain (S 0) and with 4 samples; 0 s: the whole show;
//        WxH/SxN: drawn N times larger)
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "capture/capture.h"
#include "capture/capture_show.h"
#include "capture/encoder.h"
#include "production/production.h"

namespace {

// The library the benchmark records through, built beside it.
const AudioSettings benchAudio{CAPTURE_BENCH_AUDIO_LIBRARY};

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The CPU time of every thread of this process so far.
double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Config {
    int width = 1280;
    int height = 720;
    int samples = 0;
    int supersample = 1;
};

struct Figures {
    double startUp = 0;  // openCaptureShow: GL context, start-up sequence
    double render = 0;
    double renderCpu = 0;
    double encode = 0;
    double encodeCpu = 0;
    double capture = 0;
    double captureCpu = 0;
    double frames = 0;
    double peakMiB = 0;
    int samples = 0;  // as drawn
};

// Runs `work` in a child process and returns what it reported, with the
// child's peak resident memory.
template <typename Work>
Figures inChild(Work work) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f = work();
        if (write(fds[1], &f, sizeof f) != ssize_t(sizeof f)) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    const bool got = read(fds[0], &f, sizeof f) == ssize_t(sizeof f);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "capture_bench: a measurement failed\n");
        std::exit(1);
    }
    f.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return f;
}

std::string scratchFile(int width) {
    return "/tmp/capture_bench_" + std::to_string(width) + "_" + std::to_string(getpid()) + ".mp4";
}

[[noreturn]] void failed(const std::string& error) {
    std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
    std::exit(1);
}

Figures separately(const Config& config, int64_t maxFrames, bool fillSavings) {
    Figures f;
    std::string error;
    const double t0 = now();
    CaptureShowSetup setup;
    setup.width = config.width;
    setup.height = config.height;
    setup.samples = config.samples;
    setup.supersample = config.supersample;
    setup.fillSavings = fillSavings;
    setup.audio = benchAudio;
    CaptureShow* show = openCaptureShow(setup, &error);
    if (!show) failed(error);
    f.startUp = now() - t0;
    const CaptureDrawing drawing = captureDrawing(show);
    f.samples = drawing.samples;
    int64_t total = captureFrameCount(show);
    if (maxFrames > 0) total = std::min(total, maxFrames);
    EncoderSettings settings;
    settings.path = scratchFile(config.width);
    settings.width = config.width;
    settings.height = config.height;
    settings.sourceWidth = drawing.width;
    settings.sourceHeight = drawing.height;
    settings.fps = 60;
    Encoder* encoder = openEncoder(settings, &error);
    if (!encoder) failed(error);
    // A second of frames at a time: drawn and read back, then encoded.
    const int64_t segment = 60;
    const size_t frameBytes = size_t(drawing.width) * drawing.height * 4;
    std::vector<std::vector<uint8_t>> pixels(segment, std::vector<uint8_t>(frameBytes));
    std::vector<std::vector<int16_t>> audio(segment);
    for (int64_t first = 0; first < total; first += segment) {
        const int64_t count = std::min(segment, total - first);
        const double r0 = now(), rc0 = cpuNow();
        for (int64_t k = 0; k < count; ++k) {
            drawCaptureFrame(show, first + k, &audio[k]);
            const uint8_t* p = captureFramePixels(show, first + k);
            std::copy(p, p + frameBytes, pixels[k].begin());
            releaseCapturePixels(show);
        }
        const double e0 = now(), ec0 = cpuNow();
        for (int64_t k = 0; k < count; ++k) {
            if (!encodeAudio(encoder, audio[k].data(), int(audio[k].size() / 2), &error) ||
                !encodeVideo(encoder, pixels[k].data(), &error))
                failed(error);
        }
        f.render += e0 - r0;
        f.renderCpu += ec0 - rc0;
        f.encode += now() - e0;
        f.encodeCpu += cpuNow() - ec0;
    }
    const double e0 = now(), ec0 = cpuNow();
    if (!finishEncoder(encoder, &error)) failed(error);
    f.encode += now() - e0;
    f.encodeCpu += cpuNow() - ec0;
    closeEncoder(encoder);
    closeCaptureShow(show);
    unlink(settings.path.c_str());
    f.frames = double(total);
    return f;
}

Figures whole(const Config& config, int64_t maxFrames, bool fillSavings) {
    CaptureSettings settings;
    settings.path = scratchFile(config.width);
    settings.width = config.width;
    settings.height = config.height;
    settings.samples = config.samples;
    settings.supersample = config.supersample;
    settings.force = true;
    CaptureLimits limits;
    limits.maxFrames = maxFrames;
    limits.quiet = true;
    limits.fillSavings = fillSavings;
    limits.audio = benchAudio;
    Figures f;
    const double t0 = now(), c0 = cpuNow();
    const int code = runCapture(settings, limits);
    f.capture = now() - t0;
    f.captureCpu = cpuNow() - c0;
    unlink(settings.path.c_str());
    if (code != 0) std::exit(1);
    return f;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + "/" + five;
}

bool parseConfigs(const std::string& text, std::vector<Config>* configs) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        Config c;
        const std::string item = text.substr(at, comma - at);
        const int got = std::sscanf(item.c_str(), "%dx%d/%dx%d", &c.width, &c.height, &c.samples, &c.supersample);
        if (got < 3) return false;
        configs->push_back(c);
        at = comma + 1;
    }
    return !configs->empty();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    bool savingsOff = false;
    std::vector<Config> configs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fill-savings-off") savingsOff = true;
        else if (arg.rfind("--sizes=", 0) == 0) {
            if (!parseConfigs(arg.substr(8), &configs)) failed("bad --sizes: WxH/SAMPLES[xSUPERSAMPLE],...");
        } else seconds = std::atof(arg.c_str());
    }
    if (configs.empty()) configs = {{1280, 720, 0, 1}, {1280, 720, 4, 1}, {1920, 1080, 0, 1}, {1920, 1080, 4, 1}};
    const int64_t maxFrames = seconds > 0 ? int64_t(seconds * 60) : 0;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    registerExeresTable(exeresTable);

    std::printf(
        "Capture benchmark (offscreen llvmpipe, %ld cores, 60 fps, H.264 veryfast CRF 18 + AAC in MP4, %s, fill "
        "savings %s)\n\n",
        cores, maxFrames > 0 ? (std::to_string(int(seconds)) + " s of the show").c_str() : "the whole show",
        savingsOff ? "off" : "on");
    std::printf(
        "| Size | Samples | Frames | Load | Render alone (CPU) | Encode alone (CPU) | Floor | Whole capture | "
        "Capture / floor | Real-time factor | Peak memory |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Config& config : configs) {
        const std::string load = loadAverage();
        const Figures parts = inChild([&] { return separately(config, maxFrames, !savingsOff); });
        const Figures all = inChild([&] { return whole(config, maxFrames, !savingsOff); });
        const double floor = (parts.renderCpu + parts.encodeCpu) / double(cores);
        // The whole capture includes its own start-up; the parts do not.
        const double capture = all.capture - parts.startUp;
        const double showSeconds = parts.frames / 60.0;
        std::string size = std::to_string(config.width) + "x" + std::to_string(config.height);
        if (config.supersample > 1) size += " drawn x" + std::to_string(config.supersample);
        std::printf(
            "| %s | %d | %.0f | %s | %.1f ms/frame (%.1f) | %.1f ms/frame (%.1f) | %.1f ms/frame | %.1f ms/frame | "
            "%.2f | %.2fx | %.0f MiB |\n",
            size.c_str(), parts.samples, parts.frames, load.c_str(), parts.render * 1000 / parts.frames,
            parts.renderCpu * 1000 / parts.frames, parts.encode * 1000 / parts.frames,
            parts.encodeCpu * 1000 / parts.frames, floor * 1000 / parts.frames, capture * 1000 / parts.frames,
            capture / floor, showSeconds / all.capture, all.peakMiB);
        std::fflush(stdout);
    }
    return 0;
}
