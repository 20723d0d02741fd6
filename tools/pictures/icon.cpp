#include "tools/pictures/icon.h"

#include "tools/pictures/pictures.h"

#include <algorithm>

namespace {

Canvas crop(const Canvas& source, int x0, int y0, int width, int height) {
    Canvas out = makeCanvas(width, height);
    for (int y = 0; y < height; ++y)
        std::copy_n(&source.pixels[(size_t(y0 + y) * size_t(source.width) + size_t(x0)) * 4], size_t(width) * 4,
                    &out.pixels[size_t(y) * size_t(width) * 4]);
    return out;
}

}  // namespace

Canvas paintIcon() {
    const int s = iconPaintedSize;
    Canvas icon = resample(paintPicture(3), s, s);
    icon.unit = float(s) / 1000.0f;
    drawCanvas(icon, resample(paintPicture(2), s, s), 0, 0);
    // The host's head and shoulders: the upper part of his card, enlarged a
    // little and standing on the bottom edge.
    const Canvas host = paintPicture(1);
    const int side = host.width * 13 / 16;
    drawCanvas(icon, resample(crop(host, (host.width - side) / 2, 0, side, side), s * 15 / 16, s * 15 / 16), s / 32,
               s / 16);
    // Only the rounded square stays.
    const Shape square = box(500, 500, 480, 480, 160);
    fadeAll(icon, [&](float x, float y) { return 0.5f - square.distance(x, y) * icon.unit; });
    return icon;
}
