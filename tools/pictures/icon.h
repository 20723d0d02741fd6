// The show's icon: its host in front of its sunburst on its backdrop, on a
// rounded square, made of the show's own pictures (picture 1 the host,
// picture 2 the sunburst, picture 3 the backdrop).
//
// Contract: paintIcon() returns the icon as a square canvas of iconPaintedSize
// pixels a side, transparent outside the rounded square; every smaller size is
// a reduction of it (resample), so the small icons are the same picture, not a
// redrawing. Deterministic like every picture; nothing here fails.
#pragma once

#include "tools/pictures/canvas.h"

constexpr int iconPaintedSize = 1024;

Canvas paintIcon();
