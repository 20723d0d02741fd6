// Viewport and projection, read back from a real (offscreen) GL context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "shell/gl_window.h"
#include "tests/support/offscreen_gl.h"

namespace {

// Checks the viewport and the fixed-function matrices that GlWindow::setViewport leaves behind,
// reading them back from OpenGL instead of drawing. Each test gets its own offscreen context,
// calls setViewport on a fresh window and compares the GL state with the expected values. The size
// table drives two parameterised tests, one taking the size from the display mode and one from the
// arguments; two plain tests cover zero sizes. Most tests first spoil the GL state, so that
// defaults cannot pass for results.
struct ViewportCase {
    int32_t width;
    int32_t height;
    // In glGetIntegerv order: x, y, width, height. y is negative when the band is taller than the
    // display.
    std::vector<GLint> viewport;
    float aspect;
};

// Deliberately not 16.0f / 9.0f: the two differ by about 4.4e-6 relative, which expectProjection
// can tell apart.
const float bandAspect = 1.77777f;

// Sizes close to 16:9 fill the display and keep their own ratio. The others keep the full width,
// with height width / 1.77777 and the band centred: 800x600 gives 450 and y = (600 - 450) / 2 =
// 75. Halves drop toward zero, so 1680x1050 gives 52 from 52.5 and 3440x1440 gives -247 from
// -247.5.
const ViewportCase viewportCases[] = {
    {1920, 1080, {0, 0, 1920, 1080}, 16.0f / 9.0f},   {1600, 900, {0, 0, 1600, 900}, 16.0f / 9.0f},
    {1280, 720, {0, 0, 1280, 720}, 16.0f / 9.0f},     {1366, 768, {0, 0, 1366, 768}, 1366.0f / 768.0f},
    {1360, 768, {0, 0, 1360, 768}, 1360.0f / 768.0f}, {854, 480, {0, 0, 854, 480}, 854.0f / 480.0f},
    {800, 600, {0, 75, 800, 450}, bandAspect},        {1024, 768, {0, 96, 1024, 576}, bandAspect},
    {1280, 1024, {0, 152, 1280, 720}, bandAspect},    {1440, 900, {0, 45, 1440, 810}, bandAspect},
    {1680, 1050, {0, 52, 1680, 945}, bandAspect},     {1920, 1200, {0, 60, 1920, 1080}, bandAspect},
    {2560, 1080, {0, -180, 2560, 1440}, bandAspect},  {3440, 1440, {0, -247, 3440, 1935}, bandAspect},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ViewportCase.
void PrintTo(const ViewportCase& c, std::ostream* out) { *out << c.width << "x" << c.height; }

class ViewportTest : public ::testing::TestWithParam<ViewportCase> {
protected:
    void SetUp() override {
        std::string why;
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(offscreenGlCreate(16, 16, &why)) << why;
    }
    void TearDown() override { offscreenGlDestroy(); }

    static std::vector<GLint> viewport() {
        std::vector<GLint> v(4);
        glGetIntegerv(GL_VIEWPORT, v.data());
        return v;
    }

    // The projection must be the 45-degree perspective with this aspect,
    // near 0.1f widened and far 100.
    static void expectProjection(float aspect) {
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        const double nearPlane = static_cast<double>(0.1f);
        const double farPlane = 100.0;
        const double cotangent = std::cos(M_PI / 8) / std::sin(M_PI / 8);
        // Column-major, as GL returns it: -1 is element 11 and the depth translation element 14.
        const double expected[16] = {cotangent / static_cast<double>(aspect),
                                     0,
                                     0,
                                     0,
                                     0,
                                     cotangent,
                                     0,
                                     0,
                                     0,
                                     0,
                                     -(farPlane + nearPlane) / (farPlane - nearPlane),
                                     -1,
                                     0,
                                     0,
                                     -2 * nearPlane * farPlane / (farPlane - nearPlane),
                                     0};
        for (int i = 0; i < 16; ++i) {
            // Two float steps: 16/9 and 1.77777 lie several steps apart.
            const double tolerance = 2.5e-7 * std::fabs(expected[i]);
            // Where the expected element is 0 the tolerance is 0 too, so those must match exactly.
            EXPECT_NEAR(m[i], expected[i], tolerance) << "projection element " << i;
        }
    }

    static void expectModelViewIdentity() {
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // Elements 0, 5, 10 and 15 form the diagonal.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << "model-view element " << i;
    }

    // Leaves something else in both matrices and in the viewport.
    static void disturb() {
        glViewport(3, 3, 5, 5);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -2, 2);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, 3);
        // Ends in a third matrix mode, so setViewport has to select both the projection and the
        // model-view itself.
        glMatrixMode(GL_TEXTURE);
    }
};

TEST_P(ViewportTest, FromTheCapturedDisplayMode) {
    const ViewportCase& c = GetParam();
    GlWindow window{};
    window.displayMode = {c.width, c.height, 24, 60};
    disturb();
    window.setViewport(0, 0);
    EXPECT_EQ(viewport(), c.viewport);
    expectProjection(c.aspect);
    expectModelViewIdentity();
}

TEST_P(ViewportTest, FromExplicitSizeIgnoringTheDisplayMode) {
    const ViewportCase& c = GetParam();
    GlWindow window{};
    // No table entry has this size, so using it by mistake would show in the viewport.
    window.displayMode = {640, 480, 24, 60};
    disturb();
    window.setViewport(c.width, c.height);
    EXPECT_EQ(viewport(), c.viewport);
    expectProjection(c.aspect);
    expectModelViewIdentity();
}

INSTANTIATE_TEST_SUITE_P(Displays, ViewportTest, ::testing::ValuesIn(viewportCases),
                         [](const ::testing::TestParamInfo<ViewportCase>& info) {
                             // Test names must be unique, so a size may appear only once in the
                             // table.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// A failed capture: 0 / 0 is not a number, fails the 16:9 test and takes the
// band path, which comes out empty. Nothing traps.
TEST_F(ViewportTest, FailedCaptureGivesAnEmptyViewport) {
    GlWindow window{};
    disturb();
    window.setViewport(0, 0);
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 0, 0}));
    expectProjection(bandAspect);
    expectModelViewIdentity();
}

// Zero width takes both sizes from the display mode, whatever the height says.
TEST_F(ViewportTest, ZeroWidthIgnoresTheHeightArgument) {
    GlWindow window{};
    window.displayMode = {1024, 768, 24, 60};
    window.setViewport(0, 999);
    EXPECT_EQ(viewport(), (std::vector<GLint>{0, 96, 1024, 576}));
}

}  // namespace
