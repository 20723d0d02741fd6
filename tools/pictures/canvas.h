// A floating-point drawing surface for the picture generator: shapes given as
// signed distance functions (negative inside, in pixels) are filled with
// antialiased edges, coverage taken from the distance at each pixel centre.
//
// Contract: everything is deterministic (no randomness, no clock); drawing
// outside the canvas is clipped silently; nothing here fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

Rgba rgb(int hex, float alpha = 1.0f);
Rgba mix(const Rgba& a, const Rgba& b, float t);

// Drawing calls take design units; `unit` canvas pixels make one design
// unit, so one painter can draw the same picture at any size.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;  // premultiplied RGBA, rows top first
    float unit = 1.0f;
    // Width of a lettering pixel over its height, for pictures that the show
    // draws squeezed to another aspect.
    float textStretch = 1.0f;
};

Canvas makeCanvas(int width, int height, Rgba fill = {});

struct Bounds {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

using Sdf = std::function<float(float x, float y)>;
using Paint = std::function<Rgba(float x, float y)>;

struct Shape {
    Sdf distance;
    Bounds bounds;
};

Shape circle(float cx, float cy, float r);
Shape ellipse(float cx, float cy, float rx, float ry, float angle = 0);
// A box of half sizes (hw, hh) with corner radius, turned by angle (radians).
Shape box(float cx, float cy, float hw, float hh, float radius = 0, float angle = 0);
Shape polygon(std::vector<float> xy);
// A stroke of radius r from a to b with round ends (ra at a, rb at b).
Shape capsule(float ax, float ay, float bx, float by, float ra, float rb);
Shape capsule(float ax, float ay, float bx, float by, float r);
Shape unite(const Shape& a, const Shape& b);
Shape unite(const std::vector<Shape>& shapes);
Shape intersect(const Shape& a, const Shape& b);
Shape subtract(const Shape& a, const Shape& cut);
Shape grow(const Shape& s, float by);
// A quadratic curve stroke (a, control c, b) of radius r.
Shape curve(float ax, float ay, float cx, float cy, float bx, float by, float r);

void fill(Canvas& canvas, const Shape& shape, const Paint& paint);
void fill(Canvas& canvas, const Shape& shape, Rgba colour);
// The shape filled with paint inside a dark outline of the given width.
void inked(Canvas& canvas, const Shape& shape, const Paint& paint, Rgba ink, float width);
void inked(Canvas& canvas, const Shape& shape, Rgba colour, Rgba ink, float width);
// Every pixel painted over with paint(x, y).
void paintAll(Canvas& canvas, const Paint& paint);
// Multiplies each pixel's alpha (and colour) by factor(x, y).
void fadeAll(Canvas& canvas, const std::function<float(float, float)>& factor);
void drawCanvas(Canvas& target, const Canvas& source, int x, int y);

// Pixel lettering: each lit glyph pixel is a square of `scale` canvas pixels.
// (x, y) is the left end of the cap line. Lines are split at '\n'; `lineGap`
// is the extra distance between lines in glyph pixels.
float textWidth(const std::string& text, float scale);
void drawText(Canvas& canvas, const std::string& text, float x, float y, float scale, Rgba colour, float lineGap = 3);
// The same with every letter pixel grown by `outline` canvas pixels in ink first.
void drawTextOutlined(Canvas& canvas, const std::string& text, float x, float y, float scale, Rgba colour, Rgba ink,
                      float outline, float lineGap = 3);
// Centred lines around (cx, cy).
void drawTextCentred(Canvas& canvas, const std::string& text, float cx, float cy, float scale, Rgba colour, Rgba ink,
                     float outline, float lineGap = 3);

// Straight (not premultiplied) 8-bit RGBA, rounded to nearest.
std::vector<uint8_t> toRgba8(const Canvas& canvas);
