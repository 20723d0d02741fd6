// The XM writer: what it refuses, and what a player reads back from what it
// writes.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <functional>
#include <string>

#include "tools/music/xm_module.h"

namespace {

// Two channels, one 4-row pattern, one looped 8-frame sample.
XmModule smallModule() {
    XmModule m;
    m.title = "test";
    m.tracker = "test";
    m.channels = 2;
    m.defaultSpeed = 4;
    m.defaultBpm = 120;
    m.patterns.push_back(makeXmPattern(4, 2));
    m.orders = {0};
    XmInstrument ins;
    ins.name = "square";
    // The loop covers all 8 frames, so moving loopStart to 4 without shortening the loop makes it
    // end at frame 12, past the data. A refusal case below relies on this.
    ins.sample.data = {1000, 1000, 1000, 1000, -1000, -1000, -1000, -1000};
    ins.sample.loopStart = 0;
    ins.sample.loopLength = 8;
    // Each point is a tick and a value. The sustain index 1 picks {10, 32}; with three points the
    // last usable index is 2, which is why a case below tries 3.
    ins.volumeEnvelope.points = {{0, 64}, {10, 32}, {20, 0}};
    ins.volumeEnvelope.sustain = 1;
    m.instruments.push_back(ins);
    return m;
}

// One way to spoil a valid module: breakIt edits the copy it is handed in place, and what names
// the case in the failure message.
struct Refusal {
    const char* what;
    std::function<void(XmModule&)> breakIt;
};

TEST(XmWriter, RefusesModulesThatBreakTheFormat) {
    const Refusal cases[] = {
        {"no channels", [](XmModule& m) { m.channels = 0; }},
        {"more than 32 channels", [](XmModule& m) { m.channels = 34; }},
        {"odd channel count",
         [](XmModule& m) {
             // The pattern is rebuilt for 3 channels so that its cell count agrees with the
             // header, which leaves the odd number as the reason for refusal.
             m.channels = 3;
             m.patterns[0] = makeXmPattern(4, 3);
         }},
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"257 orders", [](XmModule& m) { m.orders.assign(257, 0); }},
        {"order names a missing pattern", [](XmModule& m) { m.orders = {1}; }},
        {"restart beyond the song", [](XmModule& m) { m.restartPosition = 1; }},
        {"speed 0", [](XmModule& m) { m.defaultSpeed = 0; }},
        {"BPM below 32", [](XmModule& m) { m.defaultBpm = 31; }},
        {"pattern of 0 rows", [](XmModule& m) { m.patterns[0] = makeXmPattern(0, 2); }},
        {"pattern of 257 rows", [](XmModule& m) { m.patterns[0] = makeXmPattern(257, 2); }},
        {"cells for another channel count", [](XmModule& m) { m.patterns[0] = makeXmPattern(4, 4); }},
        {"note past key-off", [](XmModule& m) { m.patterns[0].cells[0].note = 98; }},
        {"missing instrument", [](XmModule& m) { m.patterns[0].cells[0].instrument = 2; }},
        {"sample volume above 64", [](XmModule& m) { m.instruments[0].sample.volume = 65; }},
        {"loop past the sample end", [](XmModule& m) { m.instruments[0].sample.loopStart = 4; }},
        {"sustain point past the envelope", [](XmModule& m) { m.instruments[0].volumeEnvelope.sustain = 3; }},
        {"loop start without loop end", [](XmModule& m) { m.instruments[0].volumeEnvelope.loopStart = 0; }},
        {"envelope ticks going back", [](XmModule& m) { m.instruments[0].volumeEnvelope.points[1][0] = 0; }},
        {"envelope value above 64", [](XmModule& m) { m.instruments[0].volumeEnvelope.points[0][1] = 65; }},
        {"13 envelope points",
         [](XmModule& m) {
             auto& p = m.instruments[0].volumeEnvelope.points;
             p.clear();
             // Ticks run 0, 2, up to 24 and the values stay at 10, so order and range are both
             // valid and only the count of 13 goes over the format's limit of 12 points.
             for (uint16_t i = 0; i < 13; ++i) p.push_back({uint16_t(i * 2), 10});
             m.instruments[0].volumeEnvelope.sustain = -1;
         }},
    };
    // Every case below expects an empty result, so a fixture that was itself refused would make
    // them all pass without testing anything. The assertion ends the test in that event.
    ASSERT_FALSE(writeXm(smallModule()).empty()) << "the fixture itself must be valid";
    for (const Refusal& c : cases) {
        // Each case starts from a fresh module, so one case's damage can't cause the refusal seen
        // in the next.
        XmModule m = smallModule();
        c.breakIt(m);
        EXPECT_TRUE(writeXm(m).empty()) << c.what;
    }
}

// Owns a libopenmpt module for the length of a test. Copying is deleted because two copies would
// destroy the same handle twice. The handle is null when loading fails, so a test has to assert on
// mod before it calls command.
struct Loaded {
    openmpt_module* mod = nullptr;
    explicit Loaded(const std::vector<uint8_t>& b) {
        // The library doesn't need the bytes once this call returns, which lets a test pass the
        // temporary vector from writeXm straight in.
        mod = openmpt_module_create_from_memory2(b.data(), b.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
    }
    ~Loaded() {
        if (mod) openmpt_module_destroy(mod);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    // Reads pattern 0 only; which selects the column, using one of the OPENMPT_MODULE_COMMAND
    // values.
    int command(int row, int channel, int which) const {
        return openmpt_module_get_pattern_row_channel_command(mod, 0, row, channel, which);
    }
};

// Packing drops empty columns; a player must still find every column where
// it was, including a cell with all five and one with none.
TEST(XmWriter, PatternCellsReadBackColumnByColumn) {
    XmModule m = smallModule();
    // The cells are indexed as row * 2 + channel, and each one lists note, instrument, volume,
    // effect and effect parameter in that order.
    XmPattern& p = m.patterns[0];
    p.cells[0] = {49, 1, 0x50, 0x0F, 0x74};   // every column
    p.cells[1] = {58, 0, 0, 0, 0};            // note only
    p.cells[2 * 1 + 1] = {0, 0, 0x30, 0, 0};  // volume only, row 1 channel 1
    p.cells[2 * 2 + 0] = {kXmKeyOff, 0, 0, 0, 0};
    p.cells[2 * 3 + 1] = {0, 0, 0, 0x0F, 0x06};
    const Loaded l(writeXm(m));
    ASSERT_NE(l.mod, nullptr);
    EXPECT_EQ(openmpt_module_get_num_channels(l.mod), 2);
    EXPECT_EQ(openmpt_module_get_pattern_num_rows(l.mod, 0), 4);

    const int note = OPENMPT_MODULE_COMMAND_NOTE;
    const int instrument = OPENMPT_MODULE_COMMAND_INSTRUMENT;
    const int volume = OPENMPT_MODULE_COMMAND_VOLUME;
    const int param = OPENMPT_MODULE_COMMAND_PARAMETER;
    // The library numbers notes in its own way, so the test takes its value for C-4 as a base and
    // checks the distance to the other note: 58 - 49 = 9.
    const int c4 = l.command(0, 0, note);
    EXPECT_GT(c4, 0);
    EXPECT_EQ(l.command(0, 1, note), c4 + 9) << "A-4 lies nine semitones above C-4";
    EXPECT_EQ(l.command(0, 0, instrument), 1);
    // The cell holds 0x50 and the player reports the volume without the 0x10 offset: 0x50 - 0x10 =
    // 64. In the same way 0x30 reads back as 32 below.
    EXPECT_EQ(l.command(0, 0, volume), 64);
    EXPECT_EQ(l.command(0, 0, param), 0x74);
    EXPECT_EQ(l.command(0, 1, instrument), 0);
    EXPECT_EQ(l.command(1, 1, volume), 32);
    EXPECT_EQ(l.command(1, 0, note), 0) << "an empty cell stays empty";
    EXPECT_GT(l.command(2, 0, note), 120) << "key-off is a special note, not a pitch";
    EXPECT_EQ(l.command(3, 1, param), 0x06);
    EXPECT_EQ(l.command(3, 0, note), 0);
}

TEST(XmWriter, HeaderAndInstrumentReadBack) {
    XmModule m = smallModule();
    m.title = "A title longer than twenty bytes";
    m.instruments[0].name = "square wave";
    const std::vector<uint8_t> bytes = writeXm(m);
    // Guards the fixed byte range read on the next line, which would run off the end of a refused,
    // empty result.
    ASSERT_GT(bytes.size(), 80u);
    // The title field follows the 17 bytes of identifying text that open an XM file and is 20
    // bytes wide, so the cut falls just after the space that follows "than".
    EXPECT_EQ(std::string(bytes.begin() + 17, bytes.begin() + 37), "A title longer than ") << "cut at 20 bytes";
    const Loaded l(bytes);
    ASSERT_NE(l.mod, nullptr);
    EXPECT_EQ(openmpt_module_get_num_instruments(l.mod), 1);
    EXPECT_EQ(openmpt_module_get_num_samples(l.mod), 1);
    const char* name = openmpt_module_get_instrument_name(l.mod, 0);
    EXPECT_STREQ(name, "square wave");
    // Strings returned by libopenmpt belong to the caller and must be given back through this
    // function, after their last use.
    openmpt_free_string(name);
    // Nothing has been played yet, so the current speed and tempo are still the defaults from the
    // header.
    EXPECT_EQ(openmpt_module_get_current_speed(l.mod), 4);
    EXPECT_EQ(openmpt_module_get_current_tempo(l.mod), 120);
}

// Samples are stored as 16-bit deltas from the previous value; the deltas wrap
// around, so full-scale swings must come back exactly.
TEST(XmWriter, SampleDataIsDeltaCodedAndWraps) {
    XmModule m = smallModule();
    // Eight frames again, so the fixture's loop still fits. The step from 32767 to -32768 is
    // -65535, which doesn't fit in 16 bits and is stored as 1; the step back is stored as -1.
    m.instruments[0].sample.data = {0, 32767, -32768, 32767, 5, -5, 0, 1};
    const std::vector<uint8_t> bytes = writeXm(m);
    ASSERT_GE(bytes.size(), 16u);
    const size_t start = bytes.size() - 16;  // the one sample closes the file
    int16_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Joins two little-endian bytes into a delta and adds it modulo 65536: 32767 + 1 becomes
        // 32768, which reads as -32768 in 16 signed bits.
        value = int16_t(uint16_t(value) + uint16_t(bytes[start + 2 * i] | bytes[start + 2 * i + 1] << 8));
        EXPECT_EQ(value, m.instruments[0].sample.data[i]) << "frame " << i;
    }
}

}  // namespace
