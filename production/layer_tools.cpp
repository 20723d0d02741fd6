// What every layer uses: a track slot's value, the unit quad, and a value
// turned into a texture id or frame index.
#include <GL/gl.h>

#include <cmath>
#include <limits>

#include "production/production.h"
#include "sync/sync.h"

int32_t roundToIndex(double value) {
    if (std::isnan(value)) return std::numeric_limits<int32_t>::min();
    const double rounded = std::nearbyint(value);
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

float trackValue(const Production& production, ShowTrack track, double row) {
    const Track* slot = production.tracks[track];
    return slot == nullptr ? 0.0f : float(valueAtRow(slot, row));
}

void drawUnitQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}
