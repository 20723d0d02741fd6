// Frames of the real timeline drawn with the test texture set: at chosen rows
// each layer shows its texture where the show's tracks put it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

#include "assets/embedded.h"
#include "production/layers.h"
#include "production/production.h"
#include "tests/production/show_harness.h"
#include "tests/production/test_texture_show.h"

namespace {

class TimelineFrames : public TestTextureShow {
protected:
    void SetUp() override {
        TestTextureShow::SetUp();
        if (!HasFatalFailure()) useTracks(exeresTable);
    }
    float at(ShowTrack track, double row) { return trackValue(production, track, row); }
};

TEST_F(TimelineFrames, ClosingAtRow2000ShowsCaption32ScaledLeftCardAndBodiesInStep) {
    const double row = 2000.0;
    ASSERT_EQ(at(Scene, row), 2.0f);
    ASSERT_EQ(at(Bd, row), 4.0f);
    ASSERT_EQ(at(X, row), 0.7f);

    drawFrameAt(row);
    Frame frame = readFrame();
    // The closing caption: bd 4 gives texture 32, at depth 3.5, scaled by x.
    const double cx = at(Bdx, row) * double(0.1f);
    const double cy = at(Bdy, row) * double(0.1f);
    EXPECT_EQ(frame.idAtEye(cx, cy, -3.5), 32);
    EXPECT_EQ(frame.idAtEye(cx - 0.65, cy + 0.65, -3.5), 32);
    EXPECT_NE(frame.idAtEye(cx - 0.75, cy, -3.5), 32);
    EXPECT_NE(frame.idAtEye(cx, cy + 0.75, -3.5), 32);
    // The left card at the left, drawn last.
    const double left = at(Left, row);
    EXPECT_EQ(frame.idAtEye(-2.0, left, -5.0), 11);
    EXPECT_LT(projectEye(-2.0, left, -5.0).x, width / 3);

    // Without the front card, the caption and the left card in the way, the
    // six table-driven bodies all show texture 7 (cam.z holds 102).
    makeTransparent(9);
    makeTransparent(11);
    makeTransparent(32);
    drawFrameAt(row);
    frame = readFrame();
    const double camX = at(CamX, row);
    const double camY = at(CamY, row);
    const double swayA = 0.1 * std::sin(0.1 * row);
    const double swayB = 0.11 * std::sin(0.08 * row);
    // Points of each body that no later figure covers, in the row's units.
    // Figure 6's right part: figure 7 (cam.rx -3.9) covers the rest.
    ASSERT_EQ(at(CamRx, row), -3.9f);
    const double sampleX[6] = {0.0, -0.9 + swayA, -1.7 + swayB, 0.8 + swayB, 2.2 + swayB, -2.5 + swayB};
    const double sampleY[6] = {0.0, 0.0, 0.2, 0.15, -0.15, -0.1};
    for (int figure = 0; figure < 6; ++figure) {
        SCOPED_TRACE(figure + 1);
        EXPECT_EQ(frame.idAtEye(camX + 0.2 * sampleX[figure], camY + 0.2 * (sampleY[figure] - 0.25), -1.5), 7);
    }
}

TEST_F(TimelineFrames, ClosingBodiesOutOfStepEarlyInTheScene) {
    // Row 1200: cam.z 4, so bodies 7, 7, 5, 6, 7, 8; the row stands in view.
    const double row = 1200.0;
    ASSERT_EQ(at(CamZ, row), 4.0f);
    makeTransparent(9);
    for (int caption = 29; caption <= 38; ++caption) makeTransparent(caption);
    makeTransparent(11);
    drawFrameAt(row);
    const Frame frame = readFrame();
    const double camX = at(CamX, row);
    const double camY = at(CamY, row);
    const double swayA = 0.1 * std::sin(0.1 * row);
    const double swayB = 0.11 * std::sin(0.08 * row);
    const double sampleX[6] = {0.0, -0.9 + swayA, -1.7 + swayB, 0.8 + swayB, 2.2 + swayB, -3.1 + swayB};
    const double sampleY[6] = {0.0, 0.0, 0.2, 0.15, -0.15, -0.1};
    const int bodies[6] = {7, 7, 5, 6, 7, 8};
    for (int figure = 0; figure < 6; ++figure) {
        SCOPED_TRACE(figure + 1);
        EXPECT_EQ(frame.idAtEye(camX + 0.2 * sampleX[figure], camY + 0.2 * (sampleY[figure] - 0.25), -1.5),
                  bodies[figure]);
    }
}

TEST_F(TimelineFrames, OpeningShowsMeshCardsAndCaptionWhereTheTracksPutThem) {
    const double row = 650.0;
    ASSERT_EQ(at(Scene, row), 0.0f);
    drawFrameAt(row);
    const Frame frame = readFrame();

    const float bd = at(Bd, row);
    ASSERT_GT(bd, 0.0f);
    EXPECT_EQ(frame.idAtEye(at(Bdx, row) * double(0.1f), at(Bdy, row) * double(0.1f), -5.5), roundToIndex(bd + 19.0));

    const float rz = at(CamRz, row);
    EXPECT_EQ(frame.idAtEye(at(CamRx, row) * 0.1, at(CamRy, row) * 0.1, -1.5), 4);
    EXPECT_EQ(frame.idAtEye(at(CamRx, row) * 0.1 - 0.5 * rz, at(CamRy, row) * 0.1 + 0.5 * rz, -1.5), 4);

    EXPECT_EQ(frame.idAtEye(at(LogoX, row) * 0.1, at(LogoY, row) * 0.1, -1.5), 1);

    // The lit mesh: shades of texture 39's pure green around (0, fade, -3.5).
    const Pixel centre = projectEye(0.0, at(Fade, row), -3.5);
    int green = 0;
    for (int y = centre.y - 150; y <= centre.y + 150; ++y) {
        for (int x = centre.x - 150; x <= centre.x + 150; ++x) {
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const uint8_t* p = frame.at(x, y);
            if (p[0] == 0 && p[2] == 0 && p[1] > 0) ++green;
        }
    }
    EXPECT_GT(green, 2000);
}

TEST_F(TimelineFrames, LogoCardTurnsItsBackBeforeSlidingOut) {
    // z reaches 180 at row 832: the card shows its back, mirrored.
    const double row = 832.0;
    ASSERT_EQ(at(Z, row), 180.0f);
    drawFrameAt(row);
    const Frame frame = readFrame();
    const double x = at(LogoX, row) * 0.1;
    const double y = at(LogoY, row) * 0.1;
    const double s = at(LogoS, row);
    EXPECT_EQ(frame.idAtEye(x - 0.75 * s, y - 0.75 * s, -1.5), markerId);
    EXPECT_EQ(frame.idAtEye(x - 0.75 * s, y + 0.75 * s, -1.5), 1);
}

TEST_F(TimelineFrames, TheEndIsACleanFrameAndEndsTheShowOnce) {
    for (double row : {3100.0, 3167.9}) {
        drawFrameAt(row);
        EXPECT_EQ(showEndCount(), 0);
    }
    drawFrameAt(3168.0);
    EXPECT_TRUE(readFrame().black());
    EXPECT_EQ(showEndCount(), 1);
    // The last frame is presented before the show ends: three frames in all.
    EXPECT_EQ(presentCount(), 3);
    EXPECT_EQ(presentsBeforeEnd(), 3);
}

}  // namespace

namespace {

TEST(LetterboxedFrames, On1024x768TheClosingFillsA16By9BandBetweenBlackBars) {
    std::string why;
    ASSERT_TRUE(openShow(1024, 768, &why)) << why;
    uploadTestTextures();
    useTracks(exeresTable);
    drawFrameAt(2000.0);
    const Frame frame = readFrame();
    closeShow();
    registerExeresTable(nullptr);
    // The band is 1024 x 576 from row 96; the closing's backdrop fills it.
    for (int y = 0; y < 768; ++y) {
        const bool inBand = y >= 96 && y < 96 + 576;
        int black = 0;
        for (int x = 0; x < 1024; ++x) black += frame.idAt(x, y) == 0;
        if (inBand) {
            EXPECT_EQ(black, 0) << "row " << y;
        } else {
            EXPECT_EQ(black, 1024) << "row " << y;
        }
    }
}

}  // namespace
