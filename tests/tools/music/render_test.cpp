// Rate conversion and encoding of the stream.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "tools/music/render.h"
#include "tools/vorbis/vorbis_encoder.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Frames are interleaved left, right. The right channel is the left one negated, so a conversion
// that swaps or mixes the channels shows up as a large error.
std::vector<int16_t> sine(double hz, double amplitude, int rate, int frames) {
    std::vector<int16_t> v(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const double s = amplitude * std::sin(2.0 * kPi * hz * i / rate);
        v[size_t(2 * i)] = int16_t(std::lround(s * 32767.0));
        v[size_t(2 * i + 1)] = int16_t(std::lround(-s * 32767.0));
    }
    return v;
}

// A tone keeps its pitch and level through the conversion: compared with the
// same tone generated at the new rate, away from the edges, the error is tiny.
TEST(Resample, KeepsPitchAndLevelAcrossTheBand) {
    for (double hz : {50.0, 1000.0, 9000.0, 16000.0}) {
        const std::vector<float> out = resampleStereo(sine(hz, 0.5, 44080, 44080), 44080, 44100);
        ASSERT_EQ(out.size(), size_t(2 * 44100)) << hz;
        double worst = 0;
        for (int i = 200; i < 44100 - 200; ++i) {
            // The converted samples are floats with full scale at about 1.0, so a tone made at
            // amplitude 0.5 is compared with 0.5 directly.
            const double ideal = 0.5 * std::sin(2.0 * kPi * hz * i / 44100.0);
            worst = std::max(worst, std::fabs(out[size_t(2 * i)] - ideal));
            // The right channel carries the negated tone, so adding the ideal value gives its
            // error.
            worst = std::max(worst, std::fabs(out[size_t(2 * i + 1)] + ideal));
        }
        // The limit is one hundredth of the tone's amplitude of 0.5.
        EXPECT_LT(worst, 0.005) << hz << " Hz";
    }
}

TEST(Resample, LengthFollowsTheRatio) {
    const struct {
        int frames, from, to;
        size_t outFrames;
    } cases[] = {{0, 44080, 44100, 0},         {1, 44080, 44100, 1}, {44080, 44080, 44100, 44100},
                 {44100, 44100, 22050, 22050}, {100, 0, 44100, 0},   {100, 44100, 0, 0}};
    // The expected length is frames * to / from: 44100 frames going from 44100 to 22050 give
    // 22050. A rate of 0 on either side gives an empty result instead of a division by zero.
    for (const auto& c : cases) {
        EXPECT_EQ(resampleStereo(std::vector<int16_t>(size_t(c.frames) * 2, 0), c.from, c.to).size(), 2 * c.outFrames)
            << c.frames << " frames " << c.from << " -> " << c.to;
    }
}

// What is encoded decodes as Vorbis at the same rate and length, and the same
// input gives the same bytes.
TEST(Encode, DecodesBackAtTheSameRateAndLength) {
    // The rates are equal, so the length stays at 44100 frames; the call is here to turn the
    // 16-bit samples into the floats that encodeVorbis takes.
    const std::vector<float> audio = resampleStereo(sine(440.0, 0.5, 44100, 44100), 44100, 44100);
    std::vector<uint8_t> ogg, again;
    const VorbisEncoding encoding = {2, 44100, 0.4f, 1, nullptr};
    ASSERT_TRUE(encodeVorbis(audio, encoding, ogg));
    ASSERT_TRUE(encodeVorbis(audio, encoding, again));
    EXPECT_TRUE(ogg == again);
    const std::string path = testing::TempDir() + "music_encode_test.ogg";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(ogg.data(), 1, ogg.size(), f);
    // Closing the file flushes what is still buffered, so this has to come before the decoder
    // opens the same path.
    std::fclose(f);
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
    EXPECT_EQ(ov_info(&vf, -1)->rate, 44100);
    EXPECT_EQ(ov_info(&vf, -1)->channels, 2);
    // The total counts frames, not single samples: one second of stereo is 44100 here, although
    // the input vector holds 88200 floats.
    EXPECT_EQ(ov_pcm_total(&vf, -1), 44100);
    // ov_fopen opened the file, and ov_clear closes it along with the decoder state. It goes
    // before the removal because some platforms won't delete a file that is still open.
    ov_clear(&vf);
    std::remove(path.c_str());
}

TEST(Encode, RefusesARateTheEncoderCannotTake) {
    std::vector<uint8_t> ogg;
    // First a rate of 0, then a channel count of 0. Both calls share one output vector, which must
    // still be empty after the two refusals.
    EXPECT_FALSE(encodeVorbis(std::vector<float>(200, 0.0f), {2, 0, 0.4f, 1, nullptr}, ogg));
    EXPECT_FALSE(encodeVorbis(std::vector<float>(200, 0.0f), {0, 44100, 0.4f, 1, nullptr}, ogg));
    EXPECT_TRUE(ogg.empty());
}

}  // namespace
