// Fill savings: the frame's layers draw the same pixels with less work. A
// blended quad whose texels are transparent black leaves the pixels under it
// as they were, so each quad is scissored to where its picture's texels with
// alpha above 0 can land; layers that lie flat in one plane, or that a depth
// clear would put over everything before them, draw without the depth test
// (and their clears go), except where a quad's depth would hide a later one.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "assets/textures.h"
#include "production/production.h"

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

}  // namespace

void beginFillFrame() {
    FillState& fill = production.fill;
    GLint compiling = 0;
    // Compiled into a display list, the frame's transforms are not in GL's
    // state to be read back.
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    fill.active = production.fillSavings && compiling == 0;
    glEnable(GL_DEPTH_TEST);
    if (fill.active) readView(fill);
}

bool fillActive() { return production.fill.active; }

void clearDepthForLayer() {
    if (fillActive()) glDisable(GL_DEPTH_TEST);
    else glClear(GL_DEPTH_BUFFER_BIT);
}

void drawWithoutDepth() {
    if (fillActive()) glDisable(GL_DEPTH_TEST);
}

bool quadScreenBox(double s0, double t0, double s1, double t1, ScreenBox* box) {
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

bool pictureScreenBox(unsigned id, ScreenBox* box) {
    if (!fillActive() || !glIsEnabled(GL_BLEND)) return false;
    const TextureCoverage* coverage = textureCoverage(id);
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
    return quadScreenBox(s0, t0, s1, t1, box);
}

void drawPictureIn(unsigned id, bool bounded, const ScreenBox& box) {
    glBindTexture(GL_TEXTURE_2D, id);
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

void drawPicture(unsigned id) {
    ScreenBox box{};
    const bool bounded = pictureScreenBox(id, &box);
    drawPictureIn(id, bounded, box);
}
