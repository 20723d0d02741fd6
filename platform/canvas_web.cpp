#include "platform/canvas_web.h"

#include <GLES3/gl3.h>
#include <emscripten.h>

#include <algorithm>
#include <vector>

namespace {

// Frames of each phase of the automatic choice: the first ones compile
// shaders and upload, so they are left out of the measure.
constexpr int settleFrames = 10;
constexpr int measuredFrames = 30;
// Multisampled frames keep the pace while their median interval is within
// this of the plain frames'.
constexpr double paceMargin = 1.25;
// A longer gap is the tab hidden or the page held, not a frame.
constexpr double longestInterval = 250.0;

enum class Phase { Plain, LearnPace, TryOn, On };

struct Canvas {
    int32_t asked = 0;  // samples asked for (0: plain)
    bool automatic = false;
    int32_t samples = 0;  // of the framebuffer now drawn into (0: the canvas itself)
    int32_t width = 0;
    int32_t height = 0;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    bool checked = false;  // the first resolve was seen to work
    Phase phase = Phase::Plain;
    int frames = 0;  // in this phase
    double last = 0;
    double pace = 0;  // the plain frames' median interval, ms
    std::vector<double> intervals;
};
Canvas canvas;

void report() {
    EM_ASM(
        {
            if (Module.onSampling) Module.onSampling($0, $1);
        },
        canvas.samples, canvas.automatic ? 1 : 0);
}

// The most samples WebGL offers for the canvas's opaque pixels.
int32_t mostSamples() {
    GLint most = 0;
    glGetInternalformativ(GL_RENDERBUFFER, GL_RGB8, GL_SAMPLES, 1, &most);
    return most;
}

void dropFramebuffer() {
    if (canvas.framebuffer != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &canvas.framebuffer);
        glDeleteRenderbuffers(1, &canvas.colour);
        glDeleteRenderbuffers(1, &canvas.depth);
    }
    canvas.framebuffer = canvas.colour = canvas.depth = 0;
    canvas.samples = 0;
}

// The multisampled framebuffer of the canvas's size, bound for drawing; the
// canvas itself (unbound) when it cannot be had.
void makeFramebuffer(int32_t samples) {
    dropFramebuffer();
    samples = std::min(samples, mostSamples());
    if (samples <= 0 || canvas.width <= 0 || canvas.height <= 0) return;
    glGenFramebuffers(1, &canvas.framebuffer);
    glGenRenderbuffers(1, &canvas.colour);
    glGenRenderbuffers(1, &canvas.depth);
    // The canvas's own pixels (opaque): a resolve copies only between like
    // formats.
    glBindRenderbuffer(GL_RENDERBUFFER, canvas.colour);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGB8, canvas.width, canvas.height);
    glBindRenderbuffer(GL_RENDERBUFFER, canvas.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, canvas.width, canvas.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, canvas.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, canvas.depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        dropFramebuffer();
        return;
    }
    canvas.samples = samples;
    canvas.checked = false;
}

void choose(int32_t samples) {
    makeFramebuffer(samples);
    report();
}

double median(std::vector<double>& values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The automatic choice, one presented frame at a time.
void measure() {
    const double now = emscripten_get_now();
    const double interval = now - canvas.last;
    canvas.last = now;
    if (canvas.phase == Phase::Plain) return;
    if (++canvas.frames <= settleFrames || interval > longestInterval) return;
    canvas.intervals.push_back(interval);
    if (canvas.intervals.size() < size_t(measuredFrames)) return;
    const double taken = median(canvas.intervals);
    canvas.intervals.clear();
    canvas.frames = 0;
    if (canvas.phase == Phase::LearnPace) {
        canvas.pace = taken;
        canvas.phase = Phase::TryOn;
        choose(canvas.asked);
        if (canvas.samples == 0) canvas.phase = Phase::Plain;
        return;
    }
    // Multisampled frames fell behind the pace: plain from now on.
    if (taken > canvas.pace * paceMargin) {
        canvas.phase = Phase::Plain;
        choose(0);
        return;
    }
    canvas.phase = Phase::On;
    canvas.frames = settleFrames;  // already settled
}

}  // namespace

void webCanvasSampling(int32_t samples, bool automatic) {
    canvas.asked = samples;
    canvas.automatic = automatic && samples > 0;
}

void webCanvasBegin(int32_t width, int32_t height) {
    canvas.width = width;
    canvas.height = height;
    canvas.last = emscripten_get_now();
    if (canvas.automatic) {
        canvas.phase = Phase::LearnPace;
        report();
    } else {
        choose(canvas.asked);
    }
}

void webCanvasResize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || (width == canvas.width && height == canvas.height)) return;
    canvas.width = width;
    canvas.height = height;
    if (canvas.samples > 0) makeFramebuffer(canvas.samples);
}

void webCanvasPresent() {
    if (canvas.framebuffer != 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, canvas.width, canvas.height, 0, 0, canvas.width, canvas.height, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        // Asked once: a question to WebGL waits for the drawing before it.
        if (!canvas.checked) {
            canvas.checked = true;
            if (glGetError() != GL_NO_ERROR) {
                canvas.phase = Phase::Plain;
                choose(0);
                return;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    }
    if (canvas.automatic) measure();
}
