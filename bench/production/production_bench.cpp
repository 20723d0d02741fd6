// Prints a table of the production's costs, offscreen (EGL surfaceless, Mesa):
//   - start-up: from process start to the first frame drawn and finished;
//   - frame time at 1280x720 and 1920x1080 over the whole show, the clock
//     stepped by 1/60 s per frame (every `stride`-th of those frames);
//   - the same frames' GL work alone: each frame's GL calls recorded into a
//     display list while the frame is drawn, then replayed without the
//     production's logic; the ratio shows the logic's overhead;
//   - the fill savings at 1920x1080, for the opening, the busy closing
//     (35-75 s) and the late closing: each frame drawn with them on and off
//     back to back (in turns first), in CPU time of the process (the
//     driver's threads included, so other programs' load counts less); the
//     floor: a colour and depth clear plus the pixels that each draw changes
//     (counted by reading the frame back around every draw, without the
//     savings) at the fill rate of a blended, linearly filtered textured
//     quad measured in the same run;
//   - peak memory (maximum resident set).
//
// Usage: production_bench [stride]   (default 8; 1 draws all 6145 frames)
//        production_bench --fill     (the fill savings' table alone)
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
#include "audio/audio_testing.h"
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

double cpuNow() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The census: with `censusOn`, every quad and array draw is bracketed by a
// read-back of the frame, and the pixels it changed are added up.
bool censusOn = false;
int censusWidth = 0;
int censusHeight = 0;
double censusChanged = 0.0;
std::vector<uint8_t> censusBefore;
std::vector<uint8_t> censusAfter;

void censusRead(std::vector<uint8_t>& into) {
    into.resize(size_t(censusWidth) * size_t(censusHeight) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, censusWidth, censusHeight, GL_RGBA, GL_UNSIGNED_BYTE, into.data());
}

void censusCount() {
    censusRead(censusAfter);
    const auto* a = reinterpret_cast<const uint32_t*>(censusBefore.data());
    const auto* b = reinterpret_cast<const uint32_t*>(censusAfter.data());
    size_t changed = 0;
    for (size_t i = 0, n = censusBefore.size() / 4; i < n; ++i) changed += a[i] != b[i];
    censusChanged += double(changed);
}

}  // namespace

// The production's draws, seen by the census on their way to the driver: the
// link wraps them (--wrap, bench/production/CMakeLists.txt), so the calls
// the production makes arrive here and go on to the driver's __real_ ones.
extern "C" {
void __real_glBegin(GLenum mode);
void __real_glEnd();
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);

void __wrap_glBegin(GLenum mode) {
    if (censusOn) censusRead(censusBefore);
    __real_glBegin(mode);
}
void __wrap_glEnd() {
    __real_glEnd();
    if (censusOn) censusCount();
}
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (censusOn) censusRead(censusBefore);
    __real_glDrawArrays(mode, first, count);
    if (censusOn) censusCount();
}
}

namespace {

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

// The show started silently in an offscreen context of that size, on the
// benchmark's clock.
void openBenchShow(Show& show, int width, int height) {
    std::string why;
    if (!offscreenGlCreate(width, height, &why)) {
        std::fprintf(stderr, "no offscreen GL: %s\n", why.c_str());
        std::exit(1);
    }
    freshShowOnFakeDisplay(show, width, height);
    show.audio.settings.libraryPath = "/nonexistent/libbass.so";
    startUp(show);
    show.production.clock = ShowClock{nullptr, benchClock, benchSeek, benchPause, benchPaused};
    show.production.setup.endShow = benchEnd;
}

void closeBenchShow() {
    uninstallFakeDisplay();
    offscreenGlDestroy();
}

Pass runShow(int width, int height, int stride) {
    Pass pass;
    Show show;
    openBenchShow(show, width, height);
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
    closeBenchShow();
    return pass;
}

struct Segment {
    const char* name;
    double from, to;  // seconds of play
};

// The fill rate of a blended, linearly filtered textured quad over the
// whole view (no depth test), and the cost of a colour and depth clear, in
// CPU time.
void measureFill(double* megapixelsPerSecond, double* clearMs) {
    constexpr int repeats = 20;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 9);
    glFinish();
    double t0 = cpuNow();
    for (int i = 0; i < repeats; ++i) drawUnitQuad();
    glFinish();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    *megapixelsPerSecond = double(viewport[2]) * viewport[3] * repeats / (cpuNow() - t0) / 1e6;
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    t0 = cpuNow();
    for (int i = 0; i < repeats; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
    }
    *clearMs = (cpuNow() - t0) * 1000.0 / repeats;
}

void fillSavingsTable(int width, int height) {
    Show show;
    openBenchShow(show, width, height);
    Production& production = show.production;
    censusWidth = width;
    censusHeight = height;
    // Warm: every shader variant compiled before anything is timed.
    for (double second = 0.0; second < 102.0; second += 3.0) {
        benchRow = second * rowsPerSecond;
        production.setup.noFillSavings = !production.setup.noFillSavings;
        drawFrame(show);
        production.setup.noFillSavings = !production.setup.noFillSavings;
        drawFrame(show);
    }
    glFinish();
    double rate = 0.0, clearMs = 0.0;
    measureFill(&rate, &clearMs);
    const Segment segments[3] = {{"opening", 0.0, 27.4}, {"busy closing", 35.0, 75.0}, {"late closing", 75.0, 102.4}};
    std::printf(
        "\nFill savings at %dx%d, CPU time of the process per frame (frames every 0.25 s of play, "
        "savings on and off back to back); fill rate of a blended textured quad in this run %.0f Mpx per "
        "CPU-second, a colour and depth clear %.2f ms\n\n",
        width, height, rate, clearMs);
    std::printf(
        "| Part of the show | savings off | savings on | on / off | floor | on / floor |\n"
        "|---|---|---|---|---|---|\n");
    for (const Segment& segment : segments) {
        std::vector<double> on, off, floor;
        int index = 0;
        for (double second = segment.from; second < segment.to; second += 0.25, ++index) {
            benchRow = second * rowsPerSecond;
            const auto timed = [&show, &production](bool savings, std::vector<double>& into) {
                production.setup.noFillSavings = !savings;
                const double t0 = cpuNow();
                drawFrame(show);
                glFinish();
                into.push_back((cpuNow() - t0) * 1000.0);
            };
            if (index % 2 == 0) {
                timed(true, on);
                timed(false, off);
            } else {
                timed(false, off);
                timed(true, on);
            }
            if (index % 4 == 0) {
                production.setup.noFillSavings = true;
                censusChanged = 0.0;
                censusOn = true;
                drawFrame(show);
                censusOn = false;
                floor.push_back(clearMs + censusChanged / rate / 1000.0);
            }
        }
        const double onMs = percentile(on, 0.5), offMs = percentile(off, 0.5), floorMs = percentile(floor, 0.5);
        std::printf("| %s (%.0f-%.0f s) | %.1f ms | %.1f ms | %.2fx | %.1f ms | %.2fx |\n", segment.name, segment.from,
                    segment.to, offMs, onMs, onMs / offMs, floorMs, onMs / floorMs);
    }
    production.setup.noFillSavings = false;
    closeBenchShow();
}

}  // namespace

int main(int argc, char** argv) {
    registerExeresTable(exeresTable);
    if (argc > 1 && std::string(argv[1]) == "--fill") {
        fillSavingsTable(1920, 1080);
        return 0;
    }
    const int stride = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;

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
    show.audio.settings.libraryPath = PRODUCTION_BENCH_AUDIO_LIBRARY;
    const double beforeStartUp = now();
    startUp(show);
    const double startUpSeconds = now() - beforeStartUp;
    show.production.setup.endShow = benchEnd;
    drawFrame(show);
    glFinish();
    const double firstFrame = sinceProcessStart();
    const bool audio = audioApiBound(show.audio);
    uninstallFakeDisplay();
    offscreenGlDestroy();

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
        std::printf("| %dx%d frame recorded, not drawn (logic + GL calls) median / p99 | %.3f / %.3f ms |\n", size[0],
                    size[1], percentile(pass.record, 0.5), percentile(pass.record, 0.99));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("| peak memory (maxrss) | %.1f MiB |\n", double(usage.ru_maxrss) / 1024.0);
    fillSavingsTable(1920, 1080);
    return 0;
}
