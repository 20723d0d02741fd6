// The binding and the music clock.
#include "audio/audio.h"
#include "audio/audio_testing.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/audiolib/audio_fixtures.h"

namespace {

// Read from the monotonic clock, so a change to the system's date cannot stretch or shrink the
// intervals the tests compare with.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Rows a busy machine may lag or lead by (0.1 s).
constexpr double rowTolerance = 0.1 * rowsPerSecond;

// Compares the whole table byte for byte with a value-initialised one, so a single entry left
// filled after a failed bind is enough to make this false.
bool tableIsEmpty(const Audio& audio) {
    const AudioApi empty{};
    return std::memcmp(&audio.api, &empty, sizeof empty) == 0;
}

// Each test binds a fresh record of its own.
class AudioBindingTest : public testing::Test {
protected:
    Audio audio;
};

// The fake library: the test sets its position (bytes of 16-bit stereo at
// 44100 Hz) and play state.
class FakeClockTest : public AudioBindingTest {
protected:
    void SetUp() override {
        // The path has to be in the settings before the bind, which reads it to find the library.
        audio.settings.libraryPath = FAKE_LIBRARY_PATH;
        ASSERT_TRUE(bindAudioApi(audio));
        // RTLD_NOLOAD gives a handle only if the library is already in the process. That makes it
        // the same instance the binding calls, so what the test sets is what musicRow reads. It
        // also takes a reference of its own, which TearDown drops.
        fake = dlopen(FAKE_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(fake, nullptr);
        // The cast is not checked against the library: this signature must be kept equal to
        // fakeBassSet's by hand.
        set = reinterpret_cast<void (*)(uint64_t, uint32_t)>(dlsym(fake, "fakeBassSet"));
        ASSERT_NE(set, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the handle may still be null
        // here.
        if (fake) dlclose(fake);
        AudioBindingTest::TearDown();
    }
    void* fake = nullptr;
    void (*set)(uint64_t, uint32_t) = nullptr;
};

TEST(MusicClockFactor, IsTheFloatNearestTo464Over15) {
    // 464 / 15 has no exact binary form, so the float widened to double differs from the double
    // quotient; both checks together pin the value to single precision.
    EXPECT_EQ(rowsPerSecond, double(float(464.0 / 15.0)));
    EXPECT_NE(rowsPerSecond, 464.0 / 15.0);
}

TEST_F(FakeClockTest, RowIsSecondsTimesTheFactorUnrounded) {
    struct Case {
        uint64_t bytes;
        double row;
    };
    const uint64_t second = 44100 * 4;
    for (Case c : {Case{0, 0.0}, Case{second, rowsPerSecond}, Case{60 * second, 60.0 * rowsPerSecond},
                   Case{second / 2, 0.5 * rowsPerSecond}, Case{4, rowsPerSecond / 44100.0}}) {
        SCOPED_TRACE(c.bytes);
        set(c.bytes, BASS_ACTIVE_PLAYING);
        // Compared exactly. The smallest case is one frame of 4 bytes, 1 / 44100 s, which is about
        // 0.0007 of a row; any rounding to whole rows would give 0 instead.
        EXPECT_EQ(musicRow(audio, audio.musicHandle), c.row);
    }
    // The end of the show: row 3168 a little over 102 s in.
    uint64_t endBytes = uint64_t(3168 / rowsPerSecond * 44100 + 1) * 4;
    set(endBytes, BASS_ACTIVE_PLAYING);
    // 3168 rows take about 102.41 s. The frame added to endBytes makes up for the cut to whole
    // frames, which would otherwise leave the row just below 3168.
    EXPECT_GE(musicRow(audio, audio.musicHandle), 3168.0);
    EXPECT_GT(3168 / rowsPerSecond, 102.0);
}

TEST_F(FakeClockTest, PausedOrNeverPlayedMusicHoldsItsRow) {
    set(44100 * 4 * 2, BASS_ACTIVE_PAUSED);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 2 * rowsPerSecond);
    sleepFor(0.05);
    // In 0.05 s a running clock would have moved on by about 1.5 rows, so an equal row shows that
    // it holds.
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 2 * rowsPerSecond);
    set(0, BASS_ACTIVE_STOPPED);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 0.0) << "stopped before it ever played";
    sleepFor(0.05);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 0.0);
}

TEST_F(FakeClockTest, MusicThatStopsEarlyLeavesTheClockRunningFromItsEnd) {
    set(44100 * 4 * 10, BASS_ACTIVE_PLAYING);
    // This read while playing matters: it lets the clock tell music that ended from music that
    // never began, which holds its row as the test before shows.
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 10 * rowsPerSecond);
    set(44100 * 4 * 11, BASS_ACTIVE_STOPPED);
    // Taken just before the read that first sees the stop, since the clock runs on from that read.
    // After 0.2 s the row should be near 11.2 s times the factor, about 346.5, give or take 3.1.
    double stoppedAt = now();
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 11 * rowsPerSecond);
    sleepFor(0.2);
    EXPECT_NEAR(musicRow(audio, audio.musicHandle), (11 + now() - stoppedAt) * rowsPerSecond, rowTolerance);
}

TEST_F(FakeClockTest, AnUnreadablePositionLeavesTheClockRunningFromTheLastRow) {
    set(44100 * 4 * 3, BASS_ACTIVE_PLAYING);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 3 * rowsPerSecond);
    set(uint64_t(-1), BASS_ACTIVE_STOPPED);
    double failedAt = now();
    // The fake turns this position into -1 seconds. The first failed read must give the last good
    // row, about 92.8, and not a negative one.
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 3 * rowsPerSecond);
    sleepFor(0.2);
    double row = musicRow(audio, audio.musicHandle);
    EXPECT_NEAR(row, (3 + now() - failedAt) * rowsPerSecond, rowTolerance);
    EXPECT_GT(row, 3 * rowsPerSecond);
}

TEST_F(FakeClockTest, VolumeAndStreamGoToTheirChannels) {
    auto calls = reinterpret_cast<uint32_t (*)()>(dlsym(fake, "fakeBassCalls"));
    ASSERT_NE(calls, nullptr);
    uint32_t before = calls();
    setMusicVolume(audio, 0.5f);
    startStream(audio);
    // One library call each. The counter is not reset between uses, so only the difference since
    // `before` means anything.
    EXPECT_EQ(calls() - before, 2u);
}

TEST_F(AudioBindingTest, WithoutTheLibraryTheShowRunsOnASilentWallClock) {
    audio.settings.libraryPath = "/nonexistent/libbass.so";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bindAudioApi(audio));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("/nonexistent/libbass.so"), std::string::npos) << message;
    // One newline means the failure is reported as a single line.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_FALSE(audioApiBound(audio));
    EXPECT_TRUE(tableIsEmpty(audio));
    // Nothing to call: these must do nothing.
    setMusicVolume(audio, 0.0f);
    startStream(audio);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 0.0) << "before the music would have started";
    sleepFor(0.05);
    // A failed bind does not start the clock by itself; until startSilentClock is called the row
    // stays at 0.
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 0.0);
    startSilentClock(audio);
    double started = now();
    sleepFor(0.3);
    EXPECT_NEAR(musicRow(audio, audio.musicHandle), (now() - started) * rowsPerSecond, rowTolerance);
    startSilentClock(audio);  // keeps the first start
    // If the second start had replaced the first, the row would be back near 0 here; 0.25 s is
    // about 7.7 rows.
    EXPECT_GT(musicRow(audio, audio.musicHandle), 0.25 * rowsPerSecond);
}

TEST_F(AudioBindingTest, ALibraryNextToTheProgramIsFoundByName) {
    // The fake is built beside this test program, outside the system's search.
    std::string path = FAKE_LIBRARY_PATH;
    // Keeps what follows the last slash, leaving a bare file name with no folder in it.
    audio.settings.libraryPath = path.substr(path.rfind('/') + 1);
    EXPECT_TRUE(bindAudioApi(audio));
    EXPECT_TRUE(audioApiBound(audio));
    EXPECT_FALSE(tableIsEmpty(audio));
}

TEST_F(AudioBindingTest, ALibraryMissingANameBindsNothing) {
    audio.settings.libraryPath = FAKE_ELEVEN_LIBRARY_PATH;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bindAudioApi(audio));
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("BASS_MusicLoad"), std::string::npos) << message;
    EXPECT_FALSE(audioApiBound(audio));
    // Binding is all or nothing: the other names do resolve in this library, yet none of them may
    // stay in the table once one is missing.
    EXPECT_TRUE(tableIsEmpty(audio));
    startStream(audio);
    setMusicVolume(audio, 1.0f);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 0.0);
}

TEST_F(AudioBindingTest, TheRealLibraryPlaysTheClock) {
    audio.settings.libraryPath = BASS_LIBRARY_PATH;
    ASSERT_TRUE(bindAudioApi(audio));
    EXPECT_TRUE(audioApiBound(audio));
    EXPECT_TRUE(bindAudioApi(audio)) << "bound once, stays bound";
    audio.api.BASS_Init(-1, 44100, 0, nullptr, nullptr);
    // The module outlasts the 0.6 s of sleeps below, so it is still playing at the last check; so
    // is the 1 s tone, which starts halfway through them.
    std::vector<unsigned char> xm = makeXm(64, 6, 125);  // 7.68 s
    std::vector<unsigned char> ogg = makeOgg(1.0, 44100, 2);
    std::string oggPath = writeTempFile(ogg, ".ogg");
    audio.streamHandle = audio.api.BASS_StreamCreateFile(0, oggPath.c_str(), 0, 0, 0);
    audio.musicHandle = audio.api.BASS_MusicLoad(1, xm.data(), 0, uint32_t(xm.size()), BASS_MUSIC_PRESCAN, 0);
    // Removed ahead of the assertions, so that a failing one does not leave the file behind.
    std::remove(oggPath.c_str());
    ASSERT_NE(audio.streamHandle, 0u);
    ASSERT_NE(audio.musicHandle, 0u);
    EXPECT_EQ(musicRow(audio, audio.musicHandle), 0.0);
    audio.api.BASS_Start();
    audio.api.BASS_ChannelPlay(audio.musicHandle, 0);
    double started = now();
    sleepFor(0.3);
    setMusicVolume(audio, 0.0f);
    startStream(audio);
    // A second start must leave the stream playing.
    startStream(audio);
    sleepFor(0.3);
    EXPECT_NEAR(musicRow(audio, audio.musicHandle), (now() - started) * rowsPerSecond, rowTolerance);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.streamHandle), BASS_ACTIVE_PLAYING);
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.musicHandle), BASS_ACTIVE_PLAYING);
}

TEST_F(AudioBindingTest, TheClockOutlivesARealModuleThatEnds) {
    audio.settings.libraryPath = BASS_LIBRARY_PATH;
    ASSERT_TRUE(bindAudioApi(audio));
    audio.api.BASS_Init(-1, 44100, 0, nullptr, nullptr);
    std::vector<unsigned char> xm = makeXm(8, 3, 250);  // 0.24 s
    audio.musicHandle = audio.api.BASS_MusicLoad(1, xm.data(), 0, uint32_t(xm.size()), BASS_MUSIC_PRESCAN, 0);
    audio.api.BASS_ChannelPlay(audio.musicHandle, 0);
    double started = now();
    double previous = 0;
    // Polls well past the module's end, so the loop covers the moment when the row stops following
    // the library's position and runs on by itself; the row may not step back there.
    while (now() - started < 0.6) {
        double row = musicRow(audio, audio.musicHandle);
        ASSERT_GE(row, previous);
        previous = row;
        sleepFor(0.01);
    }
    EXPECT_EQ(audio.api.BASS_ChannelIsActive(audio.musicHandle), BASS_ACTIVE_STOPPED);
    EXPECT_NEAR(musicRow(audio, audio.musicHandle), (now() - started) * rowsPerSecond, rowTolerance);
}

}  // namespace
