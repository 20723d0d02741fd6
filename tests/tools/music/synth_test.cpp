// The synthesised instruments: tuning, click-free loops and one-shots, level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "tools/music/synth.h"

namespace {

constexpr double kC4 = 261.6255653005986;

// Playback rate of note C-4 under XM's linear frequency table.
double c4Rate(const XmSample& s) { return 8363.0 * std::pow(2.0, (s.relativeNote + s.finetune / 128.0) / 12.0); }

double cents(double a, double b) { return 1200.0 * std::log2(a / b); }

TEST(Tuning, NoteC4PlaysC4OrTheSamplesOwnRate) {
    const struct {
        double rate, hz;
    } cases[] = {{44100, 0},
                 {22050, 0},
                 {8363, 0},
                 {44100, 44100.0 / 169},
                 {44100, 44100.0 / 674},
                 {22050, 523.2511},
                 {44100, 44100.0 / 84},
                 {8000, 30.0},
                 {44100, 7040.0},
                 {33452, 261.6256}};
    for (const auto& c : cases) {
        XmSample s;
        tuneSample(s, c.rate, c.hz);
        EXPECT_GE(s.finetune, -64);
        EXPECT_LE(s.finetune, 63);
        if (c.hz == 0) {
            EXPECT_NEAR(cents(c4Rate(s), c.rate), 0.0, 0.5) << "rate " << c.rate;
        } else {
            // The waveform's fundamental, played at C-4's rate.
            EXPECT_NEAR(cents(c4Rate(s) * c.hz / c.rate, kC4), 0.0, 0.5) << "rate " << c.rate << " hz " << c.hz;
        }
    }
}

struct Made {
    const char* name;
    std::function<XmInstrument()> make;
};

const Made kAll[] = {
    {"kick", makeKick},
    {"snare", makeSnare},
    {"closed hat", makeClosedHat},
    {"open hat", makeOpenHat},
    {"clap", makeClap},
    {"bass", makeBass},
    {"lead", makeLead},
    {"pad", makePad},
    {"pluck", makePluck},
    {"bell", makeBell},
    {"noise sweep", makeNoiseSweep},
};

int maxStep(const std::vector<int16_t>& d, size_t from, size_t to) {
    int m = 0;
    for (size_t i = from + 1; i < to; ++i) m = std::max(m, std::abs(int(d[i]) - int(d[i - 1])));
    return m;
}

// A loop must join no harder than its own steepest step; a one-shot must start
// and end at rest. Either way a click would be heard at every note.
TEST(Instruments, JoinWithoutClicks) {
    for (const Made& m : kAll) {
        const XmInstrument ins = m.make();
        const XmSample& s = ins.sample;
        ASSERT_GT(s.data.size(), 100u) << m.name;
        if (s.loopLength > 0) {
            const size_t end = s.loopStart + s.loopLength;
            ASSERT_LE(end, s.data.size()) << m.name;
            const int join = std::abs(int(s.data[end - 1]) - int(s.data[s.loopStart]));
            EXPECT_LE(join, maxStep(s.data, s.loopStart, end)) << m.name;
            EXPECT_LE(std::abs(int(s.data[0])), 330) << m.name << " starts with a jump";
        } else {
            EXPECT_LE(std::abs(int(s.data.front())), 330) << m.name << " starts with a jump";
            EXPECT_LE(std::abs(int(s.data.back())), 330) << m.name << " stops with a jump";
        }
    }
}

TEST(Instruments, NormalisedBelowFullScaleAndNamed) {
    std::vector<std::string> names;
    for (const Made& m : kAll) {
        const XmInstrument ins = m.make();
        int peak = 0;
        for (int16_t v : ins.sample.data) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GT(peak, 29000) << m.name;
        EXPECT_LT(peak, 32000) << m.name;
        EXPECT_EQ(ins.name, m.name);
        EXPECT_LE(ins.name.size(), 22u);
    }
}

// The bass and the pluck loop one period of their waveform, so note C-4 must
// play that loop at the pitch C4.
TEST(Instruments, SinglePeriodLoopsPlayC4AtC4) {
    for (const Made& m : {kAll[5], kAll[8]}) {
        const XmSample s = m.make().sample;
        ASSERT_GT(s.loopLength, 0u) << m.name;
        EXPECT_NEAR(cents(c4Rate(s) / double(s.loopLength), kC4), 0.0, 0.5) << m.name;
    }
}

}  // namespace
