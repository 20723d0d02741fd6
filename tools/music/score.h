// The two compositions and the pattern notation they are written in.
//
// Contract: composeOpening builds the show's own module (24 channels, 32
// patterns of 64 rows, 11 instruments, 33 orders, header speed 4 at 120 BPM,
// tempo set to 116 BPM / speed 6 by effects in its first row, so that one beat
// is four module rows). composeClosing builds the module rendered into the
// closing stream: 116 BPM with a two-row pickup so that its first downbeat
// lies half a beat into the audio. Both are pure functions of the code.
// The notation helpers ignore what lies outside the pattern; a note name they
// cannot read is a programming error and aborts the composer.
#pragma once

#include <string_view>

#include "tools/music/xm_module.h"

inline constexpr int kRowsPerBeat = 4;
inline constexpr int kRowsPerBar = 16;

// XM note number of a name such as "A4", "C#5" or "Bb1" (C-4 is 49).
int noteNumber(std::string_view name);

// Drum hits on consecutive rows from `row`: 'X' loud, 'x' medium, 'o' soft,
// 'g' ghost, anything else silent.
void hits(XmPattern& p, int channels, int channel, int row, int instrument, std::string_view steps);

// A line of notes from `row`: tokens "E5:4" (note for 4 rows) or "-:2" (rest),
// separated by spaces. A note is released at its end unless the next token is
// a note starting right there; "E5:4~" ties over (no release). volume 0 leaves
// the sample's own volume. Returns the row where the line ends, which may lie
// past the pattern: a release that falls there is the caller's to place.
int phrase(XmPattern& p, int channels, int channel, int row, int instrument, std::string_view text, int volume = 0);

XmModule composeOpening();
XmModule composeClosing();
