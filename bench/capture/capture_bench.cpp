// Prints the capture's costs as a table, at 1280x720 and 1920x1080, 60 fps,
// H.264 + AAC in MP4 (the default route), from row 0 to the show's end:
//   - render alone: each frame drawn, its sound pulled and its pixels read
//     back (the capture's GL side), nothing encoded;
//   - encode alone: the same frames, kept in memory a second's worth at a
//     time, converted and encoded (the capture's encoder side);
//   - the whole capture (runCapture: both overlapped on two threads), and its
//     real-time factor (show length / capture time).
// Each measurement runs in a process of its own (the audio library is
// initialised once per process), one after the other.
//
// Usage: capture_bench [seconds] [--fill-savings-off]   (default: the whole
//        show, the fill savings on; off, the frames cost what they did
//        before the savings)
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "capture/capture.h"
#include "production/production.h"

namespace {

// The library the benchmark records through, built beside it.
const AudioSettings benchAudio{CAPTURE_BENCH_AUDIO_LIBRARY};

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Figures {
    double startUp = 0;  // openCaptureShow: GL context, start-up sequence
    double render = 0;
    double encode = 0;
    double capture = 0;
    double frames = 0;
};

// Runs `work` in a child process and returns what it reported.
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
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "capture_bench: a measurement failed\n");
        std::exit(1);
    }
    return f;
}

std::string scratchFile(int width) {
    return "/tmp/capture_bench_" + std::to_string(width) + "_" + std::to_string(getpid()) + ".mp4";
}

Figures separately(int width, int height, int64_t maxFrames, bool fillSavings) {
    Figures f;
    std::string error;
    const double t0 = now();
    CaptureShow* show = openCaptureShow(width, height, 60, fillSavings, benchAudio, &error);
    if (!show) {
        std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
        std::exit(1);
    }
    f.startUp = now() - t0;
    int64_t total = captureFrameCount(show);
    if (maxFrames > 0) total = std::min(total, maxFrames);
    EncoderSettings settings;
    settings.path = scratchFile(width);
    settings.width = width;
    settings.height = height;
    settings.fps = 60;
    Encoder* encoder = openEncoder(settings, &error);
    if (!encoder) {
        std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
        std::exit(1);
    }
    // A second of frames at a time: drawn and read back, then encoded.
    const int64_t segment = 60;
    const size_t frameBytes = size_t(width) * height * 4;
    std::vector<std::vector<uint8_t>> pixels(segment, std::vector<uint8_t>(frameBytes));
    std::vector<std::vector<int16_t>> audio(segment);
    for (int64_t first = 0; first < total; first += segment) {
        const int64_t count = std::min(segment, total - first);
        const double r0 = now();
        for (int64_t k = 0; k < count; ++k) {
            drawCaptureFrame(show, first + k, &audio[k]);
            const uint8_t* p = captureFramePixels(show, first + k);
            std::copy(p, p + frameBytes, pixels[k].begin());
            releaseCapturePixels(show);
        }
        const double e0 = now();
        for (int64_t k = 0; k < count; ++k) {
            if (!encodeAudio(encoder, audio[k].data(), int(audio[k].size() / 2), &error) ||
                !encodeVideo(encoder, pixels[k].data(), &error)) {
                std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
                std::exit(1);
            }
        }
        f.render += e0 - r0;
        f.encode += now() - e0;
    }
    const double e0 = now();
    if (!finishEncoder(encoder, &error)) {
        std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
        std::exit(1);
    }
    f.encode += now() - e0;
    closeEncoder(encoder);
    closeCaptureShow(show);
    unlink(settings.path.c_str());
    f.frames = double(total);
    return f;
}

Figures whole(int width, int height, int64_t maxFrames, bool fillSavings) {
    CaptureSettings settings;
    settings.path = scratchFile(width);
    settings.width = width;
    settings.height = height;
    settings.force = true;
    CaptureLimits limits;
    limits.maxFrames = maxFrames;
    limits.quiet = true;
    limits.fillSavings = fillSavings;
    limits.audio = benchAudio;
    Figures f;
    const double t0 = now();
    const int code = runCapture(settings, limits);
    f.capture = now() - t0;
    unlink(settings.path.c_str());
    if (code != 0) std::exit(1);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
    const int64_t maxFrames = seconds > 0 ? int64_t(seconds * 60) : 0;
    const bool savingsOff = argc > 2 && std::string(argv[2]) == "--fill-savings-off";
    registerExeresTable(exeresTable);

    std::printf(
        "Capture benchmark (offscreen llvmpipe, 60 fps, H.264 veryfast CRF 18 + AAC in MP4, %s, fill savings "
        "%s)\n\n",
        maxFrames > 0 ? (std::to_string(int(seconds)) + " s of the show").c_str() : "the whole show",
        savingsOff ? "off" : "on");
    std::printf(
        "| Size | Frames | Start-up | Render alone | Encode alone | Sum | Whole capture | Capture / sum | "
        "Real-time factor |\n|---|---|---|---|---|---|---|---|---|\n");
    const int sizes[2][2] = {{1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        const Figures parts = inChild([&] { return separately(size[0], size[1], maxFrames, !savingsOff); });
        const Figures all = inChild([&] { return whole(size[0], size[1], maxFrames, !savingsOff); });
        const double sum = parts.render + parts.encode;
        // The whole capture includes its own start-up; the parts do not.
        const double capture = all.capture - parts.startUp;
        const double showSeconds = parts.frames / 60.0;
        std::printf(
            "| %dx%d | %.0f | %.2f s | %.1f s (%.1f ms/frame) | %.1f s (%.1f ms/frame) | %.1f s | %.1f s | "
            "%.2f | %.2fx |\n",
            size[0], size[1], parts.frames, parts.startUp, parts.render, parts.render * 1000 / parts.frames,
            parts.encode, parts.encode * 1000 / parts.frames, sum, capture, capture / sum, showSeconds / all.capture);
        std::fflush(stdout);
    }
    return 0;
}
