// The player: a frame after a seek equals the frame of continuous play at the
// same row; pause, seek keys and the end of the show on a stepped clock; the
// timeline facts a seek sets the sound from.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "production/player.h"
#include "production/player_testing.h"
#include "production/production.h"
#include "sync/sync.h"
#include "tests/support/track_data.h"
#include "tests/production/show_harness.h"

namespace {

constexpr int width = 480;
constexpr int height = 270;

void startRealShow() {
    std::string why;
    ASSERT_TRUE(openShow(width, height, &why)) << why;
    // Set after openShow, which replaces the whole Show and would drop an earlier setting, and
    // before startUp, so that no audio library is found and the show plays silently.
    harnessShow().audio.settings.libraryPath = "/nonexistent/libbass.so";
    registerExeresTable(exeresTable);
    startUp(harnessShow());
}

void stopRealShow() {
    closeShow();
    registerExeresTable(nullptr);
}

// Rows in both scenes and at the turns between them, all on the continuous
// run's grid of 4 rows.
const std::vector<int> comparedRows = {100, 456, 856, 872, 1000, 1384, 2000, 2472, 2800, 3136};

TEST(SeekEqualsContinuousPlay, FramesDrawnAfterADirectSeekEqualThoseOfPlayFromTheStart) {
    std::map<int, RgbImage> continuous;
    startRealShow();
    // The bound is the last entry, so comparedRows has to stay in ascending order. The loop draws
    // 785 frames, rows 0 to 3136, and reads back just the listed ones.
    for (int row = 0; row <= comparedRows.back(); row += 4) {
        drawFrameAt(row);
        bool compared = false;
        for (int r : comparedRows) compared = compared || r == row;
        if (!compared) continue;
        const Frame frame = readFrame();
        continuous[row] = RgbImage{frame.width, frame.height, frame.rgb};
    }
    stopRealShow();

    // A fresh show seeks straight to each row, in an order that jumps back
    // and forth: nothing of an earlier frame may show.
    startRealShow();
    // These are the rows of comparedRows in another order. A row missing there would make
    // continuous[row] insert an empty image and compare against that.
    for (int row : {2000, 100, 3136, 872, 1000, 856, 2800, 456, 2472, 1384}) {
        SCOPED_TRACE(row);
        drawFrameAt(row);
        const Frame frame = readFrame();
        const std::string stem = std::string(::testing::TempDir()) + "seek_row_" + std::to_string(row);
        EXPECT_EQ(compareImages(RgbImage{frame.width, frame.height, frame.rgb}, continuous[row], 0, 0.0, stem), "");
    }
    stopRealShow();
}

TEST(TimelineFacts, TheEmbeddedTimelineStartsTheStreamAtRow920AndFadesTheMusicInScene1) {
    registerExeresTable(exeresTable);
    // No context is opened here: the facts come from the tracks alone. The production is the
    // test's own, so its track set is released below by hand and not by closeShow.
    Production production;
    requestShowTracks(production);
    EXPECT_EQ(streamStartRow(production), 920.0);
    EXPECT_EQ(musicVolumeAt(production, 0.0), 1.0f);
    EXPECT_EQ(musicVolumeAt(production, 847.0), 1.0f);
    // Row 855 lies inside the fade, where the volume is the Z track's own value. The two bounds
    // that follow make sure that it is neither end of the fade.
    EXPECT_EQ(musicVolumeAt(production, 855.0), trackValue(production, Z, 855.0));
    EXPECT_GT(musicVolumeAt(production, 855.0), 0.0f);
    EXPECT_LT(musicVolumeAt(production, 855.0), 1.0f);
    EXPECT_EQ(musicVolumeAt(production, 870.0), 0.0f);
    EXPECT_EQ(musicVolumeAt(production, 3000.0), 0.0f);
    EXPECT_EQ(musicVolumeAt(production, 1e12), 0.0f);
    releaseTrackSet(production.trackSet);
    registerExeresTable(nullptr);
}

TEST(TimelineFacts, AnEmptyTimelineHasNoStreamStartAndFullVolume) {
    const Production production;
    // A negative row stands for a timeline without a stream start.
    EXPECT_LT(streamStartRow(production), 0.0);
    EXPECT_EQ(musicVolumeAt(production, 500.0), 1.0f);
    EXPECT_FALSE(blendingCarriedAt(production, 0.0));
}

class SteppedPlay : public ::testing::Test {
protected:
    // The harness's show, fresh at every openShow.
    Production& production = harnessShow().production;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(openShow(160, 90, &why)) << why;
        // Scene 0 until row 100, then the end.
        table = std::make_unique<TrackTable>(std::vector<TestTrack>{{"scene", {{0, 0.0f, 0}, {100, 777.0f, 0}}}});
        // The registered entries point into the table's own memory, so the table is a member and
        // outlives each frame the test draws.
        useTracks(table->entries());
        production.clock = steppedClock(&clock);
    }
    void TearDown() override {
        production.setup.atEnd = ShowEnd::Exit;
        closeShow();
        registerExeresTable(nullptr);
    }
    SteppedClock clock;
    std::unique_ptr<TrackTable> table;
};

TEST_F(SteppedPlay, KeysPauseAndSeek) {
    clock.row = 40.0;
    playerKey(production, PlayerKey::Pause, false);
    EXPECT_TRUE(clock.paused);
    // A paused clock ignores steps, so the row stays at 40 until the seek moves it.
    stepClock(&clock, 3.0);
    EXPECT_EQ(clock.row, 40.0);
    playerKey(production, PlayerKey::Forward, false);
    EXPECT_DOUBLE_EQ(clock.row, 40.0 + seekSeconds * rowsPerSecond);
    EXPECT_TRUE(clock.paused) << "a seek keeps the pause";
    // With the last argument true, Back moves by 16 rows instead of by seekSeconds *
    // rowsPerSecond.
    playerKey(production, PlayerKey::Back, true);
    EXPECT_DOUBLE_EQ(clock.row, 40.0 + seekSeconds * rowsPerSecond - 16.0);
    playerKey(production, PlayerKey::Pause, false);
    EXPECT_FALSE(clock.paused);
    stepClock(&clock, 3.0);
    EXPECT_DOUBLE_EQ(clock.row, 40.0 + seekSeconds * rowsPerSecond - 13.0);
    clock.row = 10.0;
    playerKey(production, PlayerKey::Back, false);
    EXPECT_EQ(clock.row, 0.0) << "seeking back stops at the start";
}

TEST_F(SteppedPlay, APausedShowDrawsTheSameFrameAgain) {
    clock.row = 37.0;
    drawFrame(harnessShow());
    const Frame first = readFrame();
    // The three steps leave the paused clock at row 37, so the later frames are drawn afresh from
    // the same row and have to match byte for byte.
    clock.paused = true;
    for (int i = 0; i < 3; ++i) {
        stepClock(&clock, 1.0);
        drawFrame(harnessShow());
    }
    const Frame later = readFrame();
    EXPECT_EQ(first.rgb, later.rgb);
}

TEST_F(SteppedPlay, TheEndExitsLoopsOrHolds) {
    struct EndCase {
        ShowEnd atEnd;
        int ends;
        double row;
        bool paused;
    };
    // Each case draws at 99.5, just before the end at row 100, then steps to 100.5 and draws
    // again. Exit asks once to end and leaves the row, Loop goes back to row 0, and Hold pauses at
    // 100.5 without asking to end.
    for (const EndCase& c : {EndCase{ShowEnd::Exit, 1, 100.5, false}, EndCase{ShowEnd::Loop, 0, 0.0, false},
                             EndCase{ShowEnd::Hold, 0, 100.5, true}}) {
        SCOPED_TRACE(int(c.atEnd));
        production.setup.atEnd = c.atEnd;
        // Assigned in place: SetUp built the production's clock on this object's address, so every
        // case can restart it without connecting it again.
        clock = SteppedClock{99.5, false};
        // The counters run on through the three cases, as the show is opened once for all of them,
        // so each case compares differences.
        const int endsBefore = showEndCount();
        const int presentsBefore = presentCount();
        drawFrame(harnessShow());
        EXPECT_EQ(showEndCount(), endsBefore);
        stepClock(&clock, 1.0);
        drawFrame(harnessShow());
        EXPECT_EQ(showEndCount() - endsBefore, c.ends);
        EXPECT_EQ(presentCount() - presentsBefore, 2) << "the last frame is presented first";
        EXPECT_EQ(clock.row, c.row);
        EXPECT_EQ(clock.paused, c.paused);
    }
}

}  // namespace
