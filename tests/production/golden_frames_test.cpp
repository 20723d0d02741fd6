// Golden frames: the real content at rows across the show, drawn at 1280x720
// offscreen after the real start-up sequence, against committed PNGs.
//
// To regenerate the references after an intended change of the picture, run
// this test with DEMO_UPDATE_GOLDEN=1 in the environment; it then writes
// tests/production/golden/row_NNNN.png instead of comparing. The contact
// sheet docs/frames.png is made from them by tests/production/contact_sheet.sh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "production/production.h"
#include "tests/production/golden_rows.h"
#include "tests/production/show_harness.h"

namespace {

constexpr int width = 1280;
constexpr int height = 720;

std::string goldenPath(int row) {
    char name[32];
    std::snprintf(name, sizeof name, "/row_%04d.png", row);
    return std::string(PRODUCTION_GOLDEN_DIR) + name;
}

class GoldenFrames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(openShow(width, height, &why)) << why;
        harnessShow().audio.settings.libraryPath = "/nonexistent/libbass.so";
        registerExeresTable(exeresTable);
        startUp(harnessShow());
    }
    void TearDown() override {
        closeShow();
        registerExeresTable(nullptr);
    }
};

TEST_F(GoldenFrames, RealContentMatchesTheReferencesAcrossTheShow) {
    const bool update = std::getenv("DEMO_UPDATE_GOLDEN") != nullptr;
    for (const GoldenRow& golden : goldenRows) {
        SCOPED_TRACE(testing::Message() << "row " << golden.row << " (" << golden.what << ")");
        drawFrameAt(golden.row);
        const Frame frame = readFrame();
        const RgbImage actual{frame.width, frame.height, frame.rgb};
        const std::string path = goldenPath(golden.row);
        if (update) {
            EXPECT_TRUE(writePngRgb(path, actual)) << path;
            continue;
        }
        RgbImage expected;
        ASSERT_TRUE(readPngRgb(path, &expected)) << "no reference " << path << " (DEMO_UPDATE_GOLDEN=1 writes it)";
        char stem[32];
        std::snprintf(stem, sizeof stem, "golden_row_%04d", golden.row);
        // Small tolerance: rasterisation may differ by one step on a few
        // edge pixels between Mesa builds.
        EXPECT_EQ(compareImages(actual, expected, 8, 0.002, stem), "")
            << "if the content or the picture changed on purpose, DEMO_UPDATE_GOLDEN=1 rewrites the references";
    }
}

}  // namespace
