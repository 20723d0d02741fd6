// The native offscreen frame of the busy closing (35-75 s), for the web
// benchmark to set beside the page's: the real content at WIDTHxHEIGHT
// (EGL surfaceless, Mesa), a frame every 0.25 s of play, each drawn and
// finished (glFinish), wall time; with SAMPLES, drawn into a multisampled
// framebuffer of that many samples and resolved, as the capture draws. Prints
// the median and the 90th percentile in ms on one line: "native WxH: MEDIAN
// P90".
// Usage: native_closing WIDTH HEIGHT [SAMPLES]
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/rates.h"
#include "platform/gl_functions.h"
#include "production/production.h"
#include "tests/production/show_harness.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: native_closing WIDTH HEIGHT [SAMPLES]\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int samples = argc == 4 ? std::atoi(argv[3]) : 0;
    std::string why;
    if (width <= 0 || height <= 0 || !openShow(width, height, &why)) {
        std::fprintf(stderr, "native_closing: no offscreen GL at %sx%s: %s\n", argv[1], argv[2], why.c_str());
        return 1;
    }
    // Silent: the frames alone are timed.
    harnessShow().audio.settings.libraryPath = "/nonexistent/libbass.so";
    registerExeresTable(exeresTable);
    const GlFunctions& gl = harnessShow().glWindow.gl;
    GLuint target = 0, buffers[2] = {};
    if (samples > 0) {
        gl.genFramebuffers(1, &target);
        gl.genRenderbuffers(2, buffers);
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
        const GLenum points[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        gl.bindFramebuffer(GL_FRAMEBUFFER, target);
        for (int i = 0; i < 2; ++i) {
            gl.bindRenderbuffer(GL_RENDERBUFFER, buffers[i]);
            gl.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, buffers[i]);
        }
        if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            std::fprintf(stderr, "native_closing: no framebuffer of %d samples at %dx%d\n", samples, width, height);
            return 1;
        }
    }
    // A frame, resolved into the window when multisampled.
    auto frameAt = [&](double row) {
        drawFrameAt(row);
        if (target == 0) return;
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, target);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.bindFramebuffer(GL_FRAMEBUFFER, target);
    };
    startUp(harnessShow());
    // Warm: every shader variant compiled and every texture touched first.
    for (double second = 35.0; second < 75.0; second += 2.0) frameAt(rowAtSeconds(second));
    glFinish();
    std::vector<double> ms;
    for (double second = 35.0; second < 75.0; second += 0.25) {
        const auto t0 = std::chrono::steady_clock::now();
        frameAt(rowAtSeconds(second));
        glFinish();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    closeShow();
    std::sort(ms.begin(), ms.end());
    std::printf("native %dx%d: %.2f %.2f\n", width, height, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
    return 0;
}
