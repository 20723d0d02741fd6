// The mixer driven by hand (no output running): what it renders and how the
// positions follow what has been rendered.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"
#include "tests/audiolib/audio_fixtures.h"

namespace {

// `from` counts samples, not frames, so callers double a frame number. Widening to int first keeps
// -32768 from overflowing in abs.
int peak(const std::vector<int16_t>& samples, size_t from = 0) {
    int p = 0;
    for (size_t i = from; i < samples.size(); ++i) p = std::max(p, std::abs(int(samples[i])));
    return p;
}

// The whole file as libvorbisfile decodes it, 16-bit interleaved: what the
// mixer must give frame for frame when the stream runs at the output rate.
std::vector<int16_t> decodeWhole(const std::vector<unsigned char>& bytes) {
    std::vector<int16_t> pcm;
    std::string path = writeTempFile(bytes, ".ogg");
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) == 0) {
        char buffer[8192];
        int section = 0;
        // ov_read is asked for little-endian, 2-byte, signed samples and returns a count of bytes,
        // hence got / 2. Zero at the end and a negative error both end the loop, so what was
        // decoded before an error is kept.
        for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
            const int16_t* samples = reinterpret_cast<const int16_t*>(buffer);
            pcm.insert(pcm.end(), samples, samples + got / 2);
        }
        ov_clear(&vf);
    }
    std::remove(path.c_str());
    return pcm;
}

// Nothing renders unless a test calls mix, so positions move by exactly the frames asked for and
// no test has to sleep. The library's state is shared by the whole suite: a channel left playing
// would be added into a later test's output.
class MixTest : public testing::Test {
protected:
    static void SetUpTestSuite() { bassInitWithoutOutput(44100); }
    // Every channel made here is stopped again so that one case's channels
    // do not sound in the next.
    void TearDown() override {
        // Handles a test has freed itself are still in this list, so pausing one that is gone has
        // to stay harmless.
        for (uint32_t h : made) {
            BASS_ChannelPause(h);
        }
    }
    // The file's bytes are gone when this returns, before anything is mixed, so the stream must
    // not depend on the caller's buffer after it is created. The same holds for `bytes` in
    // music().
    uint32_t stream(double seconds, int rate, int channels) { return stream(makeOgg(seconds, rate, channels)); }
    uint32_t stream(const std::vector<unsigned char>& bytes) {
        uint32_t h = BASS_StreamCreateFile(1, bytes.data(), 0, bytes.size(), 0);
        made.push_back(h);
        return h;
    }
    uint32_t music(int rows, int speed, int bpm) {
        std::vector<unsigned char> bytes = makeXm(rows, speed, bpm);
        uint32_t h = BASS_MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), BASS_MUSIC_PRESCAN, 0);
        made.push_back(h);
        return h;
    }
    static std::vector<int16_t> mix(int frames) {
        // Two samples a frame, left then right.
        std::vector<int16_t> out(size_t(frames) * 2);
        bassMix(out.data(), frames);
        return out;
    }
    std::vector<uint32_t> made;
};

TEST_F(MixTest, OnlyTheExplicitInitHasNoOutput) {
    EXPECT_EQ(bassOutputKind(), BassOutputKind::None);
    // A second init is refused, so the suite stays without an output.
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
}

TEST_F(MixTest, StreamsAreResampledAndCountedInTheirOwnFrames) {
    struct Case {
        int rate, channels;
    };
    for (Case c : {Case{22050, 1}, Case{44100, 2}, Case{48000, 2}, Case{32000, 3}}) {
        SCOPED_TRACE(c.rate);
        uint32_t h = stream(1.0, c.rate, c.channels);
        ASSERT_NE(h, 0u);
        ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
        std::vector<int16_t> out = mix(4410);  // 0.1 s
        // Left and right both carry the tone (mono is spread to both).
        int left = 0, right = 0;
        // Starts at frame 500, past the very beginning. The start must be even, or left and right
        // would change places. The tone peaks near 16383, so 12000 leaves room for lossy coding
        // and resampling.
        for (size_t i = 1000; i < out.size(); i += 2) {
            left = std::max(left, std::abs(int(out[i])));
            right = std::max(right, std::abs(int(out[i + 1])));
        }
        EXPECT_GT(left, 12000);
        EXPECT_GT(right, 12000);
        uint64_t position = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
        EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, position), 0.1, 0.002);
        // The position counts the stream's own frames, not the output's: 0.1 s at 32000 Hz with
        // three channels is 3200 frames of 6 bytes, and it may not land inside one.
        EXPECT_EQ(position % (2 * c.channels), 0u);
        // Silenced before the next case, whose peaks must come from its own stream.
        BASS_ChannelPause(h);
    }
}

TEST_F(MixTest, VolumeScalesAfterRenderingAndZeroStillAdvances) {
    uint32_t h = stream(1.0, 44100, 2);
    BASS_ChannelPlay(h, 0);
    // Each mix goes on where the last one stopped. The four of them use 0.4 s of the 1 s stream,
    // so no peak is taken past its end.
    int full = peak(mix(4410));
    BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.5f);
    int half = peak(mix(4410));
    EXPECT_NEAR(half, full / 2, full / 50);
    BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.0f);
    uint64_t before = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    EXPECT_EQ(peak(mix(4410)), 0);
    // A silent channel still moves on by 4410 frames, 17640 bytes, with 4 frames of slack.
    EXPECT_NEAR(double(BASS_ChannelGetPosition(h, BASS_POS_BYTE) - before), 4410.0 * 4, 16.0);
    // Out-of-range volumes are clamped, not refused.
    EXPECT_EQ(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 7.0f), 1);
    // Back at the first peak, so 7 was brought down to full volume, 1.
    EXPECT_NEAR(peak(mix(4410)), full, full / 50);
}

TEST_F(MixTest, LoudChannelsClipInsteadOfWrapping) {
    std::vector<uint32_t> loud;
    for (int i = 0; i < 4; ++i) loud.push_back(stream(1.0, 44100, 2));
    // No mix runs between these calls, so all four start in the same block and stay in phase.
    for (uint32_t h : loud) BASS_ChannelPlay(h, 0);
    std::vector<int16_t> out = mix(4410);
    // Four in-phase tones of half scale sum to twice full scale: the crests
    // sit at the limits and no sample flips sign against its neighbours.
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
    // Compares samples of the same channel, two apart. Even at twice full scale the tone moves
    // only about 4100 between frames, while a wrap would jump by nearly 65536.
    for (size_t i = 2; i + 2 < out.size(); i += 2)
        ASSERT_LT(std::abs(int(out[i]) - int(out[i - 2])), 30000) << "wrapped at frame " << i / 2;
}

TEST_F(MixTest, MusicEndsWithoutTailAndHoldsItsEnd) {
    uint32_t h = music(8, 3, 250);  // 0.24 s
    ASSERT_NE(h, 0u);
    BASS_ChannelPlay(h, 0);
    std::vector<int16_t> out = mix(44100);
    EXPECT_GT(peak(out), 1000);
    // Nothing after the end: the song stops, it does not fade.
    size_t endFrame = size_t(std::lround(xmSeconds(8, 3, 250) * 44100));
    // 0.24 s is frame 10584. 64 frames of slack are allowed, and the sum is doubled to index
    // samples.
    EXPECT_EQ(peak(out, (endFrame + 64) * 2), 0);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    uint64_t end = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    EXPECT_NEAR(double(end / 4), double(endFrame), 64.0);
    mix(4410);
    // Mixing past the end must not move the position on.
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), end);
    // A seek back into the song plays it on from there.
    ASSERT_EQ(BASS_ChannelSetPosition(h, 4 * 2205, BASS_POS_BYTE), 1);
    // The song has stopped by now, so the seek is followed by a play. From 0.05 s, another 0.05 s
    // of mixing stays well inside the 0.24 s.
    BASS_ChannelPlay(h, 0);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 4u * 2205);
    EXPECT_GT(peak(mix(2205)), 1000);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_PLAYING);
}

TEST_F(MixTest, PausedAndStoppedChannelsAreSilentAndStill) {
    uint32_t h = stream(1.0, 44100, 2);
    EXPECT_EQ(peak(mix(4410)), 0) << "never played";
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), 0u);
    BASS_ChannelPlay(h, 0);
    mix(4410);
    BASS_ChannelPause(h);
    uint64_t frozen = BASS_ChannelGetPosition(h, BASS_POS_BYTE);
    EXPECT_EQ(peak(mix(4410)), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), frozen);
}

TEST_F(MixTest, AStreamPlaysToItsEndAndStops) {
    uint32_t h = stream(0.2, 22050, 1);
    BASS_ChannelPlay(h, 0);
    mix(44100);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    // The position is in the stream's own mono frames: 0.2 s at 22050 Hz is 4410 frames, 8820
    // bytes.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 0.2, 0.01);
}

TEST_F(MixTest, SeeksLandOnTheExactFrameWhateverTheStreamWasDoing) {
    // 44100 Hz stereo at a 44100 Hz output: every output frame is one frame
    // of the file, and the tone's period (100.2 frames) shows any slip.
    const std::vector<unsigned char> bytes = makeOgg(2.0, 44100, 2);
    const std::vector<int16_t> whole = decodeWhole(bytes);
    // Keeps the expected ranges below in bounds: the furthest ends at frame 70003 + 3000 = 73003.
    ASSERT_GT(whole.size(), size_t(2 * 80000));
    enum class Before { NeverPlayed, Playing, Paused, PlayedToTheEnd };
    struct Case {
        const char* what;
        Before before;
        uint64_t target;  // frames
    };
    // The playing cases mix 20000 frames before the seek, so 1234 lies behind, 20037 just 37
    // frames ahead and 70003 far ahead.
    for (Case c :
         {Case{"never played, into the middle", Before::NeverPlayed, 50001},
          Case{"never played, to the start", Before::NeverPlayed, 0}, Case{"playing, back", Before::Playing, 1234},
          Case{"playing, forward a little (inside what is decoded)", Before::Playing, 20000 + 37},
          Case{"playing, far forward", Before::Playing, 70003}, Case{"paused, back to the start", Before::Paused, 0},
          Case{"paused, forward", Before::Paused, 44101},
          Case{"played to its end, back", Before::PlayedToTheEnd, 30011}}) {
        SCOPED_TRACE(c.what);
        uint32_t h = stream(bytes);
        ASSERT_NE(h, 0u);
        if (c.before != Before::NeverPlayed) {
            BASS_ChannelPlay(h, 0);
            // Three seconds outlast the 2 s stream, so it has stopped by the time of the seek.
            mix(c.before == Before::PlayedToTheEnd ? 3 * 44100 : 20000);
        }
        if (c.before == Before::Paused) BASS_ChannelPause(h);
        ASSERT_EQ(BASS_ChannelSetPosition(h, c.target * 4, BASS_POS_BYTE), 1);
        // The position must be right at once, before any mix has run.
        EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), c.target * 4);
        BASS_ChannelPlay(h, 0);
        std::vector<int16_t> out = mix(3000);
        std::vector<int16_t> expected(whole.begin() + long(2 * c.target), whole.begin() + long(2 * (c.target + 3000)));
        // Equal sample for sample, which holds only while no other channel sounds, the volume is
        // full and the rates match.
        EXPECT_EQ(out, expected);
        BASS_ChannelPause(h);
        bassFreeChannel(h);
    }
}

TEST_F(MixTest, AStreamIsDecodedAsItPlaysAndEachFrameOnce) {
    const std::vector<unsigned char> bytes = makeOgg(1.0, 44100, 2);
    // The length comes from the decoder, so the counts below do not rest on the encoder keeping
    // exactly 44100 frames.
    const uint64_t length = decodeWhole(bytes).size() / 2;
    uint32_t h = stream(bytes);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(bassStreamFramesDecoded(h), 0u) << "nothing is decoded before play";
    BASS_ChannelPlay(h, 0);
    // 50 blocks of 441 frames play 22050, half a second; the 8192 in the bound is how far decoding
    // may run ahead.
    for (int block = 0; block < 50; ++block) mix(441);
    // Only a short way ahead of what has been played.
    EXPECT_LE(bassStreamFramesDecoded(h), 22050u + 8192u);
    // Pausing, resuming and a seek to where it stands decode nothing again.
    BASS_ChannelPause(h);
    mix(441);
    // A seek to the current position must keep what is already decoded; decoding it again would
    // push the final count above `length`.
    BASS_ChannelSetPosition(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_POS_BYTE);
    BASS_ChannelPlay(h, 0);
    // 44100 more frames, on top of the 22050 played, carry the stream past its end.
    for (int block = 0; block < 100; ++block) mix(441);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), length * 4);
    EXPECT_EQ(bassStreamFramesDecoded(h), length);
    bassFreeChannel(h);
}

TEST_F(MixTest, AFileCutShortPlaysWhatItHasAndStops) {
    std::vector<unsigned char> bytes = makeOgg(8.0, 44100, 2);
    // The headers stand at the front and survive the cut; the tail is lost, perhaps in the middle
    // of a page.
    bytes.resize(bytes.size() * 6 / 10);
    // Decoding the same cut bytes with libvorbisfile gives the exact frame where the mixer should
    // stop.
    const uint64_t decodable = decodeWhole(bytes).size() / 2;
    ASSERT_GT(decodable, 44100u);
    uint32_t h = stream(bytes);
    ASSERT_NE(h, 0u) << "its headers are whole";
    BASS_ChannelPlay(h, 0);
    // 5 s of mixing, against roughly 4.8 s of sound left by the cut.
    for (int block = 0; block < 500; ++block) mix(441);
    EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), decodable * 4);
    // Seeks anywhere, past what is left included, neither hang nor crash.
    for (double seconds : {7.9, 0.5, 3.0}) {
        BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, seconds), BASS_POS_BYTE);
        BASS_ChannelPlay(h, 0);
        for (int block = 0; block < 500; ++block) mix(441);
        EXPECT_EQ(BASS_ChannelIsActive(h), BASS_ACTIVE_STOPPED);
    }
    bassFreeChannel(h);
}

}  // namespace
