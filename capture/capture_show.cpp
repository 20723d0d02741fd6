// The offscreen show of a capture: its GL context and framebuffers, the
// start-up sequence with the pulled sound, each frame drawn, resolved and
// read back.
#include "capture/capture_show.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

#include "platform/gl_functions.h"
#include "platform/offscreen_gl.h"
#include "production/content.h"
#include "production/production.h"
#include "sync/sync.h"

namespace {

// A timeline that has not ended by then never will.
constexpr double longestShowSeconds = 4 * 3600;

// What the GL draws at most, asked of a small context before the real one.
struct GlLimits {
    int maxSamples = 0;
    int maxSide = 0;
};

bool readGlLimits(GlLimits* limits, std::string* why) {
    if (!offscreenGlCreate(recordMinSide, recordMinSide, why)) return false;
    GLint samples = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {};
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    offscreenGlDestroy();
    limits->maxSamples = std::max(0, int(samples));
    limits->maxSide = std::min({int(renderbuffer), int(viewport[0]), int(viewport[1])});
    return true;
}

}  // namespace

struct CaptureShow {
    Show show{};
    std::string contentFolder;  // the production's set-up points into it
    CaptureDrawing drawing;
    int fps = 60;
    BassMixPullFn pull = nullptr;
    int64_t frames = 0;
    // With samples: the frame is drawn into `drawTarget` and resolved into
    // `resolveTarget`, which is read back.
    GLuint drawTarget = 0;
    GLuint resolveTarget = 0;
    GLuint renderbuffers[3] = {};  // multisampled colour, depth and stencil; resolved colour
    // Pixel-pack buffers: the read-back of a frame runs while the next ones
    // are drawn.
    GLuint packBuffers[captureReadbackSlots] = {};
};

namespace {

void fail(CaptureShow* show, std::string* error, const std::string& why) {
    *error = why;
    closeCaptureShow(show);
}

// The multisampled target and its resolved copy, each the drawing's size.
bool makeTargets(CaptureShow* show) {
    const GlFunctions& gl = show->show.glWindow.gl;
    const CaptureDrawing& d = show->drawing;
    gl.genRenderbuffers(3, show->renderbuffers);
    gl.bindRenderbuffer(GL_RENDERBUFFER, show->renderbuffers[0]);
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER, d.samples, GL_RGBA8, d.width, d.height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, show->renderbuffers[1]);
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER, d.samples, GL_DEPTH24_STENCIL8, d.width, d.height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, show->renderbuffers[2]);
    gl.renderbufferStorageMultisample(GL_RENDERBUFFER, 0, GL_RGBA8, d.width, d.height);
    gl.bindRenderbuffer(GL_RENDERBUFFER, 0);

    gl.genFramebuffers(1, &show->drawTarget);
    gl.genFramebuffers(1, &show->resolveTarget);
    gl.bindFramebuffer(GL_FRAMEBUFFER, show->resolveTarget);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, show->renderbuffers[2]);
    const bool resolveComplete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.bindFramebuffer(GL_FRAMEBUFFER, show->drawTarget);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, show->renderbuffers[0]);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, show->renderbuffers[1]);
    const bool drawComplete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The samples the driver gave (at least those asked for).
    GLint given = 0;
    glGetIntegerv(GL_SAMPLES, &given);
    show->drawing.samples = int(given);
    return resolveComplete && drawComplete && glGetError() == GL_NO_ERROR;
}

bool makePackBuffers(CaptureShow* show) {
    const GlFunctions& gl = show->show.glWindow.gl;
    gl.genBuffers(captureReadbackSlots, show->packBuffers);
    const GLsizeiptr bytes = GLsizeiptr(show->drawing.width) * show->drawing.height * 4;
    for (GLuint buffer : show->packBuffers) {
        gl.bindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        gl.bufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return glGetError() == GL_NO_ERROR;
}

// The show's length is the timeline's: the first frame whose scene ends it,
// found the way the frame routine reads it.
int64_t showFrames(const Production& production, int fps) {
    const int64_t limit = int64_t(longestShowSeconds * fps);
    for (int64_t i = 0; i < limit; ++i)
        if (showOverAt(trackValue(production, Scene, captureRow(i, fps)))) return i + 1;
    return 0;
}

}  // namespace

double captureRow(int64_t frame, int fps) { return rowAtVideoFrame(frame, fps); }

int64_t captureSample(int64_t frame, int fps) { return sampleAtVideoFrame(frame, fps, captureSampleRate); }

int64_t captureFrameAtRow(double row, int fps) {
    if (!(row > 0)) return 0;
    // The estimate is off by a frame at most; the rows decide.
    int64_t frame = std::max<int64_t>(0, int64_t(row / rowsPerSecond * fps) - 1);
    while (captureRow(frame, fps) < row) ++frame;
    return frame;
}

CaptureShow* openCaptureShow(const CaptureShowSetup& setup, std::string* error) {
    auto* show = new CaptureShow;
    show->fps = setup.fps;
    show->show.audio.settings = setup.audio;
    // The sound first: without our library there is no mix to record.
    if (!bindAudioApi(show->show.audio)) {
        fail(show, error, std::string("cannot record without the audio library ") + audioLibraryName);
        return nullptr;
    }
    show->pull = reinterpret_cast<BassMixPullFn>(audioLibrarySymbol(show->show.audio, "BASS_MixPull"));
    if (!show->pull) {
        fail(show, error, std::string(audioLibraryName) + " has no BASS_MixPull; it is older than this program");
        return nullptr;
    }

    std::string why;
    GlLimits limits;
    if (!readGlLimits(&limits, &why)) {
        fail(show, error, "no offscreen OpenGL: " + why);
        return nullptr;
    }
    CaptureDrawing& d = show->drawing;
    d.width = setup.width * setup.supersample;
    d.height = setup.height * setup.supersample;
    d.offeredSamples = limits.maxSamples;
    const int asked = setup.samples == captureDefaultSamples ? showSamples : setup.samples;
    d.samples = std::min(asked, limits.maxSamples);
    if (d.samples == 1) d.samples = 0;  // one sample is plain drawing
    if (d.width > limits.maxSide || d.height > limits.maxSide) {
        char text[200];
        std::snprintf(text, sizeof text, "this OpenGL draws at most %dx%d; %dx%d%s is larger", limits.maxSide,
                      limits.maxSide, d.width, d.height,
                      setup.supersample > 1 ? " (the size times --supersample)" : "");
        fail(show, error, text);
        return nullptr;
    }
    // Plain frames draw into the context's own pbuffer, as the frame tests'
    // references do; multisampled ones into framebuffers of their own.
    const bool plain = d.samples == 0;
    if (!offscreenGlCreate(plain ? d.width : recordMinSide, plain ? d.height : recordMinSide, &why)) {
        fail(show, error, "no offscreen OpenGL at this size: " + why);
        return nullptr;
    }
    GlWindow& window = show->show.glWindow;
    window.gl = loadGlFunctions(offscreenGlProc);
    if (!hasPixelBuffers(window.gl) || (!plain && !hasMultisampleRenderbuffers(window.gl))) {
        fail(show, error, "the OpenGL driver has no pixel buffers or multisampled framebuffers");
        return nullptr;
    }
    if (!plain && !makeTargets(show)) {
        fail(show, error, "this OpenGL cannot draw multisampled frames of this size (try --samples=0)");
        return nullptr;
    }
    if (!makePackBuffers(show)) {
        fail(show, error, "the OpenGL driver has no pixel buffers for frames of this size");
        return nullptr;
    }

    window.displayMode = {d.width, d.height, 24, setup.fps};
    window.setDefaultGlState();
    // No output device: the mix advances only as the capture pulls it, from
    // row 0, and the capture's own clock steps the frames.
    Production& production = show->show.production;
    ProductionSetup play{};
    play.soundOutput = SoundOutput::Pulled;
    play.noFillSavings = !setup.fillSavings;
    play.displayWidth = d.width;
    show->contentFolder = setup.contentFolder;
    play.contentFolder = show->contentFolder.empty() ? nullptr : show->contentFolder.c_str();
    production.setup = play;
    startUp(show->show);
    int16_t nothing[2];
    if (show->pull(nothing, 0) != 0) {
        fail(show, error, "the audio library cannot be opened for offline mixing");
        return nullptr;
    }
    show->frames = showFrames(production, setup.fps);
    return show;
}

void closeCaptureShow(CaptureShow* show) {
    if (!show) return;
    const GlFunctions& gl = show->show.glWindow.gl;
    if (show->packBuffers[0]) gl.deleteBuffers(captureReadbackSlots, show->packBuffers);
    if (show->drawTarget) {
        gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.deleteFramebuffers(1, &show->drawTarget);
        gl.deleteFramebuffers(1, &show->resolveTarget);
        gl.deleteRenderbuffers(3, show->renderbuffers);
    }
    offscreenGlDestroy();
    releaseTrackSet(show->show.production.trackSet);
    endContent(show->show.production);
    delete show;
}

CaptureDrawing captureDrawing(const CaptureShow* show) { return show->drawing; }

int64_t captureFrameCount(const CaptureShow* show) { return show->frames; }

namespace {

void pullSpan(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio) {
    const int64_t span = captureSample(frame + 1, show->fps) - captureSample(frame, show->fps);
    audio->resize(size_t(span) * 2);
    show->pull(audio->data(), uint32_t(span));
}

}  // namespace

void mixCaptureFrame(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio) {
    playFrameAudio(show->show.production, show->show.audio, captureRow(frame, show->fps));
    pullSpan(show, frame, audio);
}

float drawCaptureFrame(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio) {
    const GlFunctions& gl = show->show.glWindow.gl;
    const int width = show->drawing.width;
    const int height = show->drawing.height;
    // The frame's audio actions happen while it is composed, so they take
    // effect from the first sample of its span.
    if (show->drawTarget) gl.bindFramebuffer(GL_FRAMEBUFFER, show->drawTarget);
    const float scene = composeFrame(show->show.production, show->show.audio, captureRow(frame, show->fps));
    pullSpan(show, frame, audio);
    if (show->drawTarget) {
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, show->drawTarget);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, show->resolveTarget);
        gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, show->resolveTarget);
    }
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, show->packBuffers[frame % captureReadbackSlots]);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return scene;
}

const uint8_t* captureFramePixels(CaptureShow* show, int64_t frame) {
    const GlFunctions& gl = show->show.glWindow.gl;
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, show->packBuffers[frame % captureReadbackSlots]);
    return static_cast<const uint8_t*>(gl.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
}

void releaseCapturePixels(CaptureShow* show) {
    const GlFunctions& gl = show->show.glWindow.gl;
    gl.unmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}
