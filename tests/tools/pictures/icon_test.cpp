// The icon at the sizes an icon theme installs: a rounded square of the
// show's pictures, clear in its corners, through the PNG writer.
#include "tests/tools/pictures/image_readers.h"
#include "tools/pictures/encoders.h"
#include "tools/pictures/icon.h"
#include "tools/pictures/pictures.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const Canvas& painted() {
    static const Canvas icon = paintIcon();
    return icon;
}

class IconSize : public ::testing::TestWithParam<int> {};

TEST_P(IconSize, IsARoundedSquareOfPicturesClearInItsCorners) {
    const int size = GetParam();
    const Canvas icon = size == iconPaintedSize ? painted() : resample(painted(), size, size);
    const PngInfo png = readPng(encodePng({icon.width, icon.height, toRgba8(icon)}, PngKind::Rgba));
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, uint32_t(size));
    ASSERT_EQ(png.height, uint32_t(size));
    auto alpha = [&](int x, int y) { return png.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3]; };
    const int last = size - 1;
    for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
        EXPECT_EQ(alpha(x, y), 0) << "corner " << x << "," << y;
    // The middle of each side and the centre lie inside the square.
    const int in = size / 12, mid = size / 2;
    for (auto [x, y] : {std::pair{mid, in}, {mid, last - in}, {in, mid}, {last - in, mid}, {mid, mid}})
        EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
    // A picture, not a flat fill.
    std::set<uint32_t> colours;
    for (size_t i = 0; i < png.rgba.size(); i += 4)
        colours.insert(uint32_t(png.rgba[i]) << 16 | uint32_t(png.rgba[i + 1]) << 8 | png.rgba[i + 2]);
    EXPECT_GT(colours.size(), 64u);
}

INSTANTIATE_TEST_SUITE_P(ThemeSizes, IconSize, ::testing::Values(32, 48, 64, 128, 256, iconPaintedSize));

}  // namespace
