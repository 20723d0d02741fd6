// The committed music: the module that is the show's clock and the closing
// stream, checked as the show's audio side will play them.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/music/music.h"
#include "tools/music/score.h"

namespace {

constexpr double kRowsPerSecond = 30.933332443237305;  // the show's clock
constexpr double kShowRowsPerBeat = 16.0;
constexpr int kRate = 44100;
constexpr int kMinusOneDbfs = 29204;  // 32768 * 10^(-1/20)

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

const std::string kModulePath = std::string(MUSIC_EXERES_DIR) + "/music.xm";
const std::string kStreamPath = std::string(MUSIC_EXERES_DIR) + "/brisel2.ogg";

// A module loaded as the show plays it: once, stopping at its end.
struct Player {
    openmpt_module* mod = nullptr;
    explicit Player(const std::vector<uint8_t>& bytes) {
        mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
        if (!mod) return;
        openmpt_module_set_repeat_count(mod, 0);
        openmpt_module_ctl_set_text(mod, "play.at_end", "stop");
        openmpt_module_ctl_set_integer(mod, "dither", 0);
    }
    ~Player() {
        if (mod) openmpt_module_destroy(mod);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
};

// Where each row of the song starts, in seconds, found by rendering in steps
// of 32 frames (0.7 ms) and noting the first step after which the row plays. Rows
// are counted through the whole song (all orders); `rowsBefore` of an order
// is the number of song rows ahead of it.
struct RowTimes {
    std::vector<double> start;    // by song row
    std::vector<int> rowsBefore;  // by order
    bool wentBack = false;        // a later position reported an earlier row
    double seconds = 0;           // rendered length
    int peak = 0;
    std::vector<double> rmsPerSecond;
};

RowTimes renderRows(const std::vector<uint8_t>& bytes, int rate = kRate) {
    RowTimes t;
    Player p(bytes);
    if (!p.mod) return t;
    const int orders = openmpt_module_get_num_orders(p.mod);
    int total = 0;
    for (int o = 0; o < orders; ++o) {
        t.rowsBefore.push_back(total);
        total += openmpt_module_get_pattern_num_rows(p.mod, openmpt_module_get_order_pattern(p.mod, o));
    }
    t.start.assign(size_t(total), -1.0);
    int16_t buffer[64];
    long frames = 0;
    int last = -1;
    bool back = false;  // counts only if audio follows: at its end the player rewinds
    double energy = 0;
    long energyFrames = 0;
    for (;;) {
        const size_t n = openmpt_module_read_interleaved_stereo(p.mod, rate, 32, buffer);
        if (n == 0) break;
        t.wentBack = t.wentBack || back;
        for (size_t i = 0; i < 2 * n; ++i) {
            t.peak = std::max(t.peak, std::abs(int(buffer[i])));
            energy += double(buffer[i]) * buffer[i];
        }
        energyFrames += long(n);
        if (energyFrames >= rate) {
            t.rmsPerSecond.push_back(std::sqrt(energy / (2.0 * double(energyFrames))) / 32768.0);
            energy = 0;
            energyFrames = 0;
        }
        // The row now playing began within this step: take its middle.
        const int order = openmpt_module_get_current_order(p.mod);
        const int row = openmpt_module_get_current_row(p.mod);
        if (order >= 0 && order < orders) {
            const int songRow = t.rowsBefore[size_t(order)] + row;
            if (songRow < last) back = true;
            if (songRow > last && songRow < total) t.start[size_t(songRow)] = (double(frames) + 0.5 * double(n)) / rate;
            last = std::max(last, songRow);
        }
        frames += long(n);
    }
    t.seconds = double(frames) / rate;
    return t;
}

double dbfs(double level) { return 20.0 * std::log10(std::max(level, 1e-9)); }

// A row's start is known to within half a 32-frame step (0.4 ms), and libopenmpt rounds each tick to whole samples (950
// for 950.43 at 116 BPM, 0.045 % fast), so beats may run early by that share of the time.
double beatTolerance(double seconds) { return 0.002 + 0.0006 * seconds; }

class OpeningModule : public testing::Test {
protected:
    static void SetUpTestSuite() {
        bytes_ = new std::vector<uint8_t>(readFile(kModulePath));
        rows_ = new RowTimes(renderRows(*bytes_));
    }
    static void TearDownTestSuite() {
        delete bytes_;
        delete rows_;
    }
    static std::vector<uint8_t>* bytes_;
    static RowTimes* rows_;
};
std::vector<uint8_t>* OpeningModule::bytes_ = nullptr;
RowTimes* OpeningModule::rows_ = nullptr;

uint16_t word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST_F(OpeningModule, HeaderHasTheAgreedLayout) {
    const std::vector<uint8_t>& b = *bytes_;
    ASSERT_GT(b.size(), 336u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
    EXPECT_NE(std::string(b.begin() + 17, b.begin() + 37).find_first_not_of(' '), std::string::npos)
        << "the title is blank";
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(word(b, 58), 0x0104) << "format version";
    EXPECT_EQ(word(b, 60) | word(b, 62) << 16, 276) << "header size";
    EXPECT_EQ(word(b, 64), 33) << "song length";
    EXPECT_EQ(word(b, 68), 24) << "channels";
    EXPECT_EQ(word(b, 70), 32) << "patterns";
    EXPECT_EQ(word(b, 72), 11) << "instruments";
    EXPECT_EQ(word(b, 74) & 1, 1) << "linear frequency table";
    EXPECT_EQ(word(b, 76), 4) << "default speed";
    EXPECT_EQ(word(b, 78), 120) << "default BPM";
}

TEST_F(OpeningModule, LibopenmptReadsTheSameLayout) {
    Player p(*bytes_);
    ASSERT_NE(p.mod, nullptr);
    EXPECT_EQ(openmpt_module_get_num_channels(p.mod), 24);
    EXPECT_EQ(openmpt_module_get_num_patterns(p.mod), 32);
    EXPECT_EQ(openmpt_module_get_num_instruments(p.mod), 11);
    EXPECT_EQ(openmpt_module_get_num_orders(p.mod), 33);
    for (int pattern = 0; pattern < 32; ++pattern) EXPECT_EQ(openmpt_module_get_pattern_num_rows(p.mod, pattern), 64);
    const char* type = openmpt_module_get_metadata(p.mod, "type");
    EXPECT_STREQ(type, "xm");
    openmpt_free_string(type);
}

// The module is the show's clock: it must run through its orders, never
// jumping back, for longer than the show (about 102 s).
TEST_F(OpeningModule, PlaysForwardForAtLeast110Seconds) {
    EXPECT_GE(rows_->seconds, 110.0);
    EXPECT_FALSE(rows_->wentBack);
    for (size_t r = 0; r < rows_->start.size(); ++r)
        ASSERT_GE(rows_->start[r], 0.0) << "song row " << r << " never played";
}

// One beat every 16 rows of the show's clock is one beat every 4 module rows.
TEST_F(OpeningModule, BeatsFallOnTheShowsGrid) {
    for (int beat : {0, 1, 2, 3, 4, 15, 16, 17, 31, 32, 48, 52, 53, 54, 100, 150, 212}) {
        const double expected = beat * kShowRowsPerBeat / kRowsPerSecond;
        const size_t songRow = size_t(beat) * kRowsPerBeat;
        ASSERT_LT(songRow, rows_->start.size());
        EXPECT_NEAR(rows_->start[songRow], expected, beatTolerance(expected)) << "beat " << beat;
        // Halfway to the next beat the module is two rows on.
        EXPECT_NEAR(rows_->start[songRow + 2], expected + 8.0 / kRowsPerSecond, beatTolerance(expected))
            << "half beat after beat " << beat;
    }
}

// Heard in the opening (to the fade at show row 862), below full scale,
// without gaps; silent once the show has faded it out.
TEST_F(OpeningModule, LevelsFitTheShow) {
    EXPECT_LT(rows_->peak, kMinusOneDbfs) << dbfs(rows_->peak / 32768.0) << " dBFS";
    const int fadeEnd = int(862.0 / kRowsPerSecond);
    ASSERT_GT(rows_->rmsPerSecond.size(), size_t(40));
    for (int s = 0; s < fadeEnd; ++s) EXPECT_GT(dbfs(rows_->rmsPerSecond[size_t(s)]), -36.0) << "second " << s;
    for (size_t s = 32; s < rows_->rmsPerSecond.size(); ++s) EXPECT_EQ(rows_->rmsPerSecond[s], 0.0) << "second " << s;
}

// The closing stream's module, at the rate the stream is rendered at: once
// the stream starts at show row 920 its beats must land on show rows that are
// multiples of 16, all the way to the end of the show.
TEST(ClosingModule, FirstDownbeatHalfABeatInThenOnTheGrid) {
    const std::vector<uint8_t> bytes = writeXm(composeClosing());
    ASSERT_FALSE(bytes.empty());
    const RowTimes rows = renderRows(bytes, kStreamRenderRate);
    ASSERT_GE(rows.rowsBefore.size(), 2u);
    const size_t downbeat = size_t(rows.rowsBefore[1]);
    EXPECT_EQ(downbeat, 2u) << "pickup rows before the first downbeat";
    const double offset = 8.0 / kRowsPerSecond;
    const int lastBeat = int((3168.0 - 928.0) / kShowRowsPerBeat);
    for (int beat : {0, 1, 2, 4, 16, 32, 64, 100, lastBeat}) {
        const double expected = offset + beat * kShowRowsPerBeat / kRowsPerSecond;
        const size_t songRow = downbeat + size_t(beat) * kRowsPerBeat;
        ASSERT_LT(songRow, rows.start.size());
        EXPECT_NEAR(rows.start[songRow], expected, 0.001) << "beat " << beat;
    }
    EXPECT_FALSE(rows.wentBack);
    EXPECT_LT(rows.peak, kMinusOneDbfs);
}

// A note of an instrument that holds (a looped sample with a sustain point)
// sounds until a key-off or the next note on its channel; in both songs each
// must end within four bars, or it would hang on into the next section.
TEST(Compositions, HeldNotesAreReleasedWithinFourBars) {
    for (const XmModule& m : {composeOpening(), composeClosing()}) {
        std::vector<bool> holds(m.instruments.size() + 1, false);
        for (size_t i = 0; i < m.instruments.size(); ++i) {
            const XmInstrument& ins = m.instruments[i];
            holds[i + 1] = ins.sample.loopLength > 0 && ins.volumeEnvelope.sustain >= 0;
        }
        std::vector<long> heldSince(size_t(m.channels), -1);
        long songRow = 0;
        for (uint8_t order : m.orders) {
            const XmPattern& p = m.patterns[order];
            for (int row = 0; row < p.rows; ++row, ++songRow) {
                for (int ch = 0; ch < m.channels; ++ch) {
                    const XmCell& c = p.cells[size_t(row * m.channels + ch)];
                    if (c.note != 0) heldSince[size_t(ch)] = -1;
                    if (c.note != 0 && c.note != kXmKeyOff && holds[c.instrument]) heldSince[size_t(ch)] = songRow;
                    if (heldSince[size_t(ch)] >= 0) {
                        ASSERT_LE(songRow - heldSince[size_t(ch)], 4 * kRowsPerBar)
                            << m.title << ": channel " << ch << " holds a note from song row " << heldSince[size_t(ch)];
                    }
                }
            }
        }
    }
}

struct DecodedStream {
    bool opened = false;
    long rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

DecodedStream decode(const std::string& path) {
    DecodedStream d;
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return d;
    d.opened = true;
    const vorbis_info* info = ov_info(&vf, -1);
    d.rate = info->rate;
    d.channels = info->channels;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i) {
            for (int c = 0; c < d.channels; ++c) d.samples.push_back(pcm[c][i]);
        }
    }
    ov_clear(&vf);
    return d;
}

TEST(ClosingStream, DecodesAsLongStereoBelowFullScale) {
    const DecodedStream d = decode(kStreamPath);
    ASSERT_TRUE(d.opened) << kStreamPath;
    EXPECT_EQ(d.rate, 44100);
    ASSERT_EQ(d.channels, 2);
    const double seconds = double(d.samples.size() / 2) / double(d.rate);
    // It starts at show row 920 and must play past row 3168.
    EXPECT_GE(seconds, 76.0);
    EXPECT_GT(seconds, (3168.0 - 920.0) / kRowsPerSecond);
    float peak = 0;
    for (float s : d.samples) peak = std::max(peak, std::fabs(s));
    EXPECT_LT(peak, 0.891f) << dbfs(peak) << " dBFS";
    EXPECT_GT(peak, 0.25f) << "too quiet: " << dbfs(peak) << " dBFS";
}

// The tool reproduces both committed files: the same module bytes and the
// same decoded stream audio.
TEST(Regeneration, ReproducesTheCommittedFiles) {
    MusicOutput out;
    ASSERT_TRUE(makeMusic(out));
    EXPECT_TRUE(out.module == readFile(kModulePath)) << "exeres/music.xm is stale: run the `music` target";

    const std::string fresh = testing::TempDir() + "music_regenerated.ogg";
    FILE* f = std::fopen(fresh.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(out.stream.data(), 1, out.stream.size(), f), out.stream.size());
    std::fclose(f);
    const DecodedStream regenerated = decode(fresh);
    const DecodedStream committed = decode(kStreamPath);
    std::remove(fresh.c_str());
    ASSERT_TRUE(regenerated.opened);
    ASSERT_TRUE(committed.opened);
    EXPECT_TRUE(regenerated.samples == committed.samples) << "exeres/brisel2.ogg is stale: run the `music` target";
}

}  // namespace
