/*
 * Reads a picture's alpha once and keeps a small summary, so that later questions about a
 * rectangle never go back to the pixels. The scan marks the cells that hold a visible texel and
 * narrows a bounding rectangle as it goes, then sums the marks into the table. A question is first
 * clamped to that rectangle and then answered from four table entries, so bounds and table must
 * come from the same scan.
 */
#include "assets/alpha_coverage.h"

#include <algorithm>
#include <cstring>

AlphaCoverage imagingAlphaCoverage(const unsigned char* pixels, uint32_t width, uint32_t height) {
    AlphaCoverage coverage;
    coverage.width = width;
    coverage.height = height;
    // Rounded up, so a partial cell at the edge counts: a width of 40 gives 55 / 16 = 3 columns,
    // the last 8 texels wide.
    coverage.columns = (width + alphaCellSide - 1) / alphaCellSide;
    coverage.rows = (height + alphaCellSide - 1) / alphaCellSide;
    const size_t across = size_t{coverage.columns} + 1;
    // The extra row and column stay zero, so sums along the top and left edges need no special
    // case.
    coverage.cellSums.assign(across * (size_t{coverage.rows} + 1), 0);
    if (pixels == nullptr || width == 0 || height == 0) return coverage;
    std::vector<unsigned char> occupied(size_t{coverage.columns} * coverage.rows, 0);
    uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    bool opaque = true;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = pixels + size_t{y} * width * 4;
        unsigned char* cells = occupied.data() + size_t{y / alphaCellSide} * coverage.columns;
        for (uint32_t cell = 0; cell < coverage.columns; ++cell) {
            const uint32_t from = cell * alphaCellSide;
            const uint32_t to = std::min(width, from + alphaCellSide);
            // Whole texels as words, alpha in the top byte: a loop the
            // compiler runs over several texels at once.
            uint32_t any = 0, all = ~0u;
            for (uint32_t x = from; x < to; ++x) {
                uint32_t texel;
                std::memcpy(&texel, row + size_t{x} * 4, 4);
                any |= texel;
                all &= texel;
            }
            // The top byte of the AND is 255 only if each texel of the run has alpha 255.
            opaque = opaque && all >> 24 == 255;
            if (any >> 24 == 0) continue;
            cells[cell] = 1;
            // The texels that show at either end, looked for only where they
            // could widen the bounds.
            if (from < x0) {
                // Neither search tests for the end of the run: the OR above has shown that some
                // texel in it has alpha above 0, so both stop inside it.
                uint32_t first = from;
                while (row[first * 4 + 3] == 0) ++first;
                x0 = std::min(x0, first);
            }
            if (to > x1) {
                uint32_t last = to - 1;
                while (row[last * 4 + 3] == 0) --last;
                x1 = std::max(x1, last + 1);
            }
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
    }
    coverage.opaque = opaque;
    // With nothing visible x1 is still 0, and the bounds keep their empty default.
    if (x1 > x0) {
        coverage.x0 = x0;
        coverage.y0 = y0;
        coverage.x1 = x1;
        coverage.y1 = y1;
    }
    // Each entry is its own cell plus the sums above and to the left, less the part both of them
    // counted.
    for (uint32_t r = 0; r < coverage.rows; ++r)
        for (uint32_t c = 0; c < coverage.columns; ++c)
            coverage.cellSums[(r + 1) * across + c + 1] =
                occupied[size_t{r} * coverage.columns + c] + coverage.cellSums[r * across + c + 1] +
                coverage.cellSums[(r + 1) * across + c] - coverage.cellSums[r * across + c];
    return coverage;
}

bool alphaCoverageAny(const AlphaCoverage& coverage, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // Clamping comes before the division into cells: it removes negative coordinates, which the
    // casts to size_t would turn into huge indices.
    x0 = std::max<int64_t>(x0, coverage.x0);
    y0 = std::max<int64_t>(y0, coverage.y0);
    x1 = std::min<int64_t>(x1, coverage.x1);
    y1 = std::min<int64_t>(y1, coverage.y1);
    if (x0 >= x1 || y0 >= y1) return false;
    const size_t across = size_t{coverage.columns} + 1;
    // x1 is exclusive, so its last texel picks the last cell: texels 10 to 33 give c0 = 0 and c1 =
    // 32 / 16 + 1 = 3.
    const size_t c0 = size_t(x0 / alphaCellSide), c1 = size_t((x1 - 1) / alphaCellSide) + 1;
    const size_t r0 = size_t(y0 / alphaCellSide), r1 = size_t((y1 - 1) / alphaCellSide) + 1;
    const std::vector<uint32_t>& sums = coverage.cellSums;
    // The unsigned differences may wrap midway, but the final sum is the true count of occupied
    // cells.
    return sums[r1 * across + c1] - sums[r0 * across + c1] - sums[r1 * across + c0] + sums[r0 * across + c0] > 0;
}
