// The live clock's seek and pause through our audio library on its null sink
// (no device): the music goes to the row, the stream is silent before its
// start point and plays from the matching offset after it, both pause and
// resume together, and the clock follows the seek, past the music's end and
// back again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "production/player.h"
#include "production/production.h"
#include "tests/support/track_data.h"

namespace {

double secondsOf(uint32_t channel) {
    return audioApi.BASS_ChannelBytes2Seconds(channel, audioApi.BASS_ChannelGetPosition(channel, BASS_POS_BYTE));
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class LiveSeek : public ::testing::Test {
protected:
    void SetUp() override {
        setAudioLibraryPath(BASS_LIBRARY_PATH);
        ASSERT_TRUE(bindAudioApi());
        // The library stays initialised for the process; a second test finds
        // it so.
        audioApi.BASS_Init(0, 44100, 0, nullptr, nullptr);
        musicHandle = audioApi.BASS_MusicLoad(1, embeddedModule.data, 0, embeddedLength(embeddedModule), 0x20000, 0);
        streamHandle = audioApi.BASS_StreamCreateFile(0, STREAM_FILE, 0, 0, 0);
        ASSERT_NE(musicHandle, 0u);
        ASSERT_NE(streamHandle, 0u);
        registerExeresTable(exeresTable);
        requestShowTracks(production);
        audioApi.BASS_Start();
        audioApi.BASS_ChannelPlay(musicHandle, 0);
        clock = liveClock(production);
    }
    void TearDown() override {
        if (audioApiBound()) {
            pauseAudio(false);
            audioApi.BASS_ChannelPause(musicHandle);
            audioApi.BASS_ChannelPause(streamHandle);
        }
        releaseTrackSet(production.trackSet);
        registerExeresTable(nullptr);
        resetAudioBinding();
        setAudioLibraryPath(nullptr);
    }
    Production production;
    ShowClock clock{};
};

TEST_F(LiveSeek, TheStreamPlaysFromTheMatchingOffsetAfterItsStartAndIsSilentBefore) {
    struct SeekCase {
        double row;
        bool streamPlays;
    };
    for (const SeekCase& c : {SeekCase{1000.0, true}, SeekCase{500.0, false}, SeekCase{2400.0, true},
                              SeekCase{919.0, false}, SeekCase{920.0, true}}) {
        SCOPED_TRACE(c.row);
        clock.seek(clock.user, c.row);
        pause(120);
        const double elapsed = 0.12;
        EXPECT_NEAR(secondsOf(musicHandle), c.row / rowsPerSecond + elapsed, 0.08);
        EXPECT_NEAR(clock.row(clock.user), c.row + elapsed * rowsPerSecond, 0.08 * rowsPerSecond);
        if (c.streamPlays) {
            EXPECT_EQ(audioApi.BASS_ChannelIsActive(streamHandle), BASS_ACTIVE_PLAYING);
            EXPECT_NEAR(secondsOf(streamHandle), (c.row - 920.0) / rowsPerSecond + elapsed, 0.08);
        } else {
            EXPECT_NE(audioApi.BASS_ChannelIsActive(streamHandle), BASS_ACTIVE_PLAYING);
            EXPECT_EQ(secondsOf(streamHandle), 0.0);
        }
    }
}

TEST_F(LiveSeek, PauseHoldsMusicStreamAndClockTogetherAndResumeGoesOnFromThere) {
    clock.seek(clock.user, 1200.0);
    pause(50);
    clock.setPaused(clock.user, true);
    EXPECT_TRUE(clock.paused(clock.user));
    const double held = clock.row(clock.user);
    const double streamHeld = secondsOf(streamHandle);
    pause(150);
    EXPECT_EQ(clock.row(clock.user), held);
    EXPECT_EQ(secondsOf(streamHandle), streamHeld);
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(musicHandle), BASS_ACTIVE_PAUSED);
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(streamHandle), BASS_ACTIVE_PAUSED);

    // A frame in the stream's start window while paused does not start it.
    startStream();
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(streamHandle), BASS_ACTIVE_PAUSED);

    // A seek while paused moves the picture's row and stays paused.
    clock.seek(clock.user, 1500.0);
    EXPECT_NEAR(clock.row(clock.user), 1500.0, 0.01);
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(streamHandle), BASS_ACTIVE_PAUSED);

    clock.setPaused(clock.user, false);
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(musicHandle), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(streamHandle), BASS_ACTIVE_PLAYING);
    double last = clock.row(clock.user);
    for (int i = 0; i < 20; ++i) {
        pause(10);
        const double now = clock.row(clock.user);
        EXPECT_GE(now, last) << "the clock never runs backwards";
        last = now;
    }
    EXPECT_NEAR(last, 1500.0 + 0.2 * rowsPerSecond, 0.08 * rowsPerSecond);
    EXPECT_NEAR(secondsOf(streamHandle), (1500.0 - 920.0) / rowsPerSecond + 0.2, 0.08);
}

TEST_F(LiveSeek, TheClockFollowsASeekPastTheMusicsEndAndBack) {
    clock.seek(clock.user, 1e6);
    pause(100);
    EXPECT_NEAR(clock.row(clock.user), 1e6 + 0.1 * rowsPerSecond, 0.08 * rowsPerSecond);
    EXPECT_NE(audioApi.BASS_ChannelIsActive(musicHandle), BASS_ACTIVE_PLAYING) << "no music beyond its end";
    clock.seek(clock.user, 300.0);
    pause(100);
    EXPECT_NEAR(clock.row(clock.user), 300.0 + 0.1 * rowsPerSecond, 0.08 * rowsPerSecond);
    EXPECT_EQ(audioApi.BASS_ChannelIsActive(musicHandle), BASS_ACTIVE_PLAYING);
}

}  // namespace
