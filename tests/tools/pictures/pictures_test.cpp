// The generated pictures in exeres/, each read back with a decoder other than
// the encoder that wrote it, against the catalogue: format, colour type or
// colour count, transparency, size and the main content of its role.
#include "tests/tools/pictures/image_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// How a picture is stored. Palette and PaletteAlpha differ in whether a transparency table is
// present, and the GIF numbers are the entries expected in the global colour table.
enum class Kind { Palette, PaletteAlpha, Rgb, Rgba, Gif16, Gif256 };

// The pixels of one picture, straight alpha.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // No bounds check: x and y must lie inside the picture. At width 256, pixel (3, 2) starts at
    // byte (2 * 256 + 3) * 4 = 2060.
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
    int alpha(int x, int y) const { return at(x, y)[3]; }
};

// The weights add up to 100, so the result stays within 0 to 255, rounded down. Full yellow (255,
// 255, 0) gives 226.
int luma(const uint8_t* p) { return (p[0] * 30 + p[1] * 59 + p[2] * 11) / 100; }

using Check = std::function<void(const Pixels&)>;

// One expected picture. load compares the file with kind, w and h, and check then judges the
// pixels.
struct Row {
    int id;
    Kind kind;
    int w, h;
    const char* role;
    Check check;
};

void cornersClear(const Pixels& p) {
    for (auto [x, y] : {std::pair{0, 0}, {p.w - 1, 0}, {0, p.h - 1}, {p.w - 1, p.h - 1}})
        EXPECT_EQ(p.alpha(x, y), 0) << "corner " << x << "," << y;
}

void allOpaque(const Pixels& p) {
    size_t clear = 0;
    // Starting at 3 and stepping by 4 visits just the alpha bytes, and each comparison adds 0 or
    // 1.
    for (size_t i = 3; i < p.rgba.size(); i += 4) clear += p.rgba[i] != 255;
    EXPECT_EQ(clear, 0u) << "pixels that are not opaque";
}

// Any alpha above zero counts as covered, so soft edge pixels are included.
double coveredFraction(const Pixels& p) {
    size_t n = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) n += p.rgba[i] > 0;
    return double(n) / double(p.w * p.h);
}

// Cut-out shapes have a dark line where they meet the clear surround.
void darkOutline(const Pixels& p) {
    size_t edge = 0, dark = 0;
    // The outermost rows and columns are left out so that all four neighbours exist.
    for (int y = 1; y + 1 < p.h; ++y)
        for (int x = 1; x + 1 < p.w; ++x) {
            if (p.alpha(x, y) == 0) continue;
            // A pixel is on the edge when at least one direct neighbour is fully clear. A
            // half-transparent neighbour counts as drawn.
            if (p.alpha(x - 1, y) && p.alpha(x + 1, y) && p.alpha(x, y - 1) && p.alpha(x, y + 1)) continue;
            ++edge;
            dark += luma(p.at(x, y)) < 90;
        }
    // Fatal, because the share below divides by this count.
    ASSERT_GT(edge, 0u);
    EXPECT_GT(double(dark) / double(edge), 0.9) << "edge pixels that are dark";
}

void cutOut(const Pixels& p) {
    cornersClear(p);
    darkOutline(p);
}

void figureSprite(const Pixels& p) {
    cutOut(p);
    const double covered = coveredFraction(p);
    // The two bounds reject a nearly empty field as well as a nearly filled one.
    EXPECT_GT(covered, 0.2);
    EXPECT_LT(covered, 0.8);
}

// The neck is probed at a single pixel: column 133, row 281 for a 266 by 320 head.
void head(const Pixels& p) {
    cutOut(p);
    EXPECT_GT(coveredFraction(p), 0.35);
    // The neck reaches down into the part that overlaps the body's collar.
    EXPECT_GT(p.alpha(p.w / 2, p.h * 88 / 100), 0);
}

// The test gets a pointer to the four bytes of one pixel and may read q[0] to q[3].
size_t countWhere(const Pixels& p, const std::function<bool(const uint8_t*)>& test) {
    size_t n = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) n += test(&p.rgba[i]);
    return n;
}

bool yellow(const uint8_t* q) { return q[3] > 200 && q[0] > 200 && q[1] > 150 && q[2] < 120; }

// A bubble: a light body with dark lettering inside, clear corners.
void bubbleCovering(const Pixels& p, double least) {
    cornersClear(p);
    const size_t light = countWhere(p, [](const uint8_t* q) { return q[3] == 255 && luma(q) > 180; });
    EXPECT_GT(double(light) / double(p.w * p.h), least);
    size_t darkInside = 0;
    // Only the middle third of the rows and the middle half of the columns are searched, which
    // keeps a dark outline near the border from passing as lettering. At 256 by 256 more than 327
    // dark pixels are needed.
    for (int y = p.h / 3; y < p.h * 2 / 3; ++y)
        for (int x = p.w / 4; x < p.w * 3 / 4; ++x) darkInside += p.alpha(x, y) == 255 && luma(p.at(x, y)) < 90;
    EXPECT_GT(darkInside, size_t(p.w * p.h / 200)) << "lettering in the middle";
}

void bubble(const Pixels& p) { bubbleCovering(p, 0.3); }
// The lower share suits a bubble that fills less of its field: at 512 by 512 it still asks for
// more than 26214 light pixels.
void smallBubble(const Pixels& p) { bubbleCovering(p, 0.1); }

// Yellow lettering on a clear field: only lettering and its dark edge are drawn.
void textPanel(const Pixels& p) {
    cornersClear(p);
    const size_t drawn = countWhere(p, [](const uint8_t* q) { return q[3] > 0; });
    const size_t lettering = countWhere(p, yellow);
    // One pixel in a hundred: more than 3225 on a 630 by 512 panel.
    EXPECT_GT(lettering, size_t(p.w * p.h / 100));
    EXPECT_LT(double(drawn) / double(p.w * p.h), 0.6);
    // Besides the yellow only its dark edge and the blend of the two: warm
    // hues, red over green over blue.
    const size_t other =
        countWhere(p, [](const uint8_t* q) { return q[3] > 0 && luma(q) > 60 && !(q[0] >= q[1] && q[1] >= q[2]); });
    // Pixels with a luma of 60 or less are exempt whatever their hue, since rounding can tilt the
    // order of channels in near-black.
    EXPECT_EQ(other, 0u) << "pixels neither yellow nor dark";
}

void solidBlack(const Pixels& p) {
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        ASSERT_TRUE(p.rgba[i] == 0 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 0 && p.rgba[i + 3] == 255) << i / 4;
}

void blueDiagonal(const Pixels& p) {
    allOpaque(p);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        // Blue must be strictly the largest channel, so grey and black pixels fail too.
        ASSERT_GT(p.rgba[i + 2], p.rgba[i]) << "not blue at " << i / 4;
        ASSERT_GT(p.rgba[i + 2], p.rgba[i + 1]) << "not blue at " << i / 4;
    }
    // Brightness runs from one corner to the opposite one; the other two
    // corners lie between.
    const int a = luma(p.at(0, 0)), b = luma(p.at(p.w - 1, p.h - 1));
    const int c = luma(p.at(p.w - 1, 0)), d = luma(p.at(0, p.h - 1));
    // The direction is left open: either corner may be the bright one.
    EXPECT_GT(std::abs(a - b), 60);
    EXPECT_GT(c, std::min(a, b));
    EXPECT_LT(c, std::max(a, b));
    // The two remaining corners must nearly match, which rules out a gradient that runs along just
    // one axis.
    EXPECT_NEAR(c, d, 4);
}

void sunburst(const Pixels& p) {
    cornersClear(p);
    const uint8_t* centre = p.at(p.w / 2, p.h / 2);
    EXPECT_GT(centre[3], 200);
    // A near-white centre is accepted as well as a yellow one.
    EXPECT_TRUE(yellow(centre) || (centre[0] > 220 && centre[1] > 200));
    // Alpha falls with the distance from the centre, summed over rings.
    double previous = 1e9;
    // Each ring is an eighth of the width thick, 128 pixels at 1024. The mean alpha must drop
    // strictly from ring to ring, and the starting value of 1e9 lets the first one pass.
    for (int ring = 0; ring < 4; ++ring) {
        double sum = 0;
        int n = 0;
        const double r0 = p.w / 2.0 * ring / 4, r1 = p.w / 2.0 * (ring + 1) / 4;
        // Stepping by 2 both ways samples a quarter of the pixels, enough for a mean.
        for (int y = 0; y < p.h; y += 2)
            for (int x = 0; x < p.w; x += 2) {
                const double r = std::hypot(x - p.w / 2.0, y - p.h / 2.0);
                if (r >= r0 && r < r1) {
                    sum += p.alpha(x, y);
                    ++n;
                }
            }
        EXPECT_LT(sum / n, previous) << "ring " << ring;
        previous = sum / n;
    }
    // Rays: around a circle the alpha goes up and down many times.
    int crossings = 0;
    bool above = false;
    // Half-degree steps around a circle whose radius is a fifth of the width. Sample 720 returns
    // to the start, which closes the circle.
    for (int k = 0; k <= 720; ++k) {
        const double a = k * 3.14159265358979 / 360;
        const int x = int(p.w / 2 + std::cos(a) * p.w * 0.2), y = int(p.h / 2 + std::sin(a) * p.h * 0.2);
        const bool now = p.alpha(x, y) > 60;
        // The first sample has no predecessor to compare with.
        if (k > 0 && now != above) ++crossings;
        above = now;
    }
    // Entering and leaving a ray each count once, so 16 crossings mean eight rays.
    EXPECT_GE(crossings, 16);
}

void purpleFalloff(const Pixels& p) {
    // Opaque enough at one corner, clear at the opposite one, and the alpha
    // never rises along the diagonal between them.
    const int strong = std::max({p.alpha(0, 0), p.alpha(p.w - 1, 0), p.alpha(0, p.h - 1), p.alpha(p.w - 1, p.h - 1)});
    EXPECT_GT(strong, 200);
    int sx = 0, sy = 0;
    for (auto [x, y] : {std::pair{0, 0}, {p.w - 1, 0}, {0, p.h - 1}, {p.w - 1, p.h - 1}})
        if (p.alpha(x, y) == strong) sx = x, sy = y;
    // Mirroring both coordinates gives the opposite corner: (0, 0) leads to (w - 1, h - 1).
    const int ex = p.w - 1 - sx, ey = p.h - 1 - sy;
    EXPECT_EQ(p.alpha(ex, ey), 0);
    // One above the highest alpha, so the first sample passes.
    int last = 256;
    for (int k = 0; k < p.w; ++k) {
        // Integer interpolation from the strong corner to the clear one. In a square picture each
        // k moves exactly one pixel diagonally.
        const int x = sx + (ex - sx) * k / (p.w - 1), y = sy + (ey - sy) * k / (p.h - 1);
        EXPECT_LE(p.alpha(x, y), last) << k;
        last = p.alpha(x, y);
        const uint8_t* q = p.at(x, y);
        // The colour of a fully clear pixel is not seen, so it is not checked.
        if (q[3] > 0) {
            EXPECT_TRUE(q[0] > q[1] && q[2] > q[1]) << "not purple at " << k;
        }
    }
}

void greyscaleSinger(const Pixels& p) {
    cutOut(p);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        if (p.rgba[i + 3] > 0) {
            // Neighbouring channels may differ by 2 levels, which leaves room for rounding.
            ASSERT_LE(std::abs(p.rgba[i] - p.rgba[i + 1]), 2) << i / 4;
            ASSERT_LE(std::abs(p.rgba[i + 1] - p.rgba[i + 2]), 2) << i / 4;
        }
}

void smallFigure(const Pixels& p) {
    cutOut(p);
    // The box starts inside out so that the first drawn pixel sets all four sides. If nothing is
    // drawn, both differences stay negative, their product is the full area and the ratio of 1
    // fails the limit.
    int x0 = p.w, y0 = p.h, x1 = 0, y1 = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.alpha(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    EXPECT_LT(double(x1 - x0) * (y1 - y0) / (p.w * p.h), 0.2) << "figure is not small in its field";
}

void ringSkin(const Pixels& p) {
    allOpaque(p);
    const size_t white = countWhere(p, [](const uint8_t* q) { return q[0] == 255 && q[1] == 255 && q[2] == 255; });
    // White must be exact here, so at 1024 by 1024 fewer than 104858 pixels remain for the mark
    // and the lettering.
    EXPECT_GT(double(white) / double(p.w * p.h), 0.9);
    // The three-colour mark and a line of dark lettering.
    EXPECT_GT(countWhere(p, [](const uint8_t* q) { return q[0] > 180 && q[1] < 100 && q[2] < 100; }), 200u);
    EXPECT_GT(countWhere(p, [](const uint8_t* q) { return q[0] > 200 && q[1] > 170 && q[2] < 100; }), 200u);
    EXPECT_GT(countWhere(p, [](const uint8_t* q) { return q[2] > 150 && q[0] < 100; }), 200u);
    EXPECT_GT(countWhere(p, [](const uint8_t* q) { return luma(q) < 60; }), 200u);
}

// Rows of the catalogue with the checks of their roles.
const std::vector<Row>& catalogue() {
    // Built on first use, because the suite instantiation below asks for it before main runs. The
    // reference stays good for the whole run.
    static const std::vector<Row> rows = {
        {1, Kind::PaletteAlpha, 1024, 1024, "man, upper body", cutOut},
        {2, Kind::Rgba, 1024, 1024, "ray burst", sunburst},
        {3, Kind::Palette, 256, 256, "blue diagonal gradient", blueDiagonal},
        {4, Kind::PaletteAlpha, 1024, 1024, "portrait", cutOut},
        {5, Kind::Gif16, 259, 256, "dancer pose 1", figureSprite},
        {6, Kind::Gif256, 256, 256, "dancer pose 2", figureSprite},
        {7, Kind::Gif16, 259, 256, "dancer pose 3", figureSprite},
        {8, Kind::Gif16, 259, 256, "dancer pose 4", figureSprite},
        {9, Kind::Rgba, 1024, 1024, "small man in a suit", smallFigure},
        {10, Kind::Rgba, 266, 320, "head", head},
        {11, Kind::Rgba, 256, 256, "greyscale singer", greyscaleSinger},
        {12, Kind::Rgba, 193, 275, "head", head},
        {13, Kind::Rgba, 442, 668, "head", head},
        {14, Kind::Rgba, 362, 433, "head", head},
        {15, Kind::Rgba, 372, 498, "head", head},
        {16, Kind::Rgba, 314, 464, "head", head},
        {17, Kind::Rgba, 198, 252, "head", head},
        {18, Kind::Rgba, 256, 256, "purple falloff", purpleFalloff},
        {19, Kind::Gif16, 196, 256, "pointing figure", figureSprite},
        {20, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {21, Kind::Rgba, 256, 256, "bubble", bubble},
        {22, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {23, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {24, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {25, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {26, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {27, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {28, Kind::PaletteAlpha, 256, 256, "bubble", bubble},
        {29, Kind::Rgba, 630, 512, "text panel", textPanel},
        {30, Kind::Rgba, 630, 512, "text panel", textPanel},
        {31, Kind::Rgba, 630, 512, "text panel", textPanel},
        {32, Kind::Rgba, 630, 512, "text panel", textPanel},
        {33, Kind::Rgba, 630, 512, "text panel", textPanel},
        {34, Kind::Rgba, 630, 512, "text panel", textPanel},
        {35, Kind::Rgba, 630, 512, "text panel", textPanel},
        {36, Kind::Rgba, 512, 512, "one-word bubble", smallBubble},
        {37, Kind::Rgba, 256, 256, "big-text bubble", bubble},
        {38, Kind::Rgba, 1024, 1024, "credits panel", textPanel},
        {39, Kind::Palette, 1024, 1024, "ring skin", ringSkin},
        {40, Kind::Rgb, 1024, 1024, "solid black", solidBlack},
    };
    return rows;
}

std::string pathOf(const Row& row) {
    char name[64];
    const bool gif = row.kind == Kind::Gif16 || row.kind == Kind::Gif256;
    // The number is padded to two digits and the slash is part of the name: row 5 gives
    // /image05.gif.
    std::snprintf(name, sizeof name, "/image%02d.%s", row.id, gif ? "gif" : "png");
    return std::string(PICTURES_DIR) + name;
}

// Reads a picture, checking its file format against the row.
Pixels load(const Row& row) {
    const std::vector<uint8_t> bytes = readFileBytes(pathOf(row));
    // Checks in here are non-fatal because fatal ones need a function returning void. Loading goes
    // on after a failure, and the caller has to check the size of the result.
    EXPECT_FALSE(bytes.empty()) << pathOf(row);
    if (row.kind == Kind::Gif16 || row.kind == Kind::Gif256) {
        const GifInfo g = readGif(bytes);
        EXPECT_EQ(g.error, "");
        EXPECT_EQ(g.version, "89a");
        EXPECT_EQ(g.screenWidth, row.w);
        EXPECT_EQ(g.screenHeight, row.h);
        EXPECT_EQ(g.globalColours, row.kind == Kind::Gif16 ? 16 : 256);
        EXPECT_TRUE(g.hasTransparency);
        EXPECT_GE(g.transparentIndex, 0);
        EXPECT_LT(g.transparentIndex, g.globalColours);
        EXPECT_EQ(g.frames, 1);
        EXPECT_EQ(g.left, 0);
        EXPECT_EQ(g.top, 0);
        EXPECT_EQ(g.width, row.w);
        EXPECT_EQ(g.height, row.h);
        EXPECT_FALSE(g.interlaced);
        EXPECT_FALSE(g.localColourTable);
        // Its background is the transparent index.
        if (!g.indexes.empty()) {
            // The top left pixel stands for the background.
            EXPECT_EQ(g.indexes[0], g.transparentIndex);
        }
        return {g.width, g.height, g.rgba};
    }
    const PngInfo p = readPng(bytes);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(int(p.width), row.w);
    EXPECT_EQ(int(p.height), row.h);
    EXPECT_EQ(p.bitDepth, 8);
    EXPECT_EQ(p.interlace, 0);
    // PNG colour type 3 is palette, 2 is RGB and 6 is RGB with alpha. The GIF kinds have returned
    // above, so default means Rgba.
    switch (row.kind) {
        case Kind::Palette:
            EXPECT_EQ(p.colourType, 3);
            EXPECT_FALSE(p.hasTransparencyTable);
            break;
        case Kind::PaletteAlpha:
            EXPECT_EQ(p.colourType, 3);
            EXPECT_TRUE(p.hasTransparencyTable);
            break;
        case Kind::Rgb: EXPECT_EQ(p.colourType, 2); break;
        default: EXPECT_EQ(p.colourType, 6); break;
    }
    return {int(p.width), int(p.height), p.rgba};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it, failures would show the raw bytes of the row.
void PrintTo(const Row& row, std::ostream* os) { *os << "image " << row.id << " (" << row.role << ")"; }

class CataloguePicture : public testing::TestWithParam<Row> {};

TEST_P(CataloguePicture, HasTheFormatSizeAndContentOfItsRow) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.role);
    const Pixels pixels = load(row);
    // Must be fatal and come before the check, since the role checks index pixels without testing
    // bounds.
    ASSERT_EQ(pixels.rgba.size(), size_t(row.w) * size_t(row.h) * 4);
    row.check(pixels);
}

INSTANTIATE_TEST_SUITE_P(AllForty, CataloguePicture, testing::ValuesIn(catalogue()),
                         [](const testing::TestParamInfo<Row>& info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores, so the id is used and not the role.
                             return "image" + std::to_string(info.param.id);
                         });

Pixels loadId(int id) {
    for (const Row& r : catalogue())
        if (r.id == id) return load(r);
    // An id not in the catalogue gives an empty picture of size 0 by 0.
    return {};
}

// Lowest drawn row and leftmost/rightmost drawn column of a sprite.
int footLine(const Pixels& p) {
    // Scanning upward makes the first hit the lowest drawn row. A picture with nothing drawn gives
    // -1.
    for (int y = p.h - 1; y >= 0; --y)
        for (int x = 0; x < p.w; ++x)
            if (p.alpha(x, y)) return y;
    return -1;
}

// Looks down the middle column only: column 129 at width 259, 128 at width 256.
int collarTop(const Pixels& p) {
    for (int y = 0; y < p.h; ++y)
        if (p.alpha(p.w / 2, y)) return y;
    return -1;
}

TEST(DancerCycle, FourPosesShareScaleAndFootLineButDiffer) {
    const Pixels poses[4] = {loadId(5), loadId(6), loadId(7), loadId(8)};
    for (int i = 1; i < 4; ++i) {
        // Three rows of play are allowed against pose 1, so the figure does not visibly jump when
        // poses alternate.
        EXPECT_NEAR(footLine(poses[i]), footLine(poses[0]), 3) << "pose " << i + 1;
        EXPECT_NEAR(collarTop(poses[i]), collarTop(poses[0]), 3) << "pose " << i + 1;
    }
    // Feet on the bottom rows, collar at the top, where the head sprite sits.
    EXPECT_GE(footLine(poses[0]), 240);
    EXPECT_LE(collarTop(poses[0]), 26);
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            // Compare the poses on their common 256 columns.
            size_t differ = 0;
            // Only drawn against clear is compared, so a mere change of colours would not count as
            // a different pose.
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) differ += (poses[i].alpha(x, y) > 0) != (poses[j].alpha(x, y) > 0);
            // 2000 of the 65536 compared pixels is about 3 percent.
            EXPECT_GT(differ, 2000u) << "poses " << i + 1 << " and " << j + 1 << " look the same";
        }
}

TEST(GifReader, RejectsTruncatedImageData) {
    std::vector<uint8_t> bytes = readFileBytes(std::string(PICTURES_DIR) + "/image05.gif");
    ASSERT_GT(bytes.size(), 100u);
    bytes.resize(bytes.size() / 2);
    // Any error text will do: a cut inside the image data shows up as a failed LZW decode, before
    // the check for truncation is reached.
    EXPECT_NE(readGif(bytes).error, "");
}

}  // namespace
