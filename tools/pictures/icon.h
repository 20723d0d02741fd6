// The show's icon: its host in front of its sunburst on its backdrop, on a
// rounded square, made of the show's own pictures (picture 1 the host,
// picture 2 the sunburst, picture 3 the backdrop).
//
// Contract: paintIcon(size) returns a square canvas of size x size pixels,
// transparent outside the rounded square, for sizes 16 to 1024; deterministic
// like every picture. Nothing here fails.
#pragma once

#include "tools/pictures/canvas.h"

Canvas paintIcon(int size);
