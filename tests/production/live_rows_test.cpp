// Landing on a row through the live clock, with our real audio library on
// its null sink: a seek, a beat seek and the start of play (--start) each
// draw exactly the frame that continuous play draws at that row, and the
// clock reads that very row while paused and, on resume, nothing below it.
// Step keys stand on the rows a maker lands on, so a clock a hair below the
// row would show the key before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "audio/audio_testing.h"
#include "production/production.h"
#include "tests/production/show_harness.h"

namespace {

struct LandingRow {
    double row;
    const char* what;
};

constexpr LandingRow landingRows[] = {
    {450.0, "between keys: mesh turning"},
    {848.0, "scene 0 to 1, the music's fade"},
    {864.0, "scene 1 to 2, the closing"},
    {920.0, "the stream's start"},
    {976.0, "caption 1 and its offset stepping in"},
    {1000.0, "body pose step"},
    {1350.0, "between keys: figure 7 closing in"},
    {2000.0, "body pose step, caption 4"},
    {2016.0, "caption stepping off"},
    {2470.5, "between keys and rows"},
    {3168.0, "the last row"},
};

std::string differences(const Frame& a, const Frame& b) {
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    size_t differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) ++differing;
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ";
}

class LiveRows : public ::testing::Test {
protected:
    // The harness's show, fresh at every openShow.
    Production& production = harnessShow().production;
    Audio& audio = harnessShow().audio;
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(openShow(1280, 720, &why)) << why;
        // The stream is found in the working folder.
        ASSERT_EQ(chdir(STREAM_FOLDER), 0);
        audio.settings.libraryPath = BASS_LIBRARY_PATH;
        registerExeresTable(exeresTable);
        production.setup.soundOutput = SoundOutput::NullSink;  // real time, no device
        startUp(harnessShow());
        ASSERT_TRUE(audioApiBound(audio));
        ASSERT_NE(audio.musicHandle, 0u);
        ASSERT_NE(audio.streamHandle, 0u);
        // Continuous play's frames, drawn in the order play reaches them.
        for (const LandingRow& landing : landingRows) {
            drawFrameAt(landing.row);
            continuous[landing.row] = readFrame();
        }
        production.clock = liveClock(harnessShow());
    }
    void TearDown() override {
        if (audioApiBound(audio)) {
            pauseAudio(audio, false);
            audio.api.BASS_ChannelPause(audio.musicHandle);
            audio.api.BASS_ChannelPause(audio.streamHandle);
        }
        closeShow();
        registerExeresTable(nullptr);
        production.setup.soundOutput = SoundOutput::DefaultDevice;
    }

    // Draws the frame the clock gives now and compares it with continuous
    // play's at `row`; the clock must read the row itself.
    void expectLandedOn(double row) {
        ShowClock& clock = production.clock;
        EXPECT_EQ(clock.row(clock.user), row);
        drawFrame(harnessShow());
        EXPECT_EQ(differences(readFrame(), continuous[row]), "");
        EXPECT_EQ(clock.row(clock.user), row) << "while paused the row holds";
    }
    // Resumes and pauses again: the clock never reads below the landing.
    void expectResumeFrom(double row) {
        ShowClock& clock = production.clock;
        clock.setPaused(clock.user, false);
        EXPECT_GE(clock.row(clock.user), row);
        clock.setPaused(clock.user, true);
        EXPECT_GE(clock.row(clock.user), row);
    }

    std::map<double, Frame> continuous;
};

TEST_F(LiveRows, EveryLandingDrawsContinuousPlaysFrameOfThatRow) {
    ShowClock& clock = production.clock;
    for (const LandingRow& landing : landingRows) {
        SCOPED_TRACE(testing::Message() << "row " << landing.row << " (" << landing.what << ")");
        {
            SCOPED_TRACE("a seek while paused (Left, Right, the editor's cursor)");
            clock.setPaused(clock.user, true);
            clock.seek(clock.user, landing.row);
            expectLandedOn(landing.row);
            expectResumeFrom(landing.row);
        }
        {
            SCOPED_TRACE("a beat seek forward while paused (Shift+Right)");
            clock.seek(clock.user, landing.row - seekBeatRows);
            playerKey(production, PlayerKey::Forward, true);
            expectLandedOn(landing.row);
        }
        {
            SCOPED_TRACE("the start of play (--start=row:N --paused), from the music playing at row 0");
            clock.seek(clock.user, 0.0);
            clock.setPaused(clock.user, false);
            landAtStart(production, landing.row, true);
            EXPECT_TRUE(clock.paused(clock.user));
            expectLandedOn(landing.row);
            expectResumeFrom(landing.row);
        }
    }
}

TEST_F(LiveRows, AStartPastTheShowsEndGoesToItsEnd) {
    for (double past : {3168.5, 5000.0, 2147483648.0, 1e300}) {
        SCOPED_TRACE(past);
        landAtStart(production, past, true);
        expectLandedOn(3168.0);
    }
}

}  // namespace
