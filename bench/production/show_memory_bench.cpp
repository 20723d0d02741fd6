// The real program's memory and start-up beside their floors, each figure
// from fresh processes on a virtual display (Xvfb) of each size:
//   - floor: a bare GL program brought up by the same display shell (same
//     window, same context), clearing and presenting 120 frames; its peak
//     resident memory;
//   - the textures' own size: the 40 images with full mipmap chains, 4 bytes
//     a texel;
//   - the show: the program `demo` played to its end, its peak resident
//     memory (the kernel's maxrss for the process);
//   - start-up: from the program's start (fork) to its first frame presented
//     in the full-size window (the swap returned), median of 5 runs each
//     after a pause of a few seconds (as a first start finds the machine), and its
//     parts: the display bring-up, the font lists, the texture loading (the
//     audio set-up runs beside it), the first frame;
//   - the GL upload of level 0 alone: the 40 textures' level 0 uploaded in
//     the same kind of window, from pixels decoded beforehand, median of 5;
//   - the floor of start-up: the bare GL program's start to its first frame
//     presented, plus the upload of level 0 alone; the show's start to its
//     first frame over it.
// With --closing instead: the busy closing (35-75 s of play, the clock
// stepped) in a real full-screen window at 1920x1080, the fill savings on
// and off in alternate frames; the median interval from one frame's swap to
// the next's, for each.
//
// Usage: show_memory_bench [--quick]   (--quick: start-up only, no whole show)
//        show_memory_bench --closing
//        show_memory_bench --child floor FRAMES   (the bare program alone, to
//        profile it; needs DISPLAY)
// Needs Xvfb. The program runs from its own folder, with its audio library
// and stream beside it; without a sound device it plays on the null sink.
#include <GL/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "assets/exeres.h"
#include "audio/audio.h"
#include "bench/support/pictures.h"
#include "bench/support/virtual_display.h"
#include "production/player_testing.h"
#include "production/production.h"
#include "shell/gl_window.h"

namespace {

double nowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The pause before each timed start (see main).
constexpr unsigned settleSeconds = 4;

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// --- Child modes, run inside the display shell -----------------------------

int floorFrames = 0;
int floorFrameCount = 120;

void bareStartUp(void*) {}

void bareFrame(void* user) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    static_cast<GlWindow*>(user)->swap();
    if (++floorFrames == floorFrameCount) {
        std::fflush(stdout);
        _exit(0);
    }
}

// The loader's uploads of level 0 alone, of pictures decoded beforehand.
void uploadStartUp(void*) {
    std::vector<DecodedPicture> all = decodeEmbeddedPictures();
    GLuint names[embeddedImageCount];
    glGenTextures(embeddedImageCount, names);
    glFinish();
    const double start = nowSeconds();
    uploadDecodedPictures(all, nullptr);
    glFinish();
    std::printf("%.6f\n", nowSeconds() - start);
    std::fflush(stdout);
    _exit(0);
}

// The busy closing with the savings on in even frames and off in odd ones;
// a frame's interval runs from the end of its predecessor's swap to the end
// of its own.
constexpr int closingFrames = 240;
SteppedClock closingClock;
int closingFrame = 0;
double closingLast = 0.0;
double closingLastCpu = 0.0;
std::vector<double> closingIntervals[2];
std::vector<double> closingCpu[2];  // the program's CPU time over the same interval

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void closingStartUp(void* show) {
    registerExeresTable(exeresTable);
    Show& context = *static_cast<Show*>(show);
    context.audio.settings.libraryPath = "/nonexistent/libbass.so";
    startUp(context);
    context.production.clock = steppedClock(&closingClock);
}

// Pixels of the window's back buffer that differ between a frame drawn
// without the savings and the same frame drawn with them (twice, the second
// time from the kept backdrop).
int closingDiffering = 0;

std::vector<unsigned char> readWindow() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<unsigned char> pixels(size_t(viewport[2]) * size_t(viewport[3]) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void closingCompare(Show& show, double row) {
    Production& production = show.production;
    production.setup.noFillSavings = true;
    composeFrame(production, show.audio, row);
    const std::vector<unsigned char> without = readWindow();
    production.setup.noFillSavings = false;
    for (int pass = 0; pass < 2; ++pass) {
        composeFrame(production, show.audio, row);
        const std::vector<unsigned char> with = readWindow();
        for (size_t i = 0; i < with.size(); i += 3)
            closingDiffering += with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2];
    }
}

void closingDraw(void* show) {
    Show& context = *static_cast<Show*>(show);
    Production& production = context.production;
    if (closingFrame < 8) closingCompare(context, (35.0 + 5.0 * closingFrame) * rowsPerSecond);
    const bool savings = closingFrame % 2 == 0;
    production.setup.noFillSavings = !savings;
    closingClock.row = (35.0 + 40.0 * closingFrame / closingFrames) * rowsPerSecond;
    drawFrame(context);
    const double now = nowSeconds();
    const double cpu = cpuSeconds();
    // The first frames compile the driver's shaders.
    if (closingFrame >= 8) {
        closingIntervals[savings ? 1 : 0].push_back((now - closingLast) * 1000.0);
        closingCpu[savings ? 1 : 0].push_back((cpu - closingLastCpu) * 1000.0);
    }
    closingLast = now;
    closingLastCpu = cpu;
    if (++closingFrame == closingFrames) {
        std::printf("%.2f %.2f %.2f %.2f %d\n", median(closingIntervals[0]), median(closingIntervals[1]),
                    median(closingCpu[0]), median(closingCpu[1]), closingDiffering);
        std::fflush(stdout);
        _exit(0);
    }
}

int runChild(const char* mode, const char* frames) {
    if (frames) floorFrameCount = std::max(1, std::atoi(frames));
    Show show{};
    GlWindow& window = show.glWindow;
    window.backend = &sdlDisplayBackend;
    if (std::strcmp(mode, "floor") == 0) window.run(bareStartUp, bareFrame, nullptr, &window);
    if (std::strcmp(mode, "upload") == 0) window.run(uploadStartUp, nullptr, nullptr, &window);
    if (std::strcmp(mode, "closing") == 0) window.run(closingStartUp, closingDraw, nullptr, &show);
    std::fprintf(stderr, "show_memory_bench: %s: %s\n", mode, window.failure);
    return 1;
}

// --- The parent -------------------------------------------------------------

struct Run {
    bool ok = false;
    double maxRssMiB = 0;  // the child's peak resident memory
    std::string output;    // what it printed
    std::string errors;    // what it said on stderr
    // Probe runs: seconds from fork to the start-up routine, the texture
    // loading, the first frame begun and that frame presented (0 for what
    // did not come).
    double phases[4] = {0, 0, 0, 0};
};

// Runs `argv` in `folder` on `display`. With `probe` the program is stopped
// once its first frame is presented; otherwise it runs to its end (at most
// `timeout` seconds).
Run runProgram(const std::vector<std::string>& argv, const std::string& folder, const std::string& display,
               const char* probe, double timeout) {
    Run run;
    char outName[] = "/tmp/show_memory_bench_out_XXXXXX";
    int outFd = mkstemp(outName);
    char errName[] = "/tmp/show_memory_bench_err_XXXXXX";
    int errFd = mkstemp(errName);
    std::string presentFile = std::string(outName) + ".present";
    std::remove(presentFile.c_str());
    const double started = nowSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(127);
        setenv("DISPLAY", display.c_str(), 1);
        if (probe) {
            setenv("LD_PRELOAD", probe, 1);
            setenv("FIRST_PRESENT_FILE", presentFile.c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        const double elapsed = nowSeconds() - started;
        struct stat info {};
        const bool presented = probe && stat(presentFile.c_str(), &info) == 0 && info.st_size > 0;
        if (presented || elapsed > timeout) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            break;
        }
        usleep(2000);
    }
    if (probe) {
        if (std::FILE* f = std::fopen(presentFile.c_str(), "r")) {
            double at[4] = {0, 0, 0, 0};
            if (std::fscanf(f, "%lf %lf %lf %lf", &at[0], &at[1], &at[2], &at[3]) == 4) {
                for (int i = 0; i < 4; ++i) run.phases[i] = at[i] > 0 ? at[i] - started : 0;
                run.ok = true;
            }
            std::fclose(f);
        }
        std::remove(presentFile.c_str());
    } else {
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    run.maxRssMiB = double(usage.ru_maxrss) / 1024.0;
    lseek(outFd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = read(outFd, buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(got));
    close(outFd);
    std::remove(outName);
    lseek(errFd, 0, SEEK_SET);
    for (ssize_t got; (got = read(errFd, buffer, sizeof buffer)) > 0;) run.errors.append(buffer, size_t(got));
    close(errFd);
    std::remove(errName);
    if (!run.ok)
        std::fprintf(stderr, "show_memory_bench: %s on %s failed: %s", argv.back().c_str(), display.c_str(),
                     run.errors.c_str());
    return run;
}

// The 40 textures as the driver holds them: every mipmap level, 4 bytes a
// texel.
double texturesMiB() {
    double bytes = 0;
    for (const EmbeddedImage& image : embeddedImages) {
        DecodedPicture p = decodeEmbeddedPicture(image, false);
        for (uint32_t w = p.width, h = p.height; w > 0 && h > 0; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
            bytes += double(w) * h * 4;
            if (w == 1 && h == 1) break;
        }
    }
    return bytes / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[2], argc > 3 ? argv[3] : nullptr);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::string self = argv[0][0] == '/' ? argv[0] : std::string(getcwd(nullptr, 0)) + "/" + argv[0];
    const std::string demo = SHOW_PROGRAM;
    const std::string demoFolder = demo.substr(0, demo.rfind('/'));
    if (argc > 1 && std::strcmp(argv[1], "--closing") == 0) {
        std::string display;
        const pid_t xvfb = startXvfb(1920, 1080, &display);
        if (xvfb < 0) {
            std::fprintf(stderr, "show_memory_bench: cannot start Xvfb\n");
            return 1;
        }
        Run run = runProgram({self, "--child", "closing"}, demoFolder, display, nullptr, 300);
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        double off = 0, on = 0, cpuOff = 0, cpuOn = 0;
        int differing = -1;
        if (!run.ok ||
            std::sscanf(run.output.c_str(), "%lf %lf %lf %lf %d", &off, &on, &cpuOff, &cpuOn, &differing) != 5)
            return 1;
        std::printf(
            "Busy closing (35-75 s) in a full-screen window at 1920x1080 (Xvfb, llvmpipe), swap to swap, "
            "median of %d frames each, alternating\n\n| Interval | fill savings off | on | on / off |\n"
            "|---|---|---|---|\n| wall clock | %.1f ms | %.1f ms | %.2fx |\n"
            "| the program's CPU time | %.1f ms | %.1f ms | %.2fx |\n",
            closingFrames / 2 - 4, off, on, on / off, cpuOff, cpuOn, cpuOn / cpuOff);
        std::printf("\nPixels of the window that differ with the savings, 8 frames: %d\n", differing);
        return differing == 0 ? 0 : 1;
    }
    constexpr int runs = 5;

    double loadBefore[3] = {0, 0, 0};
    if (getloadavg(loadBefore, 3) <= 0) loadBefore[0] = -1;
    const double textures = texturesMiB();
    std::printf("Memory and start-up of the running show (Xvfb, llvmpipe; medians of %d fresh processes)\n\n", runs);
    std::printf("| Measure | 1280x720 | 1920x1080 |\n|---|---|---|\n");
    struct Column {
        double floorMiB = 0, showMiB = 0, upload = 0;
        double bareFirstFrame = 0;        // the bare program's start to its first frame
        double phases[4] = {0, 0, 0, 0};  // medians, as in Run
        bool showOk = false;
    };
    Column columns[2];
    const int sizes[2][2] = {{1280, 720}, {1920, 1080}};
    for (int s = 0; s < 2; ++s) {
        Column& column = columns[s];
        std::string display;
        const pid_t xvfb = startXvfb(sizes[s][0], sizes[s][1], &display);
        if (xvfb < 0) {
            std::fprintf(stderr, "show_memory_bench: cannot start Xvfb\n");
            return 1;
        }
        std::vector<double> floorMiB, upload, bareFirst, phases[4];
        // In turns, so that a change in the machine's load touches all alike.
        // Each timed start comes after a pause, as a viewer's first start
        // finds the machine: on a virtual machine the memory the last
        // process freed is handed back to the host within about 2 s, and
        // touching it again costs far more than memory used a moment ago.
        for (int r = 0; r < runs; ++r) {
            Run bare = runProgram({self, "--child", "floor"}, demoFolder, display, nullptr, 60);
            if (bare.ok) floorMiB.push_back(bare.maxRssMiB);
            sleep(settleSeconds);
            Run bareStart = runProgram({self, "--child", "floor"}, demoFolder, display, PRESENT_PROBE, 60);
            if (bareStart.ok) bareFirst.push_back(bareStart.phases[3]);
            Run up = runProgram({self, "--child", "upload"}, demoFolder, display, nullptr, 60);
            if (up.ok) upload.push_back(std::atof(up.output.c_str()));
            sleep(settleSeconds);
            Run first = runProgram({demo}, demoFolder, display, PRESENT_PROBE, 60);
            for (int i = 0; first.ok && i < 4; ++i) phases[i].push_back(first.phases[i]);
        }
        column.floorMiB = median(floorMiB);
        column.upload = median(upload);
        column.bareFirstFrame = median(bareFirst);
        for (int i = 0; i < 4; ++i) column.phases[i] = median(phases[i]);
        if (!quick) {
            Run show = runProgram({demo}, demoFolder, display, nullptr, 300);
            column.showOk = show.ok;
            column.showMiB = show.maxRssMiB;
        }
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    auto row = [&](const char* what, auto value) {
        std::printf("| %s | %s | %s |\n", what, value(columns[0]).c_str(), value(columns[1]).c_str());
    };
    auto mib = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MiB", v);
        return std::string(text);
    };
    auto ms = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f ms", v * 1000.0);
        return std::string(text);
    };
    row("floor: bare GL program, peak RSS", [&](const Column& c) { return mib(c.floorMiB); });
    row("textures' own size (40, with mipmaps)", [&](const Column&) { return mib(textures); });
    row("floor + textures", [&](const Column& c) { return mib(c.floorMiB + textures); });
    if (!quick) {
        row("show, peak RSS over the whole show",
            [&](const Column& c) { return c.showOk ? mib(c.showMiB) : std::string("did not finish"); });
        row("show over floor + textures (goal: at most 20 MiB)",
            [&](const Column& c) { return mib(c.showMiB - c.floorMiB - textures); });
    }
    auto ratio = [](double value, double to) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", to > 0 ? value / to : 0.0);
        return std::string(text);
    };
    // Phases: 0 start-up routine, 1 texture loading begun, 2 first frame
    // begun, 3 presented.
    row("GL upload of level 0 alone (40 textures)", [&](const Column& c) { return ms(c.upload); });
    row("bare GL program: start to first frame presented", [&](const Column& c) { return ms(c.bareFirstFrame); });
    row("floor of start-up: bare first frame + upload of level 0 alone",
        [&](const Column& c) { return ms(c.bareFirstFrame + c.upload); });
    row("start to the start-up routine (display bring-up)", [&](const Column& c) { return ms(c.phases[0]); });
    row("start-up routine to texture loading (font lists)",
        [&](const Column& c) { return ms(c.phases[1] - c.phases[0]); });
    row("texture loading to first frame begun (audio set-up beside it)",
        [&](const Column& c) { return ms(c.phases[2] - c.phases[1]); });
    row("first frame drawn and presented", [&](const Column& c) { return ms(c.phases[3] - c.phases[2]); });
    row("process start to first frame presented (goal: at most 500 ms)",
        [&](const Column& c) { return ms(c.phases[3]); });
    row("start-up over its floor (goal: at most 1.20)",
        [&](const Column& c) { return ratio(c.phases[3], c.bareFirstFrame + c.upload); });
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("\nload average (1 min) before / after measuring: %.2f / %.2f\n", loadBefore[0], load[0]);
    return 0;
}
