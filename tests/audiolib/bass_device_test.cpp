// The library on an SDL audio device: run with SDL's dummy driver chosen by
// SDL_AUDIODRIVER (set for this test by ctest), so SDL's callback drives the
// mixer instead of the null sink. The dummy driver sleeps a buffer's time
// between callbacks on top of their work, so on a loaded machine it plays
// slower than real time, by as much as the load makes it: nothing here asks
// how fast it goes, only that the music reaches its end through it, never
// heard ahead of the time since it started, and ends exactly at its length.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"
#include "tests/audiolib/audio_fixtures.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

TEST(BassOnADevice, SdlsCallbackDrivesTheClock) {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!driver || std::strcmp(driver, "dummy") != 0) GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1);
    ASSERT_EQ(bassOutputKind(), BassOutputKind::Device);
    std::vector<unsigned char> xm = makeXm(8, 6, 125);  // 0.96 s
    uint32_t music = BASS_MusicLoad(1, xm.data(), 0, uint32_t(xm.size()), BASS_MUSIC_PRESCAN, 0);
    ASSERT_NE(music, 0u);
    EXPECT_EQ(BASS_ChannelGetPosition(music, BASS_POS_BYTE), 0u);
    double start = now();
    ASSERT_EQ(BASS_ChannelPlay(music, 0), 1);
    uint64_t previous = 0;
    double mostAhead = -1.0;
    // A bound against a hang, not a measure: the music is 0.96 s long.
    while (BASS_ChannelIsActive(music) == BASS_ACTIVE_PLAYING && now() - start < 60.0) {
        uint64_t p = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
        const double elapsed = now() - start;
        ASSERT_GE(p, previous);
        previous = p;
        mostAhead = std::max(mostAhead, BASS_ChannelBytes2Seconds(music, p) - elapsed);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_STOPPED) << "still playing after 60 s";
    // What is heard is never ahead of the time since play began (the
    // device's buffer is heard after the one playing).
    EXPECT_LE(mostAhead, 0.002);
    EXPECT_GE(now() - start, 0.96);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(music, BASS_ChannelGetPosition(music, BASS_POS_BYTE)), 0.96, 0.01);
}

}  // namespace
