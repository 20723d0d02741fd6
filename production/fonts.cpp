#include "production/fonts.h"

#include <GL/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <vector>

namespace {

// Windows-1252 code points 0x80 to 0x9F; the five undefined ones map to
// themselves, as the system's code page does.
constexpr uint16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t windows1252ToUnicode(int code) {
    if (code >= 0x80 && code < 0xA0) return cp1252High[code - 0x80];
    return uint32_t(code);
}

constexpr uint16_t heavyWeight = 900;

// Compiles one glyph into `list` as a GL bitmap. A glyph that cannot be
// loaded leaves its list empty.
void compileGlyph(FT_Face face, int code, bool embolden, GLuint list, std::vector<unsigned char>* rows) {
    FT_UInt glyph = FT_Get_Char_Index(face, windows1252ToUnicode(code));
    glNewList(list, GL_COMPILE);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // The same synthetic strength as FreeType's own emboldening; the
            // advance grows with the outline.
            FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
            FT_Outline_Embolden(&slot->outline, strength);
            slot->advance.x += strength;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
            const FT_Bitmap& bitmap = slot->bitmap;
            const int width = int(bitmap.width);
            const int height = int(bitmap.rows);
            const int stride = (width + 7) / 8;
            // GL bitmaps run bottom row first; FreeType's top row first.
            rows->assign(size_t(stride) * size_t(height), 0);
            for (int y = 0; y < height; ++y) {
                const int pitch = bitmap.pitch;
                const unsigned char* source =
                    pitch >= 0 ? bitmap.buffer + y * pitch : bitmap.buffer + (height - 1 - y) * -pitch;
                std::memcpy(rows->data() + size_t(height - 1 - y) * size_t(stride), source, size_t(stride));
            }
            glBitmap(width, height, GLfloat(-slot->bitmap_left), GLfloat(height - slot->bitmap_top),
                     GLfloat(slot->advance.x) / 64.0f, 0.0f, rows->empty() ? nullptr : rows->data());
        }
    }
    glEndList();
}

}  // namespace

// Compiles the glyphs when the face is of the family asked for; with
// another family there is nothing to draw them from.
void compileGlyphs(FT_Face face, const char* faceName, int pixelHeight, GLuint base) {
    if (face->family_name == nullptr || faceName == nullptr || std::strcmp(face->family_name, faceName) != 0 ||
        base == 0)
        return;
    if (pixelHeight <= 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0) return;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const bool embolden = os2 == nullptr || os2->usWeightClass < heavyWeight;

    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<unsigned char> rows;
    for (int code = 0; code < 255; ++code) compileGlyph(face, code, embolden, base + GLuint(code), &rows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

uint32_t buildFontLists(const unsigned char* bytes, uint32_t length, const char* faceName, int pixelHeight) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    if (library != nullptr && FT_New_Memory_Face(library, bytes, FT_Long(length), 0, &face) != 0) face = nullptr;
    const GLuint base = glGenLists(256);
    if (face != nullptr) compileGlyphs(face, faceName, pixelHeight, base);
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
    return base;
}

std::string fontFamilyName(const unsigned char* bytes, uint32_t length) {
    std::string family;
    FT_Library library = nullptr;
    if (bytes == nullptr || length == 0 || FT_Init_FreeType(&library) != 0) return family;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes, FT_Long(length), 0, &face) == 0) {
        // A font cut off past its tables opens but has no outlines to give.
        if (face->family_name != nullptr && face->num_glyphs > 0 &&
            FT_Load_Glyph(face, FT_Get_Char_Index(face, 'A'), FT_LOAD_NO_BITMAP) == 0)
            family = face->family_name;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return family;
}
