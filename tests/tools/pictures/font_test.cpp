// The show's font, loaded the way the show loads it: from memory, through
// FreeType.
#include "tests/tools/pictures/image_readers.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <string>

namespace {

// Font files store numbers with the high byte first, so the bytes are put together by shifts and
// the result doesn't depend on the machine's byte order.
uint32_t wordAt(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | uint32_t(d[at + 3]);
}

// The TrueType checksum: big-endian 32-bit words added with wraparound. A last word that is cut
// short is filled with zeros at its low end, so the bytes AB CD EF count as 0xABCDEF00.
uint32_t sumOf(const std::vector<uint8_t>& d, size_t at, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i < length; i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) w = w << 8 | (i + k < length ? d[at + i + k] : 0);
        sum += w;
    }
    return sum;
}

class ShowFont : public testing::Test {
protected:
    // A failed assertion here skips the test body but not TearDown, which is why both handles
    // start as null and are tested before release.
    void SetUp() override {
        bytes = readFileBytes(std::string(PICTURES_DIR) + "/font.ttf");
        ASSERT_GT(bytes.size(), 1000u);
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
    }
    void TearDown() override {
        // The face goes first because FT_Done_FreeType also destroys the faces still open in the
        // library, and releasing one after that would use freed memory.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // FreeType reads from this buffer for as long as the face is open and makes no copy, so the
    // vector must not be changed or freed before TearDown.
    std::vector<uint8_t> bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

TEST_F(ShowFont, ReportsItsNamesMetricsAndGlyphCount) {
    EXPECT_EQ(wordAt(bytes, 0), 0x00010000u) << "sfnt version 1.0 (TrueType outlines)";
    EXPECT_STREQ(face->family_name, "Hero Of Fools");
    EXPECT_STREQ(face->style_name, "Regular");
    EXPECT_EQ(face->units_per_EM, 1000);
    EXPECT_EQ(face->num_glyphs, 131);
    EXPECT_TRUE(FT_IS_SFNT(face));
    EXPECT_TRUE(FT_IS_SCALABLE(face));
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    EXPECT_GE(os2->usWeightClass, 800) << "drawn heavy";
}

TEST_F(ShowFont, HasADrawnGlyphForEveryPrintableAsciiCode) {
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
    for (FT_ULong code = 32; code <= 126; ++code) {
        // Index 0 is the .notdef glyph, which FreeType returns for a code the font doesn't map.
        const FT_UInt index = FT_Get_Char_Index(face, code);
        ASSERT_NE(index, 0u) << "code " << code;
        ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_RENDER), 0) << "code " << code;
        EXPECT_GT(face->glyph->advance.x, 0) << "code " << code;
        // The space needs a width to advance by, but has neither contours nor ink to look for.
        if (code == 32) continue;
        EXPECT_GT(face->glyph->outline.n_contours, 0) << "code " << code;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        // Counts pixels that are more than about half covered. Rows are stepped by pitch, not
        // width, since a bitmap row may carry padding.
        int ink = 0;
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x) ink += bitmap.buffer[y * unsigned(bitmap.pitch) + x] > 128;
        EXPECT_GT(ink, 0) << "code " << code;
    }
    // Different letters have different shapes.
    auto shape = [&](FT_ULong code) {
        // Each load overwrites the face's single glyph slot, so the bitmap is copied out before
        // the next letter is loaded for comparison.
        EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_RENDER), 0);
        const FT_Bitmap& b = face->glyph->bitmap;
        return std::vector<uint8_t>(b.buffer, b.buffer + b.rows * unsigned(b.pitch));
    };
    EXPECT_NE(shape('O'), shape('Q'));
    EXPECT_NE(shape('l'), shape('1'));
}

TEST_F(ShowFont, LatinOneLettersFillTheGlyphSet) {
    int mapped = 0;
    for (FT_ULong code = 0xC0; code <= 0xFF; ++code) mapped += FT_Get_Char_Index(face, code) != 0;
    // This leaves 35 of the 64 codes in the range; together with the ASCII glyphs and .notdef they
    // account for all 131.
    EXPECT_EQ(mapped, 131 - 2 - 94);  // minus .notdef, space and 33..126
}

TEST_F(ShowFont, TableChecksumsAndHeadAdjustmentAreRight) {
    // The table count is a 16-bit number at byte 4. The 16-byte entries start at byte 12 and hold
    // tag, checksum, offset and length, four bytes each.
    const size_t tables = size_t(bytes[4]) << 8 | bytes[5];
    bool sawHead = false;
    for (size_t t = 0; t < tables; ++t) {
        const size_t entry = 12 + t * 16;
        const std::string tag(bytes.begin() + long(entry), bytes.begin() + long(entry) + 4);
        const uint32_t offset = wordAt(bytes, entry + 8), length = wordAt(bytes, entry + 12);
        ASSERT_LE(size_t(offset) + length, bytes.size()) << tag;
        EXPECT_EQ(offset % 4, 0u) << tag;
        uint32_t sum = sumOf(bytes, offset, length);
        if (tag == "head") {
            sawHead = true;
            sum -= wordAt(bytes, offset + 8);  // the adjustment is left out of head's own sum
        }
        EXPECT_EQ(sum, wordAt(bytes, entry + 4)) << tag;
    }
    EXPECT_TRUE(sawHead);
    // The adjustment in head is chosen so that the whole file, with that field included, adds up
    // to this constant. Changing a byte anywhere without recomputing it normally breaks the sum.
    EXPECT_EQ(sumOf(bytes, 0, bytes.size()), 0xB1B0AFBAu);
}

}  // namespace
