// A small TrueType writer for the show's font: every glyph is made of the
// pixel letters' squares (horizontal runs of lit pixels merged into one
// rectangle contour each), 100 font units to the pixel, 1000 units per em.
//
// Contract: buildFont returns the whole font file (sfnt 1.0 with head, hhea,
// maxp, OS/2, hmtx, cmap format 4, loca, glyf, name and post, each table
// checksummed and the head's checkSumAdjustment set). It cannot fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontNames {
    std::string family;
    std::string style;
    std::string version;
};

std::vector<uint8_t> buildFont(const FontNames& names);
