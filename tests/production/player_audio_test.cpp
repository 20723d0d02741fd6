// The live clock's seek and pause through our audio library on its null sink
// (no device): the music goes to the row, the stream is silent before its
// start point and plays from the matching offset after it, both pause and
// resume together, and the clock follows the seek, past the music's end and
// back again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "audio/audio_testing.h"
#include "production/player.h"
#include "production/production.h"
#include "tests/support/track_data.h"

namespace {

struct SeekCase {
    double row;
    bool streamPlays;
};

double secondsOf(const Audio& audio, uint32_t channel) {
    return audio.api.BASS_ChannelBytes2Seconds(channel, audio.api.BASS_ChannelGetPosition(channel, BASS_POS_BYTE));
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Seconds on the monotonic clock. What was heard is compared with the time
// that went by, as measured: on a loaded machine a pause lasts longer than
// asked.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class LiveSeek : public ::testing::Test {
protected:
    void SetUp() override {
        audio.settings.libraryPath = BASS_LIBRARY_PATH;
        ASSERT_TRUE(bindAudioApi(audio));
        // The library stays initialised for the process; a second test finds
        // it so.
        audio.api.BASS_Init(0, 44100, 0, nullptr, nullptr);
        audio.musicHandle =
            audio.api.BASS_MusicLoad(1, embeddedModule.data, 0, embeddedLength(embeddedModule), 0x20000, 0);
        audio.streamHandle = audio.api.BASS_StreamCreateFile(0, STREAM_FILE, 0, 0, 0);
        ASSERT_NE(audio.musicHandle, 0u);
        ASSERT_NE(audio.streamHandle, 0u);
        registerExeresTable(exeresTable);
        requestShowTracks(production);
        audio.api.BASS_Start();
        audio.api.BASS_ChannelPlay(audio.musicHandle, 0);
        clock = liveClock(show);
    }
    void TearDown() override {
        if (audioApiBound(audio)) {
            pauseAudio(audio, false);
            audio.api.BASS_ChannelPause(audio.musicHandle);
            audio.api.BASS_ChannelPause(audio.streamHandle);
        }
        releaseTrackSet(production.trackSet);
        registerExeresTable(nullptr);
    }
    // A fresh context of this test's own.
    Show show{};
    Production& production = show.production;
    Audio& audio = show.audio;
    ShowClock clock{};
};

TEST_F(LiveSeek, TheStreamPlaysFromTheMatchingOffsetAfterItsStartAndIsSilentBefore) {
    for (const SeekCase& c : {SeekCase{1000.0, true}, SeekCase{500.0, false}, SeekCase{2400.0, true},
                              SeekCase{919.0, false}, SeekCase{920.0, true}}) {
        SCOPED_TRACE(c.row);
        const double seekAt = now();
        clock.seek(clock.user, c.row);
        pause(120);
        EXPECT_NEAR(secondsOf(audio, audio.musicHandle), c.row / rowsPerSecond + (now() - seekAt), 0.08);
        EXPECT_NEAR(clock.row(clock.user), c.row + (now() - seekAt) * rowsPerSecond, 0.08 * rowsPerSecond);
        if (c.streamPlays) {
            EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PLAYING);
            EXPECT_NEAR(secondsOf(audio, audio.streamHandle), (c.row - 920.0) / rowsPerSecond + (now() - seekAt),
                        0.08);
        } else {
            EXPECT_NE(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PLAYING);
            EXPECT_EQ(secondsOf(audio, audio.streamHandle), 0.0);
        }
    }
}

// The stream handed over while the show plays (the web page fetches it after
// the start): past its start point it plays from where the show is, as after
// a seek; before it, it waits for the frame routine. It is taken once.
TEST_F(LiveSeek, AStreamThatArrivesLatePlaysFromTheShowsOffset) {
    const uint32_t loaded = audio.streamHandle;
    production.clock = clock;
    // It is looked for in the working folder, as the page's file system has it.
    const std::string stream = STREAM_FILE;
    char* before = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(stream.substr(0, stream.find_last_of('/')).c_str()), 0);
    for (const SeekCase& c : {SeekCase{1000.0, true}, SeekCase{500.0, false}}) {
        SCOPED_TRACE(c.row);
        audio.streamHandle = 0;
        clock.seek(clock.user, c.row);
        pause(120);
        ASSERT_TRUE(streamArrived(show));
        EXPECT_FALSE(streamArrived(show));
        pause(120);
        const double elapsed = 0.24;
        EXPECT_NEAR(secondsOf(audio, audio.musicHandle), c.row / rowsPerSecond + elapsed, 0.1);
        if (c.streamPlays) {
            EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PLAYING);
            // Its offset is the music's: the same row after its start.
            EXPECT_NEAR(secondsOf(audio, audio.streamHandle),
                        secondsOf(audio, audio.musicHandle) - 920.0 / rowsPerSecond, 0.05);
        } else {
            EXPECT_NE(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PLAYING);
            EXPECT_EQ(secondsOf(audio, audio.streamHandle), 0.0);
        }
        audio.api.BASS_ChannelPause(audio.streamHandle);
    }
    ASSERT_EQ(chdir(before), 0);
    std::free(before);
    audio.streamHandle = loaded;
}

TEST_F(LiveSeek, PauseHoldsMusicStreamAndClockTogetherAndResumeGoesOnFromThere) {
    clock.seek(clock.user, 1200.0);
    pause(50);
    clock.setPaused(clock.user, true);
    EXPECT_TRUE(clock.paused(clock.user));
    const double held = clock.row(clock.user);
    const double streamHeld = secondsOf(audio, audio.streamHandle);
    pause(150);
    EXPECT_EQ(clock.row(clock.user), held);
    EXPECT_EQ(secondsOf(audio, audio.streamHandle), streamHeld);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.musicHandle), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PAUSED);

    // A frame in the stream's start window while paused does not start it.
    startStream(audio);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PAUSED);

    // A seek while paused moves the picture's row and stays paused.
    clock.seek(clock.user, 1500.0);
    EXPECT_NEAR(clock.row(clock.user), 1500.0, 0.01);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PAUSED);

    const double resumedAt = now();
    clock.setPaused(clock.user, false);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.musicHandle), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PLAYING);
    double last = clock.row(clock.user);
    for (int i = 0; i < 20; ++i) {
        pause(10);
        const double now = clock.row(clock.user);
        EXPECT_GE(now, last) << "the clock never runs backwards";
        last = now;
    }
    const double played = now() - resumedAt;
    EXPECT_NEAR(last, 1500.0 + played * rowsPerSecond, 0.08 * rowsPerSecond);
    EXPECT_NEAR(secondsOf(audio, audio.streamHandle), (1500.0 - 920.0) / rowsPerSecond + (now() - resumedAt), 0.08);
}

TEST_F(LiveSeek, TheClockFollowsASeekPastTheMusicsEndAndBack) {
    double seekAt = now();
    clock.seek(clock.user, 1e6);
    pause(100);
    EXPECT_NEAR(clock.row(clock.user), 1e6 + (now() - seekAt) * rowsPerSecond, 0.08 * rowsPerSecond);
    EXPECT_NE(audio.api.BASS_ChannelIsActive(audio.musicHandle), BASS_ACTIVE_PLAYING) << "no music beyond its end";
    seekAt = now();
    clock.seek(clock.user, 300.0);
    pause(100);
    EXPECT_NEAR(clock.row(clock.user), 300.0 + (now() - seekAt) * rowsPerSecond, 0.08 * rowsPerSecond);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.musicHandle), BASS_ACTIVE_PLAYING);
}

}  // namespace
