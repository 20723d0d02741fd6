// The captions' bitmap font: 256 GL display lists, one per Windows-1252 code,
// built with FreeType from a font's bytes.
//
// Contract: buildFontLists reserves 256 lists in the current GL context and
// returns the first one's name (0 when GL gives none). It compiles codes 0 to
// 254 as bitmaps of the font in `bytes`, an em `pixelHeight` pixels high,
// when the font's family name is `faceName`; list 255 stays empty, and so do
// all of them when the bytes are no font, the family is another or the
// height is not positive. Glyphs of a font lighter than heavy are emboldened.
#pragma once

#include <cstdint>
#include <string>

uint32_t buildFontLists(const unsigned char* bytes, uint32_t length, const char* faceName, int pixelHeight);

// The family name of the font in `bytes` (any thread, no GL); "" when the
// bytes are no font FreeType reads or it names no family. A content
// folder's font is taken under its own family.
std::string fontFamilyName(const unsigned char* bytes, uint32_t length);

// The em height of the captions' font on a display this wide: a 25th of it.
constexpr int fontPixelHeight(int32_t displayWidth) { return displayWidth / 25; }
