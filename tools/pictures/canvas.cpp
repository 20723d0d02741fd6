/*
 * Paints antialiased shapes and pixel lettering onto a float RGBA canvas. A shape pairs a signed
 * distance function, negative inside, with bounds; both are in canvas units, and filling
 * multiplies by the canvas's unit to reach pixels. Lettering instead collects exact pixel areas in
 * a mask and paints that once. Colours come in with straight alpha, while the canvas stores them
 * multiplied by alpha, and the conversion to 8 bits divides it out again. Calls composite in
 * order, so later ones cover earlier ones.
 */
#include "tools/pictures/canvas.h"

#include "tools/pictures/pixel_font.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Projects the point onto the line and clamps to the ends. If both ends coincide, t is 0 and the
// result is the distance to that point.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float ex = bx - ax, ey = by - ay, wx = px - ax, wy = py - ay;
    const float ee = ex * ex + ey * ey;
    const float t = ee > 0 ? clamp01((wx * ex + wy * ey) / ee) : 0.0f;
    return length(wx - ex * t, wy - ey * t);
}

Bounds spanOf(const Bounds& a, const Bounds& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Coverage of one canvas pixel: the distance at its centre turned into an
// area estimate across a one-pixel-wide edge.
float coverage(float distance) { return clamp01(0.5f - distance); }

// Source-over compositing of a straight-alpha colour onto a premultiplied pixel. There is no
// bounds check, so x and y must lie on the canvas.
void blend(Canvas& canvas, int x, int y, const Rgba& c, float cover) {
    if (cover <= 0.0f) return;
    float* p = &canvas.pixels[(size_t(y) * size_t(canvas.width) + size_t(x)) * 4];
    const float a = c.a * cover;
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

// A coverage mask for pixel lettering: exact square areas, summed.
struct Mask {
    int width, height;
    std::vector<float> cover;
};

void addSquare(Mask& m, float x0, float y0, float x1, float y1) {
    const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
    const int ix1 = std::min(m.width - 1, int(std::ceil(x1))), iy1 = std::min(m.height - 1, int(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y) {
        const float oy = std::min(y1, float(y + 1)) - std::max(y0, float(y));
        if (oy <= 0) continue;
        for (int x = ix0; x <= ix1; ++x) {
            const float ox = std::min(x1, float(x + 1)) - std::max(x0, float(x));
            if (ox <= 0) continue;
            m.cover[size_t(y) * size_t(m.width) + size_t(x)] += ox * oy;
        }
    }
}

// Walks the canvas but reads the mask, so the mask must be at least as large. One blend per pixel
// keeps a translucent colour even where squares overlap.
void applyMask(Canvas& canvas, const Mask& m, const Rgba& colour) {
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            blend(canvas, x, y, colour, clamp01(m.cover[size_t(y) * size_t(m.width) + size_t(x)]));
}

// Yields at least one line, even for empty text, and a trailing newline adds an empty last line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char ch : text) {
        if (ch == '\n') lines.emplace_back();
        else lines.back() += ch;
    }
    return lines;
}

// Works in pixels: scale is the height of one font pixel, and stretch widens the lettering without
// making it taller. grow pushes all four sides of a square outwards by the same amount, which
// forms the outline.
void stampText(Mask& m, const std::string& text, float x, float y, float scale, float stretch, float grow,
               float lineGap) {
    const float scaleX = scale * stretch;
    float penY = y;
    for (const std::string& line : splitLines(text)) {
        float penX = x;
        for (char ch : line) {
            // One glyph per byte; the cast keeps bytes above 127 from turning negative where char
            // is signed.
            const PixelGlyph g = pixelGlyph(uint8_t(ch));
            for (int r = 0; r < kGlyphRows; ++r)
                for (int c = 0; c < kGlyphColumns; ++c) {
                    if (!pixelLit(g, c, r)) continue;
                    const float sx = penX + float(c) * scaleX;
                    // Glyph row 3 sits at the given y, so rows 0 to 2 rise above it and can reach
                    // into the gap below the previous line.
                    const float sy = penY + float(r - 3) * scale;
                    addSquare(m, sx - grow, sy - grow, sx + scaleX + grow, sy + scale + grow);
                }
            penX += float(kGlyphAdvance) * scaleX;
        }
        penY += (7 + lineGap) * scale;
    }
}

}  // namespace

// Reads 0xRRGGBB: 0xFF8000 gives red 1, green 128/255 and blue 0.
Rgba rgb(int hex, float alpha) {
    return {float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f, float(hex & 255) / 255.0f, alpha};
}

// t is not clamped, so values outside 0..1 extrapolate.
Rgba mix(const Rgba& a, const Rgba& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas makeCanvas(int width, int height, Rgba fill) {
    Canvas c{width, height, std::vector<float>(size_t(width) * size_t(height) * 4)};
    for (size_t i = 0; i < c.pixels.size(); i += 4) {
        // The fill is multiplied by its alpha here because blend expects the stored pixels in that
        // form.
        c.pixels[i] = fill.r * fill.a;
        c.pixels[i + 1] = fill.g * fill.a;
        c.pixels[i + 2] = fill.b * fill.a;
        c.pixels[i + 3] = fill.a;
    }
    return c;
}

Shape circle(float cx, float cy, float r) {
    return {[=](float x, float y) { return length(x - cx, y - cy) - r; }, {cx - r, cy - r, cx + r, cy + r}};
}

// The distance is exact on the outline and an estimate elsewhere, good enough near the edge, where
// coverage needs it. Both radii must be nonzero.
Shape ellipse(float cx, float cy, float rx, float ry, float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float m = std::max(rx, ry);
    return {[=](float x, float y) {
                const float dx = x - cx, dy = y - cy;
                const float u = dx * cs + dy * sn, v = -dx * sn + dy * cs;
                const float k0 = length(u / rx, v / ry);
                const float k1 = length(u / (rx * rx), v / (ry * ry));
                // At the exact centre both lengths are 0 and the quotient is undefined, so the
                // smaller radius stands for the depth.
                if (k1 <= 0) return -std::min(rx, ry);
                // With rx = ry = 2 and a point 3 from the centre, k0 is 1.5 and k1 is 0.75, giving
                // 1.5 * 0.5 / 0.75 = 1, the true distance.
                return k0 * (k0 - 1.0f) / k1;
            },
            {cx - m, cy - m, cx + m, cy + m}};
}

// hw and hh are half sizes that already include the rounded corners. The absolute values fold the
// point into one quadrant. With hw 4, hh 3, radius 1 and a point 6 to the right, qx is 3 and qy is
// -2, so the result is 3 + 0 - 1 = 2.
Shape box(float cx, float cy, float hw, float hh, float radius, float angle) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    // The half diagonal bounds the box at whatever angle it is turned.
    const float m = length(hw, hh);
    return {[=](float x, float y) {
                const float dx = x - cx, dy = y - cy;
                const float u = std::fabs(dx * cs + dy * sn), v = std::fabs(-dx * sn + dy * cs);
                const float qx = u - hw + radius, qy = v - hh + radius;
                return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
            },
            {cx - m, cy - m, cx + m, cy + m}};
}

// Takes x, y pairs and needs at least one pair. The outline closes itself from the last point to
// the first.
Shape polygon(std::vector<float> xy) {
    Bounds b{xy[0], xy[1], xy[0], xy[1]};
    for (size_t i = 0; i + 1 < xy.size(); i += 2) b = spanOf(b, {xy[i], xy[i + 1], xy[i], xy[i + 1]});
    return {[v = std::move(xy)](float px, float py) {
                const size_t n = v.size() / 2;
                float d = 1e30f;
                bool inside = false;
                for (size_t i = 0, j = n - 1; i < n; j = i++) {
                    const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
                    d = std::min(d, segmentDistance(px, py, xi, yi, xj, yj));
                    // Even-odd test: each edge crossed to the right of the point flips inside, so
                    // areas an outline covers twice become holes. The first condition also rules
                    // out horizontal edges and with them a division by zero.
                    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
                }
                return inside ? -d : d;
            },
            b};
}

// The radius blends from ra to rb along the axis, giving a tapered stroke with round ends.
Shape capsule(float ax, float ay, float bx, float by, float ra, float rb) {
    const float m = std::max(ra, rb);
    return {[=](float x, float y) {
                const float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
                const float ee = ex * ex + ey * ey;
                const float t = ee > 0 ? clamp01((wx * ex + wy * ey) / ee) : 0.0f;
                return length(wx - ex * t, wy - ey * t) - (ra + (rb - ra) * t);
            },
            {std::min(ax, bx) - m, std::min(ay, by) - m, std::max(ax, bx) + m, std::max(ay, by) + m}};
}

Shape capsule(float ax, float ay, float bx, float by, float r) { return capsule(ax, ay, bx, by, r, r); }

// A quadratic curve from a to b pulled towards c, flattened into 24 straight segments of constant
// radius.
Shape curve(float ax, float ay, float cx, float cy, float bx, float by, float r) {
    constexpr int kSteps = 24;
    std::vector<float> pts;
    for (int i = 0; i <= kSteps; ++i) {
        const float t = float(i) / kSteps, s = 1 - t;
        pts.push_back(s * s * ax + 2 * s * t * cx + t * t * bx);
        pts.push_back(s * s * ay + 2 * s * t * cy + t * t * by);
    }
    // The curve stays within the triangle of a, b and c, so their extent plus the radius is
    // enough.
    Bounds b{std::min({ax, bx, cx}) - r, std::min({ay, by, cy}) - r, std::max({ax, bx, cx}) + r,
             std::max({ay, by, cy}) + r};
    return {[pts, r](float x, float y) {
                float d = 1e30f;
                for (size_t i = 0; i + 3 < pts.size(); i += 2)
                    d = std::min(d, segmentDistance(x, y, pts[i], pts[i + 1], pts[i + 2], pts[i + 3]));
                return d - r;
            },
            b};
}

// The distance functions are copied into the result, so the source shapes need not outlive it.
Shape unite(const Shape& a, const Shape& b) {
    return {[da = a.distance, db = b.distance](float x, float y) { return std::min(da(x, y), db(x, y)); },
            spanOf(a.bounds, b.bounds)};
}

// The list must not be empty. Each shape adds one more nested call per pixel.
Shape unite(const std::vector<Shape>& shapes) {
    Shape s = shapes.front();
    for (size_t i = 1; i < shapes.size(); ++i) s = unite(s, shapes[i]);
    return s;
}

Shape intersect(const Shape& a, const Shape& b) {
    // The overlap cannot reach beyond a, so a's bounds suffice; the same holds for subtract.
    return {[da = a.distance, db = b.distance](float x, float y) { return std::max(da(x, y), db(x, y)); }, a.bounds};
}

Shape subtract(const Shape& a, const Shape& cut) {
    // Negating the distance swaps inside and outside, leaving the part of a that lies outside the
    // cut.
    return {[da = a.distance, dc = cut.distance](float x, float y) { return std::max(da(x, y), -dc(x, y)); }, a.bounds};
}

// A negative amount shrinks the shape.
Shape grow(const Shape& s, float by) {
    return {[d = s.distance, by](float x, float y) { return d(x, y) - by; },
            {s.bounds.x0 - by, s.bounds.y0 - by, s.bounds.x1 + by, s.bounds.y1 + by}};
}

void fill(Canvas& canvas, const Shape& shape, const Paint& paint) {
    const float u = canvas.unit;
    // Two spare pixels leave room for the soft edge. Bounds that are too tight would cut the shape
    // off, as nothing outside them is visited. For a shape wholly off the canvas the range is
    // empty.
    const int x0 = std::max(0, int(std::floor(shape.bounds.x0 * u)) - 2);
    const int y0 = std::max(0, int(std::floor(shape.bounds.y0 * u)) - 2);
    const int x1 = std::min(canvas.width - 1, int(std::ceil(shape.bounds.x1 * u)) + 2);
    const int y1 = std::min(canvas.height - 1, int(std::ceil(shape.bounds.y1 * u)) + 2);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Samples at the pixel centre: with a unit of 2, pixel 10 lies at 5.25. Shape and
            // paint both see canvas units.
            const float px = (float(x) + 0.5f) / u, py = (float(y) + 0.5f) / u;
            const float cover = coverage(shape.distance(px, py) * u);
            if (cover > 0) blend(canvas, x, y, paint(px, py), cover);
        }
}

void fill(Canvas& canvas, const Shape& shape, Rgba colour) {
    fill(canvas, shape, [colour](float, float) { return colour; });
}

// Paints the widened silhouette first and the shape over it, so the ink shows as a border outside
// the shape, and also through paint that is translucent.
void inked(Canvas& canvas, const Shape& shape, const Paint& paint, Rgba ink, float width) {
    fill(canvas, grow(shape, width), ink);
    fill(canvas, shape, paint);
}

void inked(Canvas& canvas, const Shape& shape, Rgba colour, Rgba ink, float width) {
    inked(
        canvas, shape, [colour](float, float) { return colour; }, ink, width);
}

void paintAll(Canvas& canvas, const Paint& paint) {
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            blend(canvas, x, y, paint((float(x) + 0.5f) / canvas.unit, (float(y) + 0.5f) / canvas.unit), 1.0f);
}

void fadeAll(Canvas& canvas, const std::function<float(float, float)>& factor) {
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            const float f = clamp01(factor((float(x) + 0.5f) / canvas.unit, (float(y) + 0.5f) / canvas.unit));
            float* p = &canvas.pixels[(size_t(y) * size_t(canvas.width) + size_t(x)) * 4];
            // Alpha is scaled along with the colour because the pixels are premultiplied; the hue
            // survives the later division.
            for (int k = 0; k < 4; ++k) p[k] *= f;
        }
}

// The offsets are whole target pixels, not units, and the source is neither scaled nor converted.
// Parts beyond the target are skipped.
void drawCanvas(Canvas& target, const Canvas& source, int ox, int oy) {
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            const int tx = ox + x, ty = oy + y;
            if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
            const float* s = &source.pixels[(size_t(y) * size_t(source.width) + size_t(x)) * 4];
            float* d = &target.pixels[(size_t(ty) * size_t(target.width) + size_t(tx)) * 4];
            // The source colour already contains its alpha, so only the destination is weighted.
            for (int k = 0; k < 4; ++k) d[k] = s[k] + d[k] * (1 - s[3]);
        }
}

float textWidth(const std::string& text, float scale) {
    size_t longest = 0;
    for (const std::string& line : splitLines(text)) longest = std::max(longest, line.size());
    // The spacing column after the last glyph is not counted, which keeps centred text from
    // sitting too far left.
    return longest == 0 ? 0.0f : (float(longest) * kGlyphAdvance - 1) * scale;
}

// Converts units to pixels and stamps the whole text into one canvas-sized mask before painting.
void drawText(Canvas& canvas, const std::string& text, float x, float y, float scale, Rgba colour, float lineGap) {
    Mask m{canvas.width, canvas.height, std::vector<float>(size_t(canvas.width) * size_t(canvas.height))};
    const float u = canvas.unit;
    stampText(m, text, x * u, y * u, scale * u, canvas.textStretch, 0, lineGap);
    applyMask(canvas, m, colour);
}

void drawTextOutlined(Canvas& canvas, const std::string& text, float x, float y, float scale, Rgba colour, Rgba ink,
                      float outline, float lineGap) {
    if (outline > 0) {
        // Grown squares overlap; the summed coverage is clipped to one.
        Mask m{canvas.width, canvas.height, std::vector<float>(size_t(canvas.width) * size_t(canvas.height))};
        const float u = canvas.unit;
        stampText(m, text, x * u, y * u, scale * u, canvas.textStretch, outline * u, lineGap);
        applyMask(canvas, m, ink);
    }
    drawText(canvas, text, x, y, scale, colour, lineGap);
}

void drawTextCentred(Canvas& canvas, const std::string& text, float cx, float cy, float scale, Rgba colour, Rgba ink,
                     float outline, float lineGap) {
    const std::vector<std::string> lines = splitLines(text);
    const float lineHeight = (7 + lineGap) * scale;
    // The gap after the last line is taken off: two lines with gap 2 and scale 1 make 2 * 9 - 2 =
    // 16, so the first one starts 8 above cy.
    const float total = float(lines.size()) * lineHeight - lineGap * scale;
    float y = cy - total / 2;
    for (const std::string& line : lines) {
        // Each line is centred by its own width. The stretch is included here because drawText
        // applies it itself when stamping.
        drawTextOutlined(canvas, line, cx - textWidth(line, scale * canvas.textStretch) / 2, y, scale, colour, ink,
                         outline, lineGap);
        y += lineHeight;
    }
}

std::vector<uint8_t> toRgba8(const Canvas& canvas) {
    std::vector<uint8_t> out(canvas.pixels.size());
    for (size_t i = 0; i < canvas.pixels.size(); i += 4) {
        const float a = clamp01(canvas.pixels[i + 3]);
        const uint8_t a8 = uint8_t(std::lround(a * 255.0f));
        for (int k = 0; k < 3; ++k) {
            // Undoes the premultiplication: a stored 0.25 at alpha 0.5 is colour 0.5, written as
            // 128. Pixels whose alpha rounds to 0 become fully zero, which also avoids dividing by
            // zero.
            const float c = a8 == 0 ? 0.0f : clamp01(canvas.pixels[i + size_t(k)] / a);
            out[i + size_t(k)] = a8 == 0 ? 0 : uint8_t(std::lround(c * 255.0f));
        }
        out[i + 3] = a8;
    }
    return out;
}
