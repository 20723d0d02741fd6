// The show's pixel letters: one 5-pixel-wide glyph per character, drawn on a
// grid of 12 rows (3 rows of accent room above the capitals, 7 rows from cap
// line to baseline, 2 rows of descender). The same shapes are stamped into the
// pictures and turned into the TrueType font.
//
// Contract: pixelGlyph never fails; a character without a shape gives the
// hollow box of .notdef. fontCharacters lists, in glyph order after .notdef,
// the 130 character codes the font maps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int kGlyphColumns = 5;
constexpr int kGlyphRows = 12;
// Row of the grid that sits directly on the baseline's upper side.
constexpr int kBaselineRow = 9;
// Horizontal distance from one letter to the next, in pixels.
constexpr int kGlyphAdvance = 6;

struct PixelGlyph {
    // rows[r] bit c (c = 0 is the left column) is one lit pixel.
    std::array<uint8_t, kGlyphRows> rows{};
};

bool pixelLit(const PixelGlyph& glyph, int column, int row);

// The shape of a character code (ASCII 32-126 and the Latin-1 letters of
// fontCharacters); anything else gives notdefGlyph().
PixelGlyph pixelGlyph(uint32_t code);
PixelGlyph notdefGlyph();
bool hasPixelGlyph(uint32_t code);

// Character codes in font glyph order (glyph 0 is .notdef, glyph i+1 is
// fontCharacters()[i]).
const std::vector<uint32_t>& fontCharacters();
