// The library's entry points against its real output. On this machine no
// sound device opens, so the null sink plays at real time; timing checks are
// short and tolerant of a busy machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"
#include "tests/audiolib/audio_fixtures.h"

namespace {

// The tests call the library's entry points and check return values, byte positions and channel
// states while a sink thread consumes the mix in real time. The suite initialises the output once
// and builds three in-memory sounds, which the tests only read. Tests load handles of their own
// from these, so position and volume do not carry over, though a channel left playing may still
// sound during later tests. Timing checks take now() around a play or seek and compare the
// difference with seconds(handle). The constant here is the failure result of the position and
// seconds-to-bytes calls.
constexpr uint64_t noPosition = uint64_t(-1);

// Monotonic, so a clock adjustment during a test cannot distort an elapsed time.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// May sleep longer than asked on a loaded machine, so the timing tests measure what really passed
// with now() instead of adding up these arguments.
void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A busy two-core machine may hold the sink thread back a while.
constexpr double timeTolerance = 0.1;

class BassTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only the first BASS_Init of the process succeeds.
        BASS_Init(-1, 44100, 0, nullptr, nullptr);
        // A tracker tick lasts 2.5 / tempo seconds: 64 rows of 6 ticks at 125 give 64 * 6 * 0.02 =
        // 7.68 s, longer than the timing tests need.
        xm = new std::vector<unsigned char>(makeXm(64, 6, 125));      // 7.68 s
        shortXm = new std::vector<unsigned char>(makeXm(8, 3, 250));  // 0.24 s
        // Half the output's 44100 Hz, and mono, so a position counted in the output's format
        // instead of the stream's own shows up as a wrong number.
        ogg = new std::vector<unsigned char>(makeOgg(3.0, 22050, 1));
    }
    static void TearDownTestSuite() {
        delete xm;
        delete shortXm;
        delete ogg;
    }
    // The leading 1 says that the pointer is the data itself, not a path. The final 0 asks for no
    // rate of its own, so the music counts at the output's 44100 Hz.
    uint32_t loadMusic(const std::vector<unsigned char>& bytes) {
        return BASS_MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), BASS_MUSIC_PRESCAN, 0);
    }
    // A failed position read gives noPosition, which converts to a negative time, so a bad handle
    // fails the timing checks instead of passing as zero.
    static double seconds(uint32_t handle) {
        return BASS_ChannelBytes2Seconds(handle, BASS_ChannelGetPosition(handle, BASS_POS_BYTE));
    }
    static std::vector<unsigned char>* xm;
    static std::vector<unsigned char>* shortXm;
    static std::vector<unsigned char>* ogg;
};

std::vector<unsigned char>* BassTest::xm;
std::vector<unsigned char>* BassTest::shortXm;
std::vector<unsigned char>* BassTest::ogg;

TEST_F(BassTest, InitialisesOnceAndStarts) {
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0) << "a second init must be refused";
    EXPECT_EQ(BASS_Start(), 1);
}

TEST_F(BassTest, WithoutASoundDeviceTheNullSinkPlays) {
    struct stat info;
    // Either condition means a real device or a chosen driver might open, and then the kind of
    // output cannot be predicted.
    if (std::getenv("SDL_AUDIODRIVER") || stat("/dev/snd", &info) == 0) GTEST_SKIP() << "a sound device may exist";
    EXPECT_EQ(bassOutputKind(), BassOutputKind::NullSink);
}

TEST_F(BassTest, LoadsMusicFromMemoryAndFile) {
    std::string path = writeTempFile(*xm, ".xm");
    ASSERT_FALSE(path.empty());
    // Five filler bytes before the module: a loader that ignored the offset would find 0xee where
    // the header should start.
    std::vector<unsigned char> padded(xm->size() + 5, 0xee);
    std::copy(xm->begin(), xm->end(), padded.begin() + 5);
    std::string paddedPath = writeTempFile(padded, ".xm");

    EXPECT_NE(loadMusic(*xm), 0u);
    EXPECT_NE(BASS_MusicLoad(1, padded.data(), 5, uint32_t(xm->size()), 0, 0), 0u) << "memory at an offset";
    // For a file, length 0 means up to its end; for memory, length 0 is refused, as
    // MissingOrCorruptFilesGiveHandleZero checks.
    EXPECT_NE(BASS_MusicLoad(0, path.c_str(), 0, 0, BASS_MUSIC_PRESCAN, 0), 0u) << "whole file";
    EXPECT_NE(BASS_MusicLoad(0, paddedPath.c_str(), 5, uint32_t(xm->size()), 0, 0), 0u) << "file at an offset";
    std::remove(path.c_str());
    std::remove(paddedPath.c_str());
}

TEST_F(BassTest, LoadsStreamsFromMemoryAndFileInTheirOwnFormat) {
    struct Case {
        int rate, channels;
    };
    for (Case c : {Case{22050, 1}, Case{44100, 2}, Case{48000, 2}}) {
        std::vector<unsigned char> bytes = makeOgg(0.5, c.rate, c.channels);
        std::string path = writeTempFile(bytes, ".ogg");
        uint32_t fromFile = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
        uint32_t fromMemory = BASS_StreamCreateFile(1, bytes.data(), 0, bytes.size(), 0);
        // The path is gone before the handles are queried, so the answers below cannot depend on
        // opening it again.
        std::remove(path.c_str());
        for (uint32_t handle : {fromFile, fromMemory}) {
            ASSERT_NE(handle, 0u) << c.rate << " Hz, " << c.channels << " channels";
            // One second of the stream is rate frames of 2 bytes a channel.
            EXPECT_EQ(BASS_ChannelSeconds2Bytes(handle, 1.0), uint64_t(c.rate) * 2 * c.channels);
            EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
        }
    }
}

TEST_F(BassTest, PositionIsZeroBeforePlay) {
    uint32_t music = loadMusic(*xm);
    uint32_t stream = BASS_StreamCreateFile(1, ogg->data(), 0, ogg->size(), 0);
    // Gives the running sink time to move a channel that started without being played.
    sleepFor(0.05);
    for (uint32_t handle : {music, stream}) {
        EXPECT_EQ(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), 0u);
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    }
}

TEST_F(BassTest, PositionAdvancesAtRealTimeAndNeverGoesBack) {
    uint32_t music = loadMusic(*xm);
    uint32_t stream = BASS_StreamCreateFile(1, ogg->data(), 0, ogg->size(), 0);
    // Taken before both plays, so time spent in the play calls counts towards the elapsed time.
    double start = now();
    ASSERT_EQ(BASS_ChannelPlay(music, 0), 1);
    ASSERT_EQ(BASS_ChannelPlay(stream, 0), 1);
    uint64_t previous = 0;
    while (now() - start < 1.0) {
        uint64_t p = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
        ASSERT_GE(p, previous);
        previous = p;
        sleepFor(0.002);
    }
    double elapsed = now() - start;
    EXPECT_NEAR(seconds(music), elapsed, timeTolerance);
    // The stream runs at 22050 Hz mono and counts in its own format.
    EXPECT_NEAR(seconds(stream), elapsed, timeTolerance);
    // A mono 16-bit frame is 2 bytes; an odd position would lie inside a sample.
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE) % 2, 0u);
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
}

TEST_F(BassTest, VolumeZeroKeepsAdvancing) {
    uint32_t music = loadMusic(*xm);
    ASSERT_EQ(BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, 0.0f), 1);
    double start = now();
    BASS_ChannelPlay(music, 0);
    sleepFor(0.5);
    EXPECT_NEAR(seconds(music), now() - start, timeTolerance);
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
}

TEST_F(BassTest, PlayWithoutRestartLeavesAPlayingChannelWhereItIs) {
    uint32_t music = loadMusic(*xm);
    BASS_ChannelPlay(music, 0);
    sleepFor(0.4);
    double before = seconds(music);
    // Eight calls about 16 ms apart, like a caller that asks for play on every video frame. If one
    // of them restarted the music, its position would fall far below the roughly 0.4 s in
    // `before`.
    for (int frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(BASS_ChannelPlay(music, 0), 1);
        sleepFor(0.016);
    }
    EXPECT_GE(seconds(music), before);
    // A floor independent of `before`: about 0.53 s should have played, which leaves room for a
    // late sink thread.
    EXPECT_GT(seconds(music), 0.3);
    // Restart does go back.
    EXPECT_EQ(BASS_ChannelPlay(music, 1), 1);
    EXPECT_LT(seconds(music), 0.1);
}

TEST_F(BassTest, PauseFreezesAndPlayResumesFromThere) {
    uint32_t music = loadMusic(*xm);
    BASS_ChannelPlay(music, 0);
    sleepFor(0.3);
    ASSERT_EQ(BASS_ChannelPause(music), 1);
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PAUSED);
    // Read after the pause has returned, so a mix still moving the channel would show as a
    // difference after the sleep.
    uint64_t frozen = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
    sleepFor(0.3);
    EXPECT_EQ(BASS_ChannelGetPosition(music, BASS_POS_BYTE), frozen);
    EXPECT_EQ(BASS_ChannelPause(music), 0) << "already paused";
    double resumed = now();
    ASSERT_EQ(BASS_ChannelPlay(music, 0), 1);
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
    sleepFor(0.3);
    double frozenSeconds = BASS_ChannelBytes2Seconds(music, frozen);
    // Only time since the resume is added. Had the 0.3 s pause been counted, the result would be
    // off by three times the tolerance.
    EXPECT_NEAR(seconds(music), frozenSeconds + (now() - resumed), timeTolerance);
}

TEST_F(BassTest, SetPositionSeeksStoppedAndPlayingChannels) {
    uint32_t music = loadMusic(*xm);
    uint32_t stream = BASS_StreamCreateFile(1, ogg->data(), 0, ogg->size(), 0);
    for (uint32_t handle : {music, stream}) {
        // Two seconds lies inside both sounds, and the 0.2 s played from there still ends before
        // the 3 s stream does.
        uint64_t two = BASS_ChannelSeconds2Bytes(handle, 2.0);
        ASSERT_EQ(BASS_ChannelSetPosition(handle, two, BASS_POS_BYTE), 1);
        EXPECT_EQ(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), two);
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
        BASS_ChannelPlay(handle, 0);
        sleepFor(0.2);
        double start = now();
        uint64_t one = BASS_ChannelSeconds2Bytes(handle, 1.0);
        ASSERT_EQ(BASS_ChannelSetPosition(handle, one, BASS_POS_BYTE), 1);
        sleepFor(0.2);
        EXPECT_NEAR(seconds(handle), 1.0 + (now() - start), timeTolerance);
        // Sixty seconds is past the end of both sounds. The refused seek must also leave the
        // channel playing.
        EXPECT_EQ(BASS_ChannelSetPosition(handle, BASS_ChannelSeconds2Bytes(handle, 60.0), BASS_POS_BYTE), 0)
            << "beyond the end";
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_PLAYING);
    }
}

TEST_F(BassTest, MusicEndHoldsItsPositionAndReportsStopped) {
    uint32_t music = loadMusic(*shortXm);
    const double length = xmSeconds(8, 3, 250);
    BASS_ChannelPlay(music, 0);
    // Across the end the position never runs past it and comes back.
    double start = now();
    uint64_t previous = 0;
    // 0.24 s of music plus 0.3 s, so the polling covers the approach to the end, the end itself
    // and the time after it.
    while (now() - start < length + 0.3) {
        uint64_t p = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
        ASSERT_GE(p, previous);
        previous = p;
        sleepFor(0.001);
    }
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_STOPPED);
    uint64_t end = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(music, end), length, 0.01) << "no fade-out tail";
    sleepFor(0.1);
    EXPECT_EQ(BASS_ChannelGetPosition(music, BASS_POS_BYTE), end);
    // An ended channel is stopped, so there is nothing to pause.
    EXPECT_EQ(BASS_ChannelPause(music), 0);
    // Played again, it starts from its beginning.
    EXPECT_EQ(BASS_ChannelPlay(music, 0), 1);
    EXPECT_LT(seconds(music), 0.1);
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
}

TEST_F(BassTest, BadHandlesAreRefusedHarmlessly) {
    uint32_t music = loadMusic(*xm);
    for (uint32_t handle : {0u, 12345u, music + 1000, 0xffffffffu}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(BASS_ChannelPlay(handle, 0), 0);
        EXPECT_EQ(BASS_ChannelPlay(handle, 1), 0);
        EXPECT_EQ(BASS_ChannelSetAttribute(handle, BASS_ATTRIB_VOL, 0.5f), 0);
        EXPECT_EQ(BASS_ChannelGetPosition(handle, BASS_POS_BYTE), noPosition);
        // Zero is a valid time, so failure is reported as a negative one.
        EXPECT_LT(BASS_ChannelBytes2Seconds(handle, 4), 0.0);
        EXPECT_EQ(BASS_ChannelPause(handle), 0);
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(handle, 1.0), noPosition);
        EXPECT_EQ(BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE), 0);
        // The state call has no failure value: an unknown handle reads the same as a stopped
        // channel.
        EXPECT_EQ(BASS_ChannelIsActive(handle), BASS_ACTIVE_STOPPED);
    }
    // Good handle, bad arguments.
    EXPECT_EQ(BASS_ChannelSetAttribute(music, 1, 0.5f), 0);
    // NaN compares false with every bound, so a range check written as two comparisons would let
    // it through.
    EXPECT_EQ(BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, std::nanf("")), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(music, 1), noPosition);
    EXPECT_EQ(BASS_ChannelSetPosition(music, 0, 1), 0);
    // The failure value of a position call stays a failure when passed straight on to the
    // conversion.
    EXPECT_LT(BASS_ChannelBytes2Seconds(music, noPosition), 0.0);
}

TEST_F(BassTest, MissingOrCorruptFilesGiveHandleZero) {
    std::vector<unsigned char> garbage(4096);
    // Repeatable filler: multiply, shift, then keep the low byte, so i = 1 gives 7919 >> 3 = 989,
    // stored as 221.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 7919 >> 3);
    // Forty bytes end inside the module's fixed header.
    std::vector<unsigned char> truncatedXm(xm->begin(), xm->begin() + 40);
    std::string garbagePath = writeTempFile(garbage, ".bin");
    // Music from a stream file and a stream from a module are corrupt too.
    std::string oggPath = writeTempFile(*ogg, ".ogg");
    std::string xmPath = writeTempFile(*xm, ".xm");

    EXPECT_EQ(BASS_MusicLoad(0, "/nonexistent/music.xm", 0, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_MusicLoad(0, garbagePath.c_str(), 0, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_MusicLoad(1, garbage.data(), 0, uint32_t(garbage.size()), 0, 0), 0u);
    EXPECT_EQ(BASS_MusicLoad(1, truncatedXm.data(), 0, uint32_t(truncatedXm.size()), 0, 0), 0u);
    EXPECT_EQ(BASS_MusicLoad(1, xm->data(), 0, 0, 0, 0), 0u) << "no bytes";
    // The length is nonzero, so the null pointer alone has to cause the refusal.
    EXPECT_EQ(BASS_MusicLoad(1, nullptr, 0, 100, 0, 0), 0u);
    EXPECT_EQ(BASS_MusicLoad(0, nullptr, 0, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_MusicLoad(0, xmPath.c_str(), 1u << 20, 0, 0, 0), 0u) << "offset past the end";

    EXPECT_EQ(BASS_StreamCreateFile(0, "/nonexistent/brisel2.ogg", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(0, garbagePath.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(0, xmPath.c_str(), 0, 0, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(1, garbage.data(), 0, garbage.size(), 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(1, ogg->data(), 0, 200, 0), 0u) << "truncated in its headers";
    EXPECT_EQ(BASS_StreamCreateFile(0, nullptr, 0, 0, 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(0, oggPath.c_str(), 1u << 30, 0, 0), 0u) << "offset past the end";
    std::remove(garbagePath.c_str());
    std::remove(oggPath.c_str());
    std::remove(xmPath.c_str());
}

// A file of absurd size (sparse: it takes no room) is refused by its size
// before anything of it is read or allocated; a part of it within the limit
// plays.
TEST_F(BassTest, AFileBeyondTheSizeLimitGivesHandleZeroWithoutBeingRead) {
    for (const std::vector<unsigned char>* sound : {ogg, xm}) {
        const std::string path = writeTempFile(*sound, ".bin");
        // Extends the file to 16 GiB with the sound still at its start. The cast comes before the
        // shift because 16 << 30 does not fit an int.
        std::filesystem::resize_file(path, std::uintmax_t(16) << 30);
        const bool isOgg = sound == ogg;
        EXPECT_EQ(isOgg ? BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0) : BASS_MusicLoad(0, path.c_str(), 0, 0, 0, 0),
                  0u);
        // The file is long enough for this length, so the limit must apply to a requested part as
        // well as to the file's size. The music call takes 32 bits, so the cast keeps its value
        // only while the limit is below 2^32 - 1.
        EXPECT_EQ(isOgg ? BASS_StreamCreateFile(0, path.c_str(), 0, BASS_MAX_FILE_BYTES + 1, 0)
                        : BASS_MusicLoad(0, path.c_str(), 0, uint32_t(BASS_MAX_FILE_BYTES + 1), 0, 0),
                  0u);
        EXPECT_NE(isOgg ? BASS_StreamCreateFile(0, path.c_str(), 0, sound->size(), 0)
                        : BASS_MusicLoad(0, path.c_str(), 0, uint32_t(sound->size()), 0, 0),
                  0u)
            << "the sound at the file's start, within the limit";
        std::remove(path.c_str());
    }
}

TEST_F(BassTest, BytesAndSecondsUseTheChannelsOwnFormat) {
    uint32_t music = loadMusic(*xm);
    uint32_t stream = BASS_StreamCreateFile(1, ogg->data(), 0, ogg->size(), 0);  // 22050 Hz mono
    struct Case {
        uint32_t handle;
        double seconds;
        uint64_t bytes;
    };
    // Music: 44100 frames * 2 channels * 2 bytes = 176400 a second. The stream's quarter second is
    // 5512.5 frames, cut to 5512, or 11024 bytes. Sixty seconds of music converts although the
    // song is shorter, because the conversion does not look at the length.
    for (Case c : {Case{music, 0.0, 0}, Case{music, 1.0, 176400}, Case{music, 0.5, 88200}, Case{music, 60.0, 10584000},
                   Case{stream, 1.0, 44100}, Case{stream, 0.25, 11024}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(c.handle, c.seconds), c.bytes);
        // One stream frame of tolerance, since the half frame dropped above does not come back.
        EXPECT_NEAR(BASS_ChannelBytes2Seconds(c.handle, c.bytes), c.seconds, 1.0 / 22050);
    }
    // Part of a frame counts as none.
    EXPECT_EQ(BASS_ChannelBytes2Seconds(music, 3), 0.0);
    // 44100 whole frames of 4 bytes and 3 bytes over, which are dropped.
    EXPECT_EQ(BASS_ChannelBytes2Seconds(music, 176403), 1.0);
    // The last value is finite, but its byte count does not fit 64 bits.
    for (double bad : {-1.0, std::nan(""), HUGE_VAL, 1e300})
        EXPECT_EQ(BASS_ChannelSeconds2Bytes(music, bad), noPosition) << bad;
}

TEST_F(BassTest, MusicAtItsOwnRateCountsInIt) {
    uint32_t music = BASS_MusicLoad(1, xm->data(), 0, uint32_t(xm->size()), 0, 22050);
    ASSERT_NE(music, 0u);
    // 22050 frames * 4 bytes. The output still runs at 44100 Hz, so the check below fails if mixed
    // output frames are counted as the music's own.
    EXPECT_EQ(BASS_ChannelSeconds2Bytes(music, 1.0), 88200u);
    double start = now();
    BASS_ChannelPlay(music, 0);
    sleepFor(0.3);
    EXPECT_NEAR(seconds(music), now() - start, timeTolerance);
}

TEST_F(BassTest, CallsFromManyThreadsWhileTheMixerRuns) {
    uint32_t music = loadMusic(*xm);
    uint32_t stream = BASS_StreamCreateFile(1, ogg->data(), 0, ogg->size(), 0);
    BASS_ChannelPlay(music, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // The handles are captured by value. Return values are ignored inside because whether a
        // pause succeeds depends on what the other threads have just done.
        threads.emplace_back([=] {
            for (int i = 0; i < 300; ++i) {
                BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, float(i % 10) / 10);
                BASS_ChannelGetPosition(music, BASS_POS_BYTE);
                BASS_ChannelPlay(stream, 0);
                // Each thread pauses six times, at a different remainder of i, so the pauses meet
                // plays and seeks from the others at varying points.
                if (i % 50 == t) BASS_ChannelPause(stream);
                BASS_ChannelIsActive(stream);
                if (i % 100 == 0) BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The threads change only the volume of the music, never pausing or seeking it, so it must
    // still be playing unless the loops outlast its 7.68 s.
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
}

}  // namespace
