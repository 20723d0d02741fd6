// Where a picture has texels that can show: the alpha coverage that the
// texture loader finds in each upload and the fill savings ask about.
//
// Contract: any size is accepted; a null picture or one of no texels covers
// nothing. Asking about any rectangle, inside the picture or not, is safe and
// takes constant time.
#pragma once

#include <cstdint>
#include <vector>

// Where a picture of premultiplied rows, alpha last (top row first), has texels with
// alpha above 0: the bounding rectangle of those texels, and which cells of
// alphaCellSide x alphaCellSide texels hold any, as a summed-area table so
// that any rectangle is asked about in constant time. Layers use it to leave
// out screen areas where a picture can only draw transparent black.
constexpr uint32_t alphaCellSide = 16;
struct AlphaCoverage {
    uint32_t width = 0;  // the picture's size in texels
    uint32_t height = 0;
    uint32_t x0 = 0;  // texels [x0, x1) x [y0, y1); empty when x0 == x1
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    bool opaque = false;   // every texel has alpha 255
    uint32_t columns = 0;  // cells across and down
    uint32_t rows = 0;
    // (columns + 1) x (rows + 1): entry (c, r) counts the occupied cells
    // left of column c and above row r.
    std::vector<uint32_t> cellSums;
};
AlphaCoverage imagingAlphaCoverage(const unsigned char* pixels, uint32_t width, uint32_t height);
// Whether any texel with alpha above 0 lies in texels [x0, x1) x [y0, y1)
// (clamped to the picture), to the precision of a cell.
bool alphaCoverageAny(const AlphaCoverage& coverage, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
