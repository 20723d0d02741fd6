// Pieces of the picture generator whose faults the file checks would show
// only indirectly: palette reduction, the GIF sprite writer and the pixel
// letters.
#include "tests/tools/pictures/image_readers.h"
#include "tools/pictures/encoders.h"
#include "tools/pictures/pixel_font.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Many colours, a clear border (unless told otherwise) and a
// half-transparent band.
Rgba8Image manyColours(int w, int h, bool clearBorder = true) {
    Rgba8Image img{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const bool border = clearBorder && (x < 4 || y < 4 || x >= w - 4 || y >= h - 4);
            // The products wrap at 256, so x = 37 gives 259 - 256 = 3. The three channels climb at
            // different rates, which yields far more colours than a palette can hold.
            p[0] = uint8_t(x * 7);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x + y) * 3);
            // The border wins over the bands. In an image 80 rows high, rows 4 to 39 are opaque
            // inside it and rows 40 to 75 have alpha 128.
            p[3] = border ? 0 : (y < h / 2 ? 255 : 128);
        }
    return img;
}

TEST(Quantize, KeepsClearPixelsClearAndOpaqueOnesOpaque) {
    const Rgba8Image img = manyColours(96, 80);
    for (int maxColours : {16, 256}) {
        const IndexedImage q = quantize(img, maxColours, true);
        // The palette is a flat run of four bytes per colour, so its size is divided by 4 to get
        // the number of entries.
        ASSERT_LE(q.palette.size() / 4, size_t(maxColours));
        for (size_t i = 0; i < q.indexes.size(); ++i) {
            const uint8_t alpha = q.palette[size_t(q.indexes[i]) * 4 + 3];
            const uint8_t want = img.rgba[i * 4 + 3];
            if (want == 0) {
                ASSERT_EQ(alpha, 0) << i;
            } else {
                ASSERT_NE(alpha, 0) << i;
            }
            if (want == 255) {
                // An opaque pixel may share an entry with slightly clearer colours, so some loss
                // of alpha is allowed, down to 192. Half-transparent pixels only have to stay
                // visible.
                ASSERT_GE(alpha, 192) << i;
            }
        }
    }
}

TEST(Quantize, FewColoursAreKeptExactly) {
    // Four pixels with three distinct colours, the first and last being equal. They fit in 16
    // entries, so nothing needs merging and all four channels must match.
    Rgba8Image img{4, 1, {10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 0, 10, 20, 30, 255}};
    const IndexedImage q = quantize(img, 16, true);
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(q.palette[size_t(q.indexes[i]) * 4 + k], img.rgba[i * 4 + k]);
}

struct GifCase {
    int colours;
    int width, height;
    bool clearBorder;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a failing parameter,
// so it has to stay in the same namespace as GifCase.
void PrintTo(const GifCase& c, std::ostream* os) {
    *os << c.colours << " colours, " << c.width << "x" << c.height
        << (c.clearBorder ? ", clear border" : ", no clear pixel");
}

class GifSprite : public testing::TestWithParam<GifCase> {};

// Written with giflib, read back with the tests' own decoder.
TEST_P(GifSprite, RoundTripsThroughAnIndependentDecoder) {
    const GifCase c = GetParam();
    const Rgba8Image img = manyColours(c.width, c.height, c.clearBorder);
    const std::vector<uint8_t> bytes = encodeGif(img, c.colours);
    const GifInfo g = readGif(bytes);
    ASSERT_EQ(g.error, "");
    // The table has the requested size even when the picture uses fewer entries.
    EXPECT_EQ(g.globalColours, c.colours);
    EXPECT_EQ(g.frames, 1);
    ASSERT_EQ(g.indexes.size(), size_t(c.width) * size_t(c.height));
    std::set<uint8_t> used;
    for (size_t i = 0; i < g.indexes.size(); ++i) {
        // Half transparency rounds to opaque; clear stays clear.
        EXPECT_EQ(g.indexes[i] == g.transparentIndex, img.rgba[i * 4 + 3] == 0) << i;
        used.insert(g.indexes[i]);
    }
    // For 16 colours at least 9 different indexes must occur, for 256 at least 129, so a writer
    // that falls back on a handful of entries fails.
    EXPECT_GT(used.size(), size_t(c.colours / 2)) << "the table is used";
}

// The two cases without a clear border have no pixel of alpha 0, so there the transparent index
// must not turn up at all. The 17x11 case leaves only 9 x 3 = 27 visible pixels inside its border.
INSTANTIATE_TEST_SUITE_P(Sizes, GifSprite,
                         testing::Values(GifCase{16, 259, 256, true}, GifCase{256, 256, 256, true},
                                         GifCase{16, 17, 11, true}, GifCase{256, 64, 64, false},
                                         GifCase{16, 64, 64, false}));

TEST(PixelFont, EveryMappedCharacterHasItsOwnShapeInsideTheCell) {
    const std::vector<uint32_t>& codes = fontCharacters();
    ASSERT_EQ(codes.size(), 130u);
    // A set drops duplicates, so its final size equals the number of codes only if no two
    // characters are drawn alike.
    std::set<std::vector<uint8_t>> shapes;
    for (uint32_t code : codes) {
        ASSERT_TRUE(hasPixelGlyph(code)) << code;
        const PixelGlyph g = pixelGlyph(code);
        shapes.insert(std::vector<uint8_t>(g.rows.begin(), g.rows.end()));
        // Each row is a bit mask whose low kGlyphColumns bits are the cell; a bit left after the
        // shift would lie outside it.
        for (uint8_t row : g.rows) EXPECT_EQ(row >> kGlyphColumns, 0) << code;
    }
    EXPECT_EQ(shapes.size(), codes.size()) << "two characters share a shape";
    EXPECT_FALSE(hasPixelGlyph(0x7F));
    // A code without a glyph gets the .notdef shape, so pixelGlyph can be called without asking
    // hasPixelGlyph first.
    EXPECT_EQ(pixelGlyph(0x7F).rows, notdefGlyph().rows);
}

}  // namespace
