// The native offscreen frame of the busy closing (35-75 s), for the web
// benchmark to set beside the page's: the real content at WIDTHxHEIGHT
// (EGL surfaceless, Mesa), a frame every 0.25 s of play, each drawn and
// finished (glFinish), wall time. Prints the median and the 90th percentile
// in ms on one line: "native WxH: MEDIAN P90".
// Usage: native_closing WIDTH HEIGHT
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/rates.h"
#include "production/production.h"
#include "tests/production/show_harness.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: native_closing WIDTH HEIGHT\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    std::string why;
    if (width <= 0 || height <= 0 || !openShow(width, height, &why)) {
        std::fprintf(stderr, "native_closing: no offscreen GL at %sx%s: %s\n", argv[1], argv[2], why.c_str());
        return 1;
    }
    // Silent: the frames alone are timed.
    harnessShow().audio.settings.libraryPath = "/nonexistent/libbass.so";
    registerExeresTable(exeresTable);
    startUp(harnessShow());
    // Warm: every shader variant compiled and every texture touched first.
    for (double second = 35.0; second < 75.0; second += 2.0) drawFrameAt(rowAtSeconds(second));
    glFinish();
    std::vector<double> ms;
    for (double second = 35.0; second < 75.0; second += 0.25) {
        const auto t0 = std::chrono::steady_clock::now();
        drawFrameAt(rowAtSeconds(second));
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    closeShow();
    std::sort(ms.begin(), ms.end());
    std::printf("native %dx%d: %.2f %.2f\n", width, height, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
    return 0;
}
