// The fill savings change no pixel: the real content over the whole show,
// every few frames of 60 Hz play, drawn with the savings off and on at two
// window sizes (16:9, and an odd size whose picture is a band), must read
// back byte for byte the same, alpha included.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "tests/production/show_harness.h"

namespace {

// Frames of 60 Hz play between those compared; the sizes start at
// different frames so that together they see more of the show.
constexpr int frameStep = 19;

std::vector<uint8_t> readRgba(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

struct Size {
    int width, height, firstFrame;
};

class FillSavings : public ::testing::TestWithParam<Size> {
protected:
    // The harness's show, fresh at every openShow.
    Production& production = harnessShow().production;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(openShow(GetParam().width, GetParam().height, &why)) << why;
        harnessShow().audio.settings.libraryPath = "/nonexistent/libbass.so";
        registerExeresTable(exeresTable);
        startUp(harnessShow());
    }
    void TearDown() override {
        production.setup.noFillSavings = false;
        closeShow();
        registerExeresTable(nullptr);
    }
};

TEST_P(FillSavings, EveryPixelAsWithoutThemOverTheWholeShow) {
    const Size size = GetParam();
    const int lastFrame = int(3168.0 / rowsPerSecond * 60.0);
    int compared = 0;
    for (int frame = size.firstFrame; frame <= lastFrame; frame += frameStep) {
        const double row = double(frame) / 60.0 * rowsPerSecond;
        production.setup.noFillSavings = true;
        drawFrameAt(row);
        const std::vector<uint8_t> without = readRgba(size.width, size.height);
        production.setup.noFillSavings = false;
        drawFrameAt(row);
        const std::vector<uint8_t> with = readRgba(size.width, size.height);
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < with.size(); i += 4) {
            if (with[i] == without[i] && with[i + 1] == without[i + 1] && with[i + 2] == without[i + 2] &&
                with[i + 3] == without[i + 3])
                continue;
            if (differing++ == 0) first = i / 4;
        }
        EXPECT_EQ(differing, 0u) << "row " << row << " (frame " << frame << "): first at x "
                                 << first % size_t(size.width) << ", y " << first / size_t(size.width)
                                 << " from the bottom";
        ++compared;
    }
    EXPECT_GT(compared, 300);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FillSavings, ::testing::Values(Size{1280, 720, 0}, Size{853, 611, 6}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
