// Prints a table of the production's costs, offscreen (EGL surfaceless, Mesa):
//   - start-up: from process start to the first frame drawn and finished;
//   - frame time at 1280x720 and 1920x1080 over the whole show, the clock
//     stepped by 1/60 s per frame (every `stride`-th of those frames);
//   - the same frames' GL work alone: each frame's GL calls recorded into a
//     display list while the frame is drawn, then replayed without the
//     production's logic; the ratio shows the logic's overhead;
//   - peak memory (maximum resident set).
//
// Usage: production_bench [stride]   (default 8; 1 draws all 6145 frames)
#include <EGL/egl.h>
#include <GL/gl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "platform/display_fake.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "tests/production/show_harness.h"
#include "tests/support/offscreen_gl.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds since the process started, from its start time in /proc (clock
// ticks since boot) and the boot-time clock.
double sinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) startTicks = std::stoull(field);
    timespec boot;
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9 - double(startTicks) / double(sysconf(_SC_CLK_TCK));
}

double benchRow = 0.0;
double benchClock(void*) { return benchRow; }
void benchSeek(void*, double row) { benchRow = row; }
void benchPause(void*, bool) {}
bool benchPaused(void*) { return false; }
void benchEnd() {}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

struct Pass {
    std::vector<double> frame;   // drawFrame + glFinish, ms
    std::vector<double> replay;  // glCallList + glFinish, ms
    std::vector<double> ratio;   // frame / replay, per frame
    std::vector<double> record;  // drawFrame recorded, not drawn: the logic and the calls alone, ms
};

Pass runShow(int width, int height, int stride) {
    Pass pass;
    std::string why;
    if (!offscreenGlCreate(width, height, &why)) {
        std::fprintf(stderr, "no offscreen GL: %s\n", why.c_str());
        std::exit(1);
    }
    Show show;
    freshShowOnFakeDisplay(show, width, height);
    setAudioLibraryPath("/nonexistent/libbass.so");
    startUp(show);
    production.clock = ShowClock{nullptr, benchClock, benchSeek, benchPause, benchPaused};
    production.endShow = benchEnd;
    const GLuint list = glGenLists(1);
    const int frames = int(3168.0 / rowsPerSecond * 60.0) + 1;
    for (int frame = 0; frame <= frames; frame += stride) {
        benchRow = double(frame) / 60.0 * rowsPerSecond;
        // Record the frame's GL calls (client-array state is set at every
        // frame anyway, outside the list).
        double t0 = now();
        glNewList(list, GL_COMPILE);
        drawFrame(show);
        glEndList();
        pass.record.push_back((now() - t0) * 1000.0);
        glFinish();

        // The two are timed back to back, in turns first, so that the
        // machine's load drifts alike over both.
        const auto timeFrame = [&pass, &show] {
            const double t0 = now();
            drawFrame(show);
            glFinish();
            pass.frame.push_back((now() - t0) * 1000.0);
        };
        const auto timeReplay = [&pass, list] {
            const double t0 = now();
            glCallList(list);
            glFinish();
            pass.replay.push_back((now() - t0) * 1000.0);
        };
        if ((frame / stride) % 2 == 0) {
            timeFrame();
            timeReplay();
        } else {
            timeReplay();
            timeFrame();
        }
        pass.ratio.push_back(pass.frame.back() / pass.replay.back());
    }
    glDeleteLists(list, 1);
    uninstallFakeDisplay();
    offscreenGlDestroy();
    resetAudioBinding();
    return pass;
}

}  // namespace

int main(int argc, char** argv) {
    const int stride = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    registerExeresTable(exeresTable);

    // Start-up: a fresh process's path to its first finished frame, with our
    // audio library when it is beside this program's build.
    std::string why;
    if (!offscreenGlCreate(1280, 720, &why)) {
        std::fprintf(stderr, "no offscreen GL: %s\n", why.c_str());
        return 1;
    }
    const double contextReady = sinceProcessStart();
    Show show;
    freshShowOnFakeDisplay(show, 1280, 720);
    setAudioLibraryPath(PRODUCTION_BENCH_AUDIO_LIBRARY);
    const double beforeStartUp = now();
    startUp(show);
    const double startUpSeconds = now() - beforeStartUp;
    production.endShow = benchEnd;
    drawFrame(show);
    glFinish();
    const double firstFrame = sinceProcessStart();
    const bool audio = audioApiBound();
    uninstallFakeDisplay();
    offscreenGlDestroy();
    resetAudioBinding();

    std::printf("Production benchmark (offscreen llvmpipe, stride %d of the 60 Hz frames)\n\n", stride);
    std::printf("| Measure | Value |\n|---|---|\n");
    std::printf("| process start to GL context | %.0f ms |\n", contextReady * 1000.0);
    std::printf("| startUp (font, audio %s, 22 tracks, 40 textures) | %.0f ms |\n", audio ? "bound" : "absent",
                startUpSeconds * 1000.0);
    std::printf("| process start to first frame finished | %.0f ms |\n", firstFrame * 1000.0);

    const int sizes[2][2] = {{1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        const Pass pass = runShow(size[0], size[1], stride);
        const double frameMedian = percentile(pass.frame, 0.5);
        const double replayMedian = percentile(pass.replay, 0.5);
        std::printf("| %dx%d frames drawn | %zu |\n", size[0], size[1], pass.frame.size());
        std::printf("| %dx%d frame time median / p99 | %.2f / %.2f ms |\n", size[0], size[1], frameMedian,
                    percentile(pass.frame, 0.99));
        std::printf("| %dx%d GL replay median / p99 | %.2f / %.2f ms |\n", size[0], size[1], replayMedian,
                    percentile(pass.replay, 0.99));
        std::printf("| %dx%d logic overhead (median frame / median replay - 1) | %+.1f %% |\n", size[0], size[1],
                    (frameMedian / replayMedian - 1.0) * 100.0);
        std::printf("| %dx%d logic overhead (median of per-frame ratios - 1) | %+.1f %% |\n", size[0], size[1],
                    (percentile(pass.ratio, 0.5) - 1.0) * 100.0);
        std::printf("| %dx%d frame recorded, not drawn (logic + GL calls) median / p99 | %.3f / %.3f ms |\n",
                    size[0], size[1], percentile(pass.record, 0.5), percentile(pass.record, 0.99));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("| peak memory (maxrss) | %.1f MiB |\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
