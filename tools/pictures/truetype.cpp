/*
 * Turns the pixel glyphs into the bytes of a font file, held wholly in memory. Each glyph goes
 * from lit pixels to rectangles in outlineOf and then to a contour record in glyphData, while
 * buildFont gathers the bounds and offsets that the metric tables reuse. Bytes is the big-endian
 * writer behind the tables. Glyph order is the shared key: outlines, loca, hmtx and cmap count on
 * .notdef first and then fontCharacters() in sequence. The checksum adjustment comes last, since
 * it is computed over the finished file.
 */
#include "tools/pictures/truetype.h"

#include "tools/pictures/pixel_font.h"

#include <algorithm>
#include <map>

namespace {

constexpr int kUnitsPerPixel = 100;
constexpr int kUnitsPerEm = 1000;
// Font units: the baseline sits under grid row kBaselineRow.
constexpr int kAscender = kBaselineRow * kUnitsPerPixel + kUnitsPerPixel;  // accent room included
// Grid row r spans (9 - r) * 100 to (10 - r) * 100, so row 9 covers 0..100 and row 11 ends at
// -200, which is this value.
constexpr int kDescender = -(kGlyphRows - kBaselineRow - 1) * kUnitsPerPixel;
constexpr int kAdvance = kGlyphAdvance * kUnitsPerPixel;

struct Bytes {
    std::vector<uint8_t> data;
    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v >> 8);
        u8(v);
    }
    // The casts keep two's complement: -200 is written as FF 38.
    void s16(int v) { u16(uint32_t(uint16_t(int16_t(v)))); }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void tag(const char* t) {
        for (int i = 0; i < 4; ++i) u8(uint8_t(t[i]));
    }
    void pad4() {
        while (data.size() % 4) u8(0);
    }
    void put32At(size_t at, uint32_t v) {
        data[at] = uint8_t(v >> 24);
        data[at + 1] = uint8_t(v >> 16);
        data[at + 2] = uint8_t(v >> 8);
        data[at + 3] = uint8_t(v);
    }
};

// Sums big-endian 32-bit words modulo 2^32, taking missing tail bytes as zero. The bytes 00 00 00
// 01 02 give 1 + 0x02000000 = 0x02000001. A table therefore has the same sum with or without its
// padding.
uint32_t checksum(const std::vector<uint8_t>& d) {
    uint32_t sum = 0;
    for (size_t i = 0; i < d.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < d.size() ? d[i + k] : 0);
        sum += word;
    }
    return sum;
}

struct Rect {
    int x0, y0, x1, y1;  // font units, y up
};

struct GlyphOutline {
    std::vector<Rect> rects;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Scans each row for runs of lit pixels. Columns 0, 1 and 3 lit in row 9 give two rectangles, x
// 0..200 and x 300..400, both y 0..100. Runs are not merged between rows.
GlyphOutline outlineOf(const PixelGlyph& g) {
    GlyphOutline o;
    for (int r = 0; r < kGlyphRows; ++r) {
        const int top = (kBaselineRow - r + 1) * kUnitsPerPixel;
        for (int c = 0; c < kGlyphColumns;) {
            if (!pixelLit(g, c, r)) {
                ++c;
                continue;
            }
            int end = c;
            while (end < kGlyphColumns && pixelLit(g, end, r)) ++end;
            o.rects.push_back({c * kUnitsPerPixel, top - kUnitsPerPixel, end * kUnitsPerPixel, top});
            c = end;
        }
    }
    if (!o.rects.empty()) {
        o.xMin = o.yMin = 1 << 20;
        o.xMax = o.yMax = -(1 << 20);
        for (const Rect& rc : o.rects) {
            o.xMin = std::min(o.xMin, rc.x0);
            o.yMin = std::min(o.yMin, rc.y0);
            o.xMax = std::max(o.xMax, rc.x1);
            o.yMax = std::max(o.yMax, rc.y1);
        }
    }
    return o;
}

// One simple glyph: each rectangle a clockwise contour of four on-curve
// points, coordinates as 16-bit deltas.
std::vector<uint8_t> glyphData(const GlyphOutline& o) {
    Bytes b;
    // An empty glyph takes zero bytes; buildFont then writes two equal loca offsets, which is how
    // TrueType marks a glyph without an outline.
    if (o.rects.empty()) return {};
    b.s16(int(o.rects.size()));
    b.s16(o.xMin);
    b.s16(o.yMin);
    b.s16(o.xMax);
    b.s16(o.yMax);
    // Index of each contour's last point: 3, 7, 11 and so on.
    for (size_t i = 0; i < o.rects.size(); ++i) b.u16(uint32_t(i * 4 + 3));
    b.u16(0);  // no instructions
    std::vector<std::pair<int, int>> points;
    for (const Rect& r : o.rects) {
        points.push_back({r.x0, r.y0});
        points.push_back({r.x0, r.y1});
        points.push_back({r.x1, r.y1});
        points.push_back({r.x1, r.y0});
    }
    for (size_t i = 0; i < points.size(); ++i) b.u8(0x01);  // on curve, word deltas
    int last = 0;
    // The previous point carries over from one contour to the next. Rectangles at x 0..200 and
    // 300..400 give 0, 0, 200, 0, then 100, 0, 100, 0.
    for (const auto& p : points) {
        b.s16(p.first - last);
        last = p.first;
    }
    last = 0;
    for (const auto& p : points) {
        b.s16(p.second - last);
        last = p.second;
    }
    return b.data;
}

// Each char becomes one UTF-16 unit with a zero high byte, so the text must be ASCII or Latin-1,
// not UTF-8.
std::vector<uint8_t> utf16be(const std::string& s) {
    std::vector<uint8_t> out;
    for (char c : s) {
        out.push_back(0);
        out.push_back(uint8_t(c));
    }
    return out;
}

struct Table {
    const char* tag;
    std::vector<uint8_t> data;
};

}  // namespace

std::vector<uint8_t> buildFont(const FontNames& names) {
    std::vector<PixelGlyph> glyphs{notdefGlyph()};
    for (uint32_t code : fontCharacters()) glyphs.push_back(pixelGlyph(code));
    const int numGlyphs = int(glyphs.size());

    std::vector<GlyphOutline> outlines;
    // The override after this loop addresses glyph 1, so the space must stay the first entry of
    // fontCharacters().
    for (const PixelGlyph& g : glyphs) outlines.push_back(outlineOf(g));
    // Space has no outline.
    outlines[1] = GlyphOutline{};

    Bytes glyf, loca;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0, maxPoints = 0, maxContours = 0;
    for (const GlyphOutline& o : outlines) {
        // Taken before the glyph is appended, so it marks the glyph's start. The padding keeps
        // each start on a multiple of four.
        loca.u32(uint32_t(glyf.data.size()));
        const std::vector<uint8_t> d = glyphData(o);
        glyf.data.insert(glyf.data.end(), d.begin(), d.end());
        glyf.pad4();
        if (!o.rects.empty()) {
            xMin = std::min(xMin, o.xMin);
            yMin = std::min(yMin, o.yMin);
            xMax = std::max(xMax, o.xMax);
            yMax = std::max(yMax, o.yMax);
            maxContours = std::max(maxContours, int(o.rects.size()));
            maxPoints = std::max(maxPoints, int(o.rects.size()) * 4);
        }
    }
    // One offset more than there are glyphs: a reader gets a glyph's length from the next offset
    // minus its own.
    loca.u32(uint32_t(glyf.data.size()));

    Bytes head;
    head.u32(0x00010000);
    head.u32(0x00010000);  // font revision 1.0
    head.u32(0);           // checkSumAdjustment, set last
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);  // baseline at y=0, left sidebearing at x=0, integer scaling
    head.u16(kUnitsPerEm);
    for (int i = 0; i < 4; ++i) head.u32(0);  // created and modified: fixed, no clock
    head.s16(xMin);
    head.s16(yMin);
    head.s16(xMax);
    head.s16(yMax);
    head.u16(0);  // macStyle
    head.u16(8);  // lowest readable size
    head.s16(2);
    head.s16(1);  // long loca offsets
    head.s16(0);

    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.s16(kAscender);
    hhea.s16(kDescender);
    hhea.s16(0);
    hhea.u16(kAdvance);
    hhea.s16(0);                // min left side bearing
    hhea.s16(kAdvance - xMax);  // min right side bearing
    hhea.s16(xMax);             // max extent
    hhea.s16(1);
    hhea.s16(0);
    hhea.s16(0);
    for (int i = 0; i < 4; ++i) hhea.s16(0);
    hhea.s16(0);
    hhea.u16(uint32_t(numGlyphs));

    Bytes maxp;
    maxp.u32(0x00010000);
    maxp.u16(uint32_t(numGlyphs));
    maxp.u16(uint32_t(maxPoints));
    maxp.u16(uint32_t(maxContours));
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);  // zones
    // Twilight points, storage, function and instruction defs, stack,
    // instruction size, component elements and depth: none.
    for (int i = 0; i < 8; ++i) maxp.u16(0);

    const std::vector<uint32_t>& codes = fontCharacters();
    Bytes os2;
    os2.u16(4);
    os2.s16(kAdvance);  // every glyph has the same advance
    os2.u16(900);       // drawn heavy
    os2.u16(5);
    os2.u16(0);  // installable
    os2.s16(650);
    os2.s16(700);
    os2.s16(0);
    os2.s16(140);
    os2.s16(650);
    os2.s16(700);
    os2.s16(0);
    os2.s16(480);
    os2.s16(100);
    os2.s16(400);
    os2.s16(0);  // family class
    const uint8_t panose[10] = {2, 0, 9, 9, 0, 0, 0, 0, 0, 0};
    for (uint8_t p : panose) os2.u8(p);
    os2.u32(0x00000003);  // Basic Latin and Latin-1 Supplement
    os2.u32(0);
    os2.u32(0);
    os2.u32(0);
    os2.tag("HOFS");
    os2.u16(0x0040);  // regular
    // This field holds the lowest code, so fontCharacters() must begin with it; the highest is
    // searched for.
    os2.u16(codes.front());
    os2.u16(*std::max_element(codes.begin(), codes.end()));
    os2.s16(kAscender);
    os2.s16(kDescender);
    os2.s16(0);
    os2.u16(uint32_t(kAscender));
    os2.u16(uint32_t(-kDescender));
    os2.u32(0x00000001);  // Latin 1 code page
    os2.u32(0);
    os2.s16(500);
    os2.s16(700);
    os2.u16(0);
    os2.u16(32);
    os2.u16(1);

    Bytes hmtx;
    for (const GlyphOutline& o : outlines) {
        hmtx.u16(kAdvance);
        // Equals the glyph's xMin, as the head flag for a left sidebearing at x=0 promises.
        hmtx.s16(o.rects.empty() ? 0 : o.xMin);
    }

    // cmap format 4: runs of consecutive codes with consecutive glyphs.
    std::map<uint32_t, int> glyphOf;
    // The map sorts by code, since format 4 needs its segments in ascending order whatever the
    // order of the glyphs.
    for (size_t i = 0; i < codes.size(); ++i) glyphOf[codes[i]] = int(i) + 1;
    struct Segment {
        uint32_t start, end;
        int delta;
    };
    std::vector<Segment> segments;
    for (const auto& [code, gid] : glyphOf) {
        // A segment grows only while code and glyph both advance by one. If codes 32, 33 and 34
        // are glyphs 1, 2 and 3, they share delta -31 and one segment.
        if (!segments.empty() && segments.back().end + 1 == code && int(code) + segments.back().delta == gid) {
            segments.back().end = code;
        } else {
            segments.push_back({code, code, gid - int(code)});
        }
    }
    // Format 4 must end with a segment for 0xFFFF. Delta 1 wraps it to glyph 0 modulo 65536.
    segments.push_back({0xFFFF, 0xFFFF, 1});
    Bytes sub;
    const uint32_t segCount = uint32_t(segments.size());
    uint32_t searchRange = 1, entrySelector = 0;
    // Finds the largest power of two within segCount. Ten segments would give 8, so searchRange
    // becomes 16, entrySelector 3 and the range shift 20 - 16 = 4.
    while (searchRange * 2 <= segCount) {
        searchRange *= 2;
        ++entrySelector;
    }
    searchRange *= 2;
    sub.u16(4);
    sub.u16(16 + segCount * 8);
    sub.u16(0);
    sub.u16(segCount * 2);
    sub.u16(searchRange);
    sub.u16(entrySelector);
    sub.u16(segCount * 2 - searchRange);
    for (const Segment& s : segments) sub.u16(s.end);
    sub.u16(0);
    for (const Segment& s : segments) sub.u16(s.start);
    for (const Segment& s : segments) sub.u16(uint32_t(uint16_t(s.delta)));
    // A zero range offset makes the reader add the delta to the code directly, so no glyph index
    // array follows.
    for (size_t i = 0; i < segments.size(); ++i) sub.u16(0);
    Bytes cmap;
    cmap.u16(0);
    cmap.u16(2);
    cmap.u16(0);  // Unicode
    cmap.u16(3);
    cmap.u32(20);
    cmap.u16(3);  // Windows, Unicode BMP
    cmap.u16(1);
    cmap.u32(20);
    cmap.data.insert(cmap.data.end(), sub.data.begin(), sub.data.end());

    const std::string fullName = names.family + (names.style == "Regular" ? "" : " " + names.style);
    // PostScript names may not contain spaces: family "My Font" with style "Bold" gives
    // MyFont-Bold.
    std::string postscript;
    for (char c : names.family + "-" + names.style)
        if (c != ' ') postscript += c;
    const std::vector<std::pair<int, std::string>> records = {
        {1, names.family},
        {2, names.style},
        {3, names.family + " " + names.style + " " + names.version},
        {4, fullName},
        {5, "Version " + names.version},
        {6, postscript},
    };
    Bytes name, strings;
    name.u16(0);
    name.u16(uint32_t(records.size()));
    name.u16(uint32_t(6 + records.size() * 12));
    for (const auto& [id, text] : records) {
        const std::vector<uint8_t> s = utf16be(text);
        name.u16(3);
        name.u16(1);
        name.u16(0x0409);
        name.u16(uint32_t(id));
        name.u16(uint32_t(s.size()));
        // Counted from the start of the string storage and taken before this text is appended.
        name.u16(uint32_t(strings.data.size()));
        strings.data.insert(strings.data.end(), s.begin(), s.end());
    }
    name.data.insert(name.data.end(), strings.data.begin(), strings.data.end());

    Bytes post;
    post.u32(0x00030000);
    post.u32(0);
    post.s16(-150);
    post.s16(100);
    post.u32(1);  // monospaced
    for (int i = 0; i < 4; ++i) post.u32(0);

    // Tables in tag order, as the directory requires.
    std::vector<Table> tables = {
        {"OS/2", os2.data},  {"cmap", cmap.data}, {"glyf", glyf.data}, {"head", head.data}, {"hhea", hhea.data},
        {"hmtx", hmtx.data}, {"loca", loca.data}, {"maxp", maxp.data}, {"name", name.data}, {"post", post.data},
    };
    Bytes font;
    const uint32_t numTables = uint32_t(tables.size());
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= numTables) {
        power *= 2;
        ++log2;
    }
    font.u32(0x00010000);
    font.u16(numTables);
    font.u16(power * 16);
    font.u16(log2);
    font.u16(numTables * 16 - power * 16);
    size_t offset = 12 + 16 * tables.size();
    size_t headOffset = 0;
    for (const Table& t : tables) {
        font.tag(t.tag);
        font.u32(checksum(t.data));
        font.u32(uint32_t(offset));
        // The length goes in unpadded while offset advances by the rounded size: a table of 13
        // bytes is recorded as 13 and takes up 16. This must match the padding in the write loop
        // below.
        font.u32(uint32_t(t.data.size()));
        if (std::string(t.tag) == "head") headOffset = offset;
        offset += (t.data.size() + 3) / 4 * 4;
    }
    for (const Table& t : tables) {
        font.data.insert(font.data.end(), t.data.begin(), t.data.end());
        font.pad4();
    }
    // The field lies 8 bytes into head and is still zero here, as the whole-file sum requires. The
    // directory keeps head's own sum, also taken with the field at zero.
    font.put32At(headOffset + 8, 0xB1B0AFBAu - checksum(font.data));
    return font.data;
}
