// What the layers of both scenes share.
#include <GL/gl.h>

#include <cmath>
#include <limits>

#include "production/fill.h"
#include "production/layers.h"
#include "production/tracks.h"

namespace {
// Cards move by the double 0.1 per unit of their tracks; captions by the
// single-precision 0.1, applied in double.
constexpr double cardFactor = 0.1;
// Slightly above 0.1 (about 0.1000000015), so sharing one factor with the cards would change
// positions in the last digits.
constexpr double captionFactor = double(0.1f);
}  // namespace

int32_t roundToIndex(double value) {
    // Tested first because a NaN fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
    const double rounded = std::nearbyint(value);
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

void placeCard(Production& production, float x, float y) {
    glLoadIdentity();
    clearDepthForLayer(production);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTranslatef(float(double(x) * cardFactor), float(double(y) * cardFactor), -1.5f);
}

unsigned placeCaption(const Production& production, double row, double base, float depth) {
    const float bd = trackValue(production, Bd, row);
    // Negated so that a NaN also counts as no caption.
    if (!(bd > 0.0f)) return 0;
    glLoadIdentity();
    const float bdx = trackValue(production, Bdx, row);
    const float bdy = trackValue(production, Bdy, row);
    glTranslatef(float(double(bdx) * captionFactor), float(double(bdy) * captionFactor), depth);
    // Rounding comes after the sum, so a half goes by the total: a `bd` of 1.5 gives 20 over base
    // 19 (from 20.5) but 30 over base 28 (from 29.5).
    return unsigned(roundToIndex(double(bd) + base));
}
