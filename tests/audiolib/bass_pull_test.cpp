// The pulled output (BASS_DEVICE_PULL): nothing plays until the caller pulls,
// the pulled samples do not depend on how the pulls are cut, and a change
// made between two pulls is heard from the first frame of the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"
#include "tests/audiolib/audio_fixtures.h"

namespace {

std::vector<int16_t> pull(int frames, int pieces = 1) {
    std::vector<int16_t> out(size_t(frames) * 2);
    int done = 0;
    for (int p = 0; p < pieces; ++p) {
        const int n = p == pieces - 1 ? frames - done : frames / pieces;
        EXPECT_EQ(BASS_MixPull(out.data() + 2 * done, uint32_t(n)), n);
        done += n;
    }
    return out;
}

bool silent(const std::vector<int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

TEST(BassPull, OnlyAPulledInitCanBePulled) {
    int16_t buffer[2];
    EXPECT_EQ(BASS_MixPull(buffer, 1), -1) << "before BASS_Init";
    ASSERT_EQ(BASS_Init(BASS_DEVICE_PULL, 44100, 0, nullptr, nullptr), 1);
    EXPECT_EQ(bassOutputKind(), BassOutputKind::Pulled);
    EXPECT_EQ(BASS_Init(BASS_DEVICE_PULL, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_MixPull(nullptr, 1), -1);
    EXPECT_EQ(BASS_MixPull(buffer, 0), 0);

    // Two channels of the same song: one pulled in video-frame pieces (and a
    // chunk boundary of the mixer inside), the other in one go.
    const std::vector<unsigned char> song = makeXm(64, 6, 125);
    const uint32_t a = BASS_MusicLoad(1, song.data(), 0, uint32_t(song.size()), 0, 0);
    const uint32_t b = BASS_MusicLoad(1, song.data(), 0, uint32_t(song.size()), 0, 0);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(BASS_ChannelPlay(a, 0), 1);
    const std::vector<int16_t> pieces = pull(7350, 10);
    EXPECT_EQ(BASS_ChannelGetPosition(a, BASS_POS_BYTE), 7350u * 4) << "heard is what was pulled";
    ASSERT_EQ(BASS_ChannelPause(a), 1);
    ASSERT_EQ(BASS_ChannelPlay(b, 0), 1);
    const std::vector<int16_t> whole = pull(7350);
    EXPECT_FALSE(silent(whole));
    EXPECT_EQ(pieces, whole);

    // Silenced between two pulls: the next pull is silent from its first
    // frame, and the song still advances.
    pull(735);
    ASSERT_EQ(BASS_ChannelSetAttribute(b, BASS_ATTRIB_VOL, 0.0f), 1);
    EXPECT_TRUE(silent(pull(735)));
    EXPECT_EQ(BASS_ChannelGetPosition(b, BASS_POS_BYTE), (7350u + 1470u) * 4);
}

}  // namespace
