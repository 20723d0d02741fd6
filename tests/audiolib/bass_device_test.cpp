// The library on an SDL audio device: run with SDL's dummy driver chosen by
// SDL_AUDIODRIVER (set for this test by ctest), so SDL's callback drives the
// mixer instead of the null sink. The dummy driver paces itself loosely, so
// the tolerance is wider than the null sink's.
#include <gtest/gtest.h>
#include <time.h>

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
    double middle = -1;
    while (now() - start < 1.6) {
        uint64_t p = BASS_ChannelGetPosition(music, BASS_POS_BYTE);
        ASSERT_GE(p, previous);
        previous = p;
        if (middle < 0 && now() - start >= 0.5) middle = BASS_ChannelBytes2Seconds(music, p);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Behind by the device's buffer, give or take the dummy driver's drift.
    EXPECT_NEAR(middle, 0.5, 0.15);
    EXPECT_EQ(BASS_ChannelIsActive(music), BASS_ACTIVE_STOPPED);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(music, BASS_ChannelGetPosition(music, BASS_POS_BYTE)), 0.96, 0.01);
}

}  // namespace
