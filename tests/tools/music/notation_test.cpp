// The pattern notation the scores are written in.
#include <gtest/gtest.h>

#include "tools/music/score.h"

namespace {

// Numbers count semitones from C0 = 1, so a name comes to 12 * octave + semitone + 1: A4 is 48 + 9
// + 1 = 58. A sharp adds one and a flat takes one away, which is why C#5 and Db5 both give 62.
TEST(Notation, NoteNames) {
    const struct {
        const char* name;
        int number;
    } cases[] = {{"C0", 1}, {"C4", 49}, {"A4", 58}, {"C#5", 62}, {"Db5", 62}, {"Bb1", 23}, {"B7", 96}, {"E1", 17}};
    for (const auto& c : cases) EXPECT_EQ(noteNumber(c.name), c.number) << c.name;
}

TEST(NotationDeath, UnreadableNoteAborts) {
    EXPECT_DEATH(noteNumber("H4"), "bad note");
    EXPECT_DEATH(noteNumber("C"), "bad note");
    EXPECT_DEATH(noteNumber("C#"), "bad note");
    EXPECT_DEATH(noteNumber("C44"), "bad note");
    XmPattern p = makeXmPattern(4, 1);
    // The first token has no ":length", so the token itself is refused. "X5:2" on the next line is
    // well formed and gets as far as the note name before it fails.
    EXPECT_DEATH(phrase(p, 1, 0, 0, 1, "E5 C5:2"), "bad token");
    EXPECT_DEATH(phrase(p, 1, 0, 0, 1, "X5:2"), "bad note");
}

constexpr int kChannels = 2;

// Cells lie row after row, so row 2 channel 1 is cell 2 * 2 + 1 = 5. The row width is fixed at
// kChannels, so the pattern must have been made with that many channels.
const XmCell& at(const XmPattern& p, int row, int channel) { return p.cells[size_t(row * kChannels + channel)]; }

TEST(Notation, HitsSetVolumesByLetter) {
    XmPattern p = makeXmPattern(8, kChannels);
    // One character fills one row, starting at row 2: X gives 64, x 46, o 30 and g 18, while '.'
    // and '-' leave rows 4 and 7 empty.
    hits(p, kChannels, 1, 2, 3, "Xx.og-");
    const int expected[8] = {0, 0, 64, 46, 0, 30, 18, 0};
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(at(p, row, 0).note, 0);
        if (expected[row] == 0) {
            EXPECT_EQ(at(p, row, 1).note, 0) << "row " << row;
            continue;
        }
        EXPECT_EQ(at(p, row, 1).note, 49) << "row " << row;
        EXPECT_EQ(at(p, row, 1).instrument, 3);
        // The volume column holds 0x10 plus the volume, so 64 is stored as 0x50 and 0 is left to
        // mean that no volume is set.
        EXPECT_EQ(at(p, row, 1).volume, 0x10 + expected[row]) << "row " << row;
    }
}

TEST(Notation, PhraseReleasesNotesBeforeRestsAndAtTheEnd) {
    XmPattern p = makeXmPattern(16, kChannels);
    EXPECT_EQ(phrase(p, kChannels, 0, 0, 7, "E5:2 C5:2 -:4 A4:3~ G4:1 B4:2", 40), 14) << "where the line ends";
    EXPECT_EQ(at(p, 0, 0).note, noteNumber("E5"));
    EXPECT_EQ(at(p, 0, 0).volume, 0x10 + 40);
    EXPECT_EQ(at(p, 0, 0).instrument, 7);
    EXPECT_EQ(at(p, 2, 0).note, noteNumber("C5")) << "a note followed by a note is not released";
    EXPECT_EQ(at(p, 4, 0).note, kXmKeyOff) << "released where the rest begins";
    EXPECT_EQ(at(p, 8, 0).note, noteNumber("A4"));
    EXPECT_EQ(at(p, 11, 0).note, noteNumber("G4"));
    EXPECT_EQ(at(p, 12, 0).note, noteNumber("B4"));
    EXPECT_EQ(at(p, 14, 0).note, kXmKeyOff) << "released after the last note";
    for (int row : {1, 3, 5, 6, 7, 9, 10, 13, 15}) EXPECT_EQ(at(p, row, 0).note, 0) << "row " << row;
}

TEST(Notation, TiedNoteIsNotReleasedAndNothingSpillsPastThePattern) {
    XmPattern p = makeXmPattern(4, kChannels);
    // Starting at row 2, A4 takes row 2, the rest row 3 and C5 rows 4 to 7, so the returned end is
    // 2 + 1 + 1 + 4 = 8 although the pattern has only rows 0 to 3.
    EXPECT_EQ(phrase(p, kChannels, 1, 2, 1, "A4:1~ -:1 C5:4", 0), 8) << "past the pattern's 4 rows";
    EXPECT_EQ(at(p, 2, 1).note, noteNumber("A4"));
    EXPECT_EQ(at(p, 3, 1).note, 0) << "tied over the rest";
    EXPECT_EQ(at(p, 2, 1).volume, 0) << "volume 0 leaves the sample's own";
    for (const XmCell& c : p.cells) EXPECT_NE(c.note, noteNumber("C5")) << "C5 starts past the last row";
}

}  // namespace
