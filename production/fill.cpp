#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/textures.h"
#include "platform/gl_functions.h"
#include "production/fill.h"
#include "production/production.h"
#include "production/tracks.h"

namespace {

// The projection and viewport are set at bring-up and on a resize; a frame
// reads them once.
void readView(FillState& fill) {
    glGetIntegerv(GL_VIEWPORT, fill.viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, fill.projection);
}

// Column-major 4x4 times (x, y, 0, 1).
void transformPoint(const float* m, double x, double y, double out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = double(m[i]) * x + double(m[4 + i]) * y + double(m[12 + i]);
}

// GLES 3 (WebGL 2) blits into no multisampled framebuffer: there a
// multisampled frame keeps no backdrop and draws it every time.
#if defined(__EMSCRIPTEN__)
constexpr bool samplesCopyable = false;
#else
constexpr bool samplesCopyable = true;
#endif

bool framebuffers(const FillState& fill) { return fill.gl != nullptr && hasMultisampleRenderbuffers(*fill.gl); }

// Where the frame is drawn: the window (0) or a framebuffer object.
GLuint drawTarget() {
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    return GLuint(target);
}

// The samples of a framebuffer object drawn into. A multisampled window
// resolves when copied from, so its backdrop is kept as a texture.
int32_t targetSamples(GLuint target) {
    GLint samples = 0;
    if (target != 0) glGetIntegerv(GL_SAMPLES, &samples);
    return samples;
}

void backdropKey(const FillState& fill, float glasses, float key[6]) {
    key[0] = glasses;
    for (int i = 0; i < 4; ++i) key[1 + i] = float(fill.viewport[i]);
    key[5] = glIsEnabled(GL_BLEND) ? 1.0f : 0.0f;
}

bool sameKey(const float a[6], const float b[6]) { return std::memcmp(a, b, sizeof(float) * 6) == 0; }

}  // namespace

void forgetFillState(Production& production, const GlFunctions& gl) {
    FillState& fill = production.fill;
    fill.gl = &gl;
    fill.keptTexture = 0;
    fill.keptRenderbuffer = 0;
    fill.keptSamples = 0;
    fill.keptFramebuffer = 0;
    fill.kept = false;
    fill.steady = false;
    std::memset(fill.lastKey, 0xff, sizeof fill.lastKey);
}

namespace {

bool backdropReusable(const Production& production, float glasses) {
    const FillState& fill = production.fill;
    if (!fill.active || !fill.kept) return false;
    float key[6];
    backdropKey(fill, glasses, key);
    return sameKey(key, fill.lastKey) && sameKey(key, fill.keptKey) && framebuffers(fill) &&
           fill.keptSamples == targetSamples(drawTarget());
}

// The display shell's viewport spans the window's width and is centred
// in its height: from the window's bottom edge or below, it covers it all.
bool viewportCoversWindow(const FillState& fill) { return fill.viewport[0] <= 0 && fill.viewport[1] <= 0; }

}  // namespace

void clearFrame(Production& production, bool closing, double row) {
    FillState& fill = production.fill;
    fill.colourCleared = fill.depthCleared = true;
    if (closing && viewportCoversWindow(fill) && backdropReusable(production, trackValue(production, Glasses, row))) {
        fill.colourCleared = fill.depthCleared = false;
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void depthTestOn(Production& production) {
    FillState& fill = production.fill;
    if (!fill.depthCleared) glClear(GL_DEPTH_BUFFER_BIT);
    fill.depthCleared = true;
    glEnable(GL_DEPTH_TEST);
}

bool reuseBackdrop(Production& production, float glasses) {
    FillState& fill = production.fill;
    if (!fill.active) return false;
    const bool reusable = backdropReusable(production, glasses);
    float key[6];
    backdropKey(fill, glasses, key);
    fill.steady = sameKey(key, fill.lastKey);
    std::memcpy(fill.lastKey, key, sizeof key);
    if (!reusable) {
        // The frame's clear was left to the copy.
        if (!fill.colourCleared) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fill.colourCleared = fill.depthCleared = true;
        return false;
    }
    const GlFunctions& gl = *fill.gl;
    const int32_t* v = fill.viewport;
    const GLuint target = drawTarget();
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fill.keptFramebuffer);
    // Samples go back where they were taken from, every one as it was.
    if (fill.keptSamples > 0)
        gl.blitFramebuffer(v[0], v[1], v[0] + v[2], v[1] + v[3], v[0], v[1], v[0] + v[2], v[1] + v[3],
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else gl.blitFramebuffer(0, 0, v[2], v[3], v[0], v[1], v[0] + v[2], v[1] + v[3], GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.bindFramebuffer(GL_READ_FRAMEBUFFER, target);
    return true;
}

namespace {

// The kept names of the other kind (a texture for samples, or the reverse)
// go; new ones are made with no storage yet.
void makeKeptNames(FillState& fill, const GlFunctions& gl, int32_t samples) {
    if (fill.keptTexture != 0) glDeleteTextures(1, &fill.keptTexture);
    if (fill.keptRenderbuffer != 0) gl.deleteRenderbuffers(1, &fill.keptRenderbuffer);
    if (fill.keptFramebuffer != 0) gl.deleteFramebuffers(1, &fill.keptFramebuffer);
    fill.keptTexture = fill.keptRenderbuffer = fill.keptFramebuffer = 0;
    if (samples > 0) gl.genRenderbuffers(1, &fill.keptRenderbuffer);
    else glGenTextures(1, &fill.keptTexture);
    gl.genFramebuffers(1, &fill.keptFramebuffer);
    fill.keptSamples = samples;
    fill.kept = false;
    fill.keptKey[3] = fill.keptKey[4] = -1.0f;  // no storage yet
}

// Every sample of the frame drawn so far, into a renderbuffer of the same
// samples at the same place (a multisampled copy keeps its rectangle).
bool keepSamples(FillState& fill, const GlFunctions& gl, GLuint target, const float key[6]) {
    const int32_t* v = fill.viewport;
    if (fill.keptKey[3] != key[3] || fill.keptKey[4] != key[4]) {
        gl.bindRenderbuffer(GL_RENDERBUFFER, fill.keptRenderbuffer);
        gl.renderbufferStorageMultisample(GL_RENDERBUFFER, fill.keptSamples, GL_RGBA8, v[0] + v[2], v[1] + v[3]);
        gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, fill.keptFramebuffer);
        gl.framebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, fill.keptRenderbuffer);
        const bool complete = gl.checkFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        if (!complete) return false;
    }
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, fill.keptFramebuffer);
    gl.blitFramebuffer(v[0], v[1], v[0] + v[2], v[1] + v[3], v[0], v[1], v[0] + v[2], v[1] + v[3], GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    return true;
}

}  // namespace

void keepBackdrop(Production& production, float glasses) {
    FillState& fill = production.fill;
    if (!fill.active) return;
    float key[6];
    backdropKey(fill, glasses, key);
    // Kept only once it stands still: while it moves, a copy a frame is
    // work for nothing.
    if (!fill.steady || (fill.kept && sameKey(key, fill.keptKey))) return;
    if (!framebuffers(fill)) return;
    const GlFunctions& gl = *fill.gl;
    const int32_t* v = fill.viewport;
    if (v[2] <= 0 || v[3] <= 0) return;
    const GLuint target = drawTarget();
    const int32_t samples = targetSamples(target);
    if (samples > 0 && !samplesCopyable) return;
    if (fill.keptFramebuffer == 0 || fill.keptSamples != samples) makeKeptNames(fill, gl, samples);
    if (samples > 0) {
        fill.kept = keepSamples(fill, gl, target, key);
        if (fill.kept) std::memcpy(fill.keptKey, key, sizeof key);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, fill.keptTexture);
    if (fill.keptKey[3] != key[3] || fill.keptKey[4] != key[4]) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The channels the window has: a copy into a channel the framebuffer
        // lacks is refused where GL is GLES's (an opaque WebGL canvas).
        GLint alphaBits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        const GLenum format = alphaBits > 0 ? GL_RGBA : GL_RGB;
        glTexImage2D(GL_TEXTURE_2D, 0, alphaBits > 0 ? GL_RGBA8 : GL_RGB8, v[2], v[3], 0, format, GL_UNSIGNED_BYTE,
                     nullptr);
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, fill.keptFramebuffer);
        gl.framebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fill.keptTexture, 0);
        const bool complete = gl.checkFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.bindFramebuffer(GL_READ_FRAMEBUFFER, target);
        if (!complete) {
            fill.kept = false;
            return;
        }
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, v[0], v[1], v[2], v[3]);
    std::memcpy(fill.keptKey, key, sizeof key);
    fill.kept = true;
}

void beginFillFrame(Production& production) {
    FillState& fill = production.fill;
    GLint compiling = 0;
    // Compiled into a display list, the frame's transforms are not in GL's
    // state to be read back.
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    fill.active = !production.setup.noFillSavings && compiling == 0;
    glEnable(GL_DEPTH_TEST);
    if (fill.active) readView(fill);
}

bool fillActive(const Production& production) { return production.fill.active; }

void clearDepthForLayer(Production& production) {
    if (fillActive(production)) glDisable(GL_DEPTH_TEST);
    else glClear(GL_DEPTH_BUFFER_BIT);
}

void drawWithoutDepth(Production& production) {
    if (fillActive(production)) glDisable(GL_DEPTH_TEST);
}

bool quadScreenBox(const Production& production, double s0, double t0, double s1, double t1, ScreenBox* box) {
    const FillState& fill = production.fill;
    float modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    double low[2] = {HUGE_VAL, HUGE_VAL};
    double high[2] = {-HUGE_VAL, -HUGE_VAL};
    const double corners[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
    for (const auto& corner : corners) {
        double eye[4], clip[4];
        // The unit quad: s from 0 to 1 runs x from -1 to 1, t from 0 to 1
        // runs y from 1 to -1.
        transformPoint(modelView, -1.0 + 2.0 * corner[0], 1.0 - 2.0 * corner[1], eye);
        for (int i = 0; i < 4; ++i)
            clip[i] = double(fill.projection[i]) * eye[0] + double(fill.projection[4 + i]) * eye[1] +
                      double(fill.projection[8 + i]) * eye[2] + double(fill.projection[12 + i]) * eye[3];
        // A corner at or behind the eye: no bounds in the window.
        if (!(clip[3] > 1e-6)) return false;
        const double window[2] = {fill.viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * fill.viewport[2],
                                  fill.viewport[1] + (clip[1] / clip[3] + 1.0) * 0.5 * fill.viewport[3]};
        for (int i = 0; i < 2; ++i) {
            if (!std::isfinite(window[i])) return false;
            low[i] = std::min(low[i], window[i]);
            high[i] = std::max(high[i], window[i]);
        }
    }
    // Rounded out by a pixel.
    constexpr double limit = 1 << 24;
    box->x0 = int32_t(std::clamp(std::floor(low[0]) - 1.0, -limit, limit));
    box->y0 = int32_t(std::clamp(std::floor(low[1]) - 1.0, -limit, limit));
    box->x1 = int32_t(std::clamp(std::ceil(high[0]) + 1.0, -limit, limit));
    box->y1 = int32_t(std::clamp(std::ceil(high[1]) + 1.0, -limit, limit));
    return true;
}

bool pictureScreenBox(const Production& production, unsigned id, ScreenBox* box) {
    if (!fillActive(production) || !glIsEnabled(GL_BLEND)) return false;
    const TextureCoverage* coverage = textureCoverage(production.textures, id);
    if (coverage == nullptr) return false;
    const AlphaCoverage& alpha = coverage->alpha;
    if (alpha.width == 0 || alpha.height == 0) return false;
    if (alpha.x1 <= alpha.x0) {
        *box = ScreenBox{0, 0, 0, 0};
        return true;
    }
    // One texel wider on every side: linear filtering reaches half a texel
    // into the transparent neighbours. A repeating picture whose texels
    // touch an edge reaches across to the opposite one.
    auto span = [&](uint32_t from, uint32_t to, uint32_t size, double* low, double* high) {
        if (coverage->repeats && (from == 0 || to == size)) {
            *low = 0.0;
            *high = 1.0;
            return;
        }
        *low = std::max(0.0, (double(from) - 1.0) / size);
        *high = std::min(1.0, (double(to) + 1.0) / size);
    };
    double s0, s1, t0, t1;
    span(alpha.x0, alpha.x1, alpha.width, &s0, &s1);
    span(alpha.y0, alpha.y1, alpha.height, &t0, &t1);
    return quadScreenBox(production, s0, t0, s1, t1, box);
}

void drawUnitQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

void drawPictureIn(Production& production, unsigned id, bool bounded, const ScreenBox& box) {
    bindPicture(production.textures, id);
    if (!bounded) {
        drawUnitQuad();
        return;
    }
    // Nothing it draws would show.
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
    const int32_t x0 = std::max(box.x0, 0);
    const int32_t y0 = std::max(box.y0, 0);
    if (box.x1 <= x0 || box.y1 <= y0) return;
    glScissor(x0, y0, box.x1 - x0, box.y1 - y0);
    glEnable(GL_SCISSOR_TEST);
    drawUnitQuad();
    glDisable(GL_SCISSOR_TEST);
}

namespace {

// Window tiles of the finer form, and the least window area a picture must
// cover for it: below that the extra draws cost more than they save.
constexpr int32_t tileSide = 64;
constexpr double leastTiledShare = 0.125;

// The unit quad's plane mapped from the window back to texels: the inverse
// of the projective map from (x, y, 1) in the quad's plane to the window.
struct WindowToTexels {
    double m[9];
    double width, height;
    // False where the point maps to or behind the eye.
    bool map(double wx, double wy, double* u, double* v) const {
        const double x = m[0] * wx + m[1] * wy + m[2];
        const double y = m[3] * wx + m[4] * wy + m[5];
        const double w = m[6] * wx + m[7] * wy + m[8];
        if (!(w > 1e-12)) return false;
        *u = (x / w + 1.0) * 0.5 * width;
        *v = (1.0 - y / w) * 0.5 * height;
        return std::isfinite(*u) && std::isfinite(*v);
    }
};

bool windowToTexels(const Production& production, const AlphaCoverage& alpha, WindowToTexels* out) {
    const FillState& fill = production.fill;
    float modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // Rows X, Y and W of projection x model-view, on (x, y, 0, 1).
    double h[3][3];
    const int rows[3] = {0, 1, 3};
    const int columns[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += double(fill.projection[k * 4 + rows[r]]) * double(modelView[columns[c] * 4 + k]);
            h[r][c] = sum;
        }
    // Then the viewport: window = origin + (ndc + 1) / 2 x size.
    const double sx = fill.viewport[2] * 0.5, ox = fill.viewport[0] + sx;
    const double sy = fill.viewport[3] * 0.5, oy = fill.viewport[1] + sy;
    double a[3][3];
    for (int c = 0; c < 3; ++c) {
        a[0][c] = sx * h[0][c] + ox * h[2][c];
        a[1][c] = sy * h[1][c] + oy * h[2][c];
        a[2][c] = h[2][c];
    }
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return false;
    double* m = out->m;
    m[0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    m[1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    m[2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    m[3] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    m[4] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    m[5] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    m[6] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    m[7] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    m[8] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    // The inverse is known only up to a factor: make w positive at the
    // quad's own centre.
    double u = 0.0, v = 0.0;
    out->width = alpha.width;
    out->height = alpha.height;
    const double cx = a[0][2] / a[2][2], cy = a[1][2] / a[2][2];
    const double w = m[6] * cx + m[7] * cy + m[8];
    if (!(std::fabs(w) > 1e-300)) return false;
    if (w < 0.0)
        for (double& e : out->m) e = -e;
    return out->map(cx, cy, &u, &v);
}

// Whether any texel of the picture with alpha above 0 can reach window
// pixels [x0, x1) x [y0, y1): the tile, a pixel wider, mapped to texels and
// widened by a texel for linear filtering's reach.
bool tileShows(const WindowToTexels& toTexels, const AlphaCoverage& alpha, int32_t x0, int32_t y0, int32_t x1,
               int32_t y1) {
    const double corners[4][2] = {
        {x0 - 1.0, y0 - 1.0}, {x1 + 1.0, y0 - 1.0}, {x1 + 1.0, y1 + 1.0}, {x0 - 1.0, y1 + 1.0}};
    double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};
    for (const auto& corner : corners) {
        double uv[2];
        if (!toTexels.map(corner[0], corner[1], &uv[0], &uv[1])) return true;
        for (int i = 0; i < 2; ++i) {
            low[i] = std::min(low[i], uv[i]);
            high[i] = std::max(high[i], uv[i]);
        }
    }
    constexpr double limit = 1 << 30;
    return alphaCoverageAny(alpha, int64_t(std::clamp(std::floor(low[0]) - 1.0, -limit, limit)),
                            int64_t(std::clamp(std::floor(low[1]) - 1.0, -limit, limit)),
                            int64_t(std::clamp(std::ceil(high[0]) + 1.0, -limit, limit)),
                            int64_t(std::clamp(std::ceil(high[1]) + 1.0, -limit, limit)));
}

// The finer form for a picture that covers much of the window: one draw for
// each run of window tiles, along each row of tiles, in which its texels
// can show. False, having drawn nothing, where it does not apply.
bool drawPictureTiled(Production& production, unsigned id, const ScreenBox& box) {
    const FillState& fill = production.fill;
    const TextureCoverage* coverage = textureCoverage(production.textures, id);
    if (coverage == nullptr || coverage->repeats || coverage->alpha.opaque) return false;
    const int32_t x0 = std::max(box.x0, fill.viewport[0]), y0 = std::max(box.y0, fill.viewport[1]);
    const int32_t x1 = std::min(box.x1, fill.viewport[0] + fill.viewport[2]);
    const int32_t y1 = std::min(box.y1, fill.viewport[1] + fill.viewport[3]);
    if (x1 <= x0 || y1 <= y0) return false;
    if (double(x1 - x0) * double(y1 - y0) < leastTiledShare * double(fill.viewport[2]) * double(fill.viewport[3]))
        return false;
    WindowToTexels toTexels;
    if (!windowToTexels(production, coverage->alpha, &toTexels)) return false;
    bindPicture(production.textures, id);
    glEnable(GL_SCISSOR_TEST);
    const auto tileStart = [](int32_t at) {
        return at >= 0 ? at / tileSide * tileSide : -((-at + tileSide - 1) / tileSide) * tileSide;
    };
    for (int32_t ty = tileStart(y0); ty < y1; ty += tileSide) {
        const int32_t rowLow = std::max(ty, y0), rowHigh = std::min(ty + tileSide, y1);
        int32_t runStart = -1;
        for (int32_t tx = tileStart(x0);; tx += tileSide) {
            const bool inside = tx < x1;
            const int32_t left = std::max(tx, x0), right = std::min(tx + tileSide, x1);
            const bool shows = inside && tileShows(toTexels, coverage->alpha, left, rowLow, right, rowHigh);
            if (shows && runStart < 0) runStart = left;
            if (!shows && runStart >= 0) {
                const int32_t from = std::max(runStart, 0), bottom = std::max(rowLow, 0);
                if (left > from && rowHigh > bottom) {
                    glScissor(from, bottom, left - from, rowHigh - bottom);
                    drawUnitQuad();
                }
                runStart = -1;
            }
            if (!inside) break;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    return true;
}

}  // namespace

void drawPicture(Production& production, unsigned id) {
    ScreenBox box{};
    const bool bounded = pictureScreenBox(production, id, &box);
    if (bounded && drawPictureTiled(production, id, box)) return;
    drawPictureIn(production, id, bounded, box);
}
