/*
 * Paints the show's numbered pictures as layers of filled shapes and per-point colour fields, then
 * turns the canvases into image files. A picture starts as a row of the catalogue: paintPicture
 * looks up the row by id and picks a painter, and encodePicture writes the resulting canvas in the
 * row's format. Painters of figures work in a square space 1000 units across with y growing
 * downward, and squareDesign reduces the result to the row's size. Since later shapes cover
 * earlier ones, the order of calls inside a painter is the depth order of the picture. The
 * catalogue ids also index the embedded file list and the tables of bubble and panel texts, so
 * ids, rows and tables have to change together. The area-averaging resample serves both the
 * squeezing here and the small pictures of the content sheet.
 */
#include "tools/pictures/pictures.h"

#include "assets/embedded_run.h"

#include "tools/pictures/encoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265358979f;

// The show's colours: one set for every picture, so the pieces read as one
// party.
const Rgba kInk = rgb(0x1d1433);
const Rgba kPaper = rgb(0xfffbf0);
const Rgba kYellow = rgb(0xffd23f);
const Rgba kOrange = rgb(0xff8a1f);
const Rgba kRed = rgb(0xe8413a);
const Rgba kPink = rgb(0xff6fae);
const Rgba kBlue = rgb(0x2f5fd0);
const Rgba kCyan = rgb(0x2ec4e8);
const Rgba kGreen = rgb(0x3db35e);
const Rgba kWhite = rgb(0xffffff);
const Rgba kMouth = rgb(0x8c1d2c);
const Rgba kTongue = rgb(0xff7b88);

// The colour is captured by value, so the returned paint stays valid after the argument is gone;
// the coordinates are ignored.
Paint solid(Rgba c) {
    return [c](float, float) { return c; };
}

// A square canvas whose design space is 1000 units across.
Canvas designCanvas(int size) {
    Canvas c = makeCanvas(size, size);
    // unit is the number of pixels per design unit. A 256-pixel canvas gets 0.256, so a shape 100
    // units wide covers about 26 pixels there and about 102 on a 1024-pixel canvas.
    c.unit = float(size) / 1000.0f;
    return c;
}

// Paints a picture in a square 1000-unit design space and squeezes it to the
// catalogue size: the show draws every picture on a square quad, so a
// picture that is not square is stretched back to the design on screen.
template <typename Painter>
Canvas squareDesign(int width, int height, Painter painter) {
    // The design is painted at the longer side, so the squeeze only ever reduces. Picture 13 (442
    // by 668) is painted at 668 by 668 and then narrowed to 442, while its height is kept.
    Canvas design = designCanvas(std::max(width, height));
    painter(design);
    if (width == height) return design;
    return resample(design, width, height);
}

// ---------------------------------------------------------------- faces

struct Face {
    // rx and ry are half the width and half the height. Ears and cheeks are placed as fractions of
    // them and follow a changed face, but the painters give eyes, brows, noses and mouths in
    // absolute coordinates, so those have to be moved by hand.
    float cx, cy, rx, ry;  // face ellipse
    Rgba skin;
};

// look shifts the pupil sideways by up to 0.35 r for values from -1 to 1, negative to the left.
// The pupil's radius is 0.5 r, so at the extreme it reaches 0.85 r and stays inside the white. The
// highlight uses the same shift and so travels with the pupil.
void eye(Canvas& c, float x, float y, float r, float look) {
    inked(c, ellipse(x, y, r, r * 1.2f), kWhite, kInk, 8);
    fill(c, circle(x + look * r * 0.35f, y + r * 0.15f, r * 0.5f), kInk);
    fill(c, circle(x + look * r * 0.35f + r * 0.18f, y - r * 0.1f, r * 0.16f), kWhite);
}

// A positive tilt lowers the left end and raises the right one. A symmetrical pair therefore needs
// opposite signs: 12 on the left brow and -12 on the right lift both inner ends.
void brow(Canvas& c, float x, float y, float w, float tilt) {
    fill(c, capsule(x - w, y + tilt, x + w, y - tilt, 14), kInk);
}

// An open laughing mouth: lower half of an ellipse with a tongue.
void grin(Canvas& c, float x, float y, float w, float h) {
    // box takes a centre and half sizes, so this one starts exactly at y and keeps only what lies
    // below it. With y 560 and h 85 the ellipse spans 475 to 645, and the mouth is what remains
    // from 560 to 645.
    const Shape mouth = intersect(ellipse(x, y, w, h), box(x, y + h, w + 20, h));
    inked(c, mouth, kMouth, kInk, 10);
    // The tongue's centre lies below the mouth, so only the top of the circle shows; intersecting
    // with the mouth keeps it from spilling over the chin.
    fill(c, intersect(mouth, circle(x, y + h * 1.1f, w * 0.55f)), kTongue);
    // The teeth are a strip from just above y to 0.26 h below it, clipped to the mouth so that its
    // ends follow the curve of the lips.
    fill(c, intersect(mouth, box(x, y + h * 0.12f, w, h * 0.14f)), kWhite);
}

void smile(Canvas& c, float x, float y, float w, float depth) {
    fill(c, curve(x - w, y, x, y + depth, x + w, y, 11), kInk);
}

// The blush is translucent and tints what is already there, so it has to be painted after
// faceShape, which would otherwise cover it.
void cheeks(Canvas& c, const Face& f) {
    const Rgba blush = rgb(0xff5a6e, 0.35f);
    fill(c, ellipse(f.cx - f.rx * 0.6f, f.cy + f.ry * 0.25f, f.rx * 0.18f, f.ry * 0.1f), blush);
    fill(c, ellipse(f.cx + f.rx * 0.6f, f.cy + f.ry * 0.25f, f.rx * 0.18f, f.ry * 0.1f), blush);
}

void nose(Canvas& c, float x, float y, float s, Rgba skin) {
    inked(c, ellipse(x, y, s * 0.8f, s), mix(skin, rgb(0xc0604a), 0.25f), kInk, 8);
}

// Call this before faceShape: the ears are centred almost on the face's edge, and the face then
// covers their inner halves so that they seem to grow from behind it.
void ears(Canvas& c, const Face& f) {
    for (float side : {-1.0f, 1.0f}) {
        inked(c, ellipse(f.cx + side * f.rx * 0.98f, f.cy + f.ry * 0.05f, f.rx * 0.17f, f.ry * 0.2f), f.skin, kInk, 14);
        fill(c, ellipse(f.cx + side * f.rx * 1.0f, f.cy + f.ry * 0.05f, f.rx * 0.07f, f.ry * 0.1f),
             mix(f.skin, kInk, 0.2f));
    }
}

// The face is an opaque ellipse that hides whatever it overlaps. Neck and ears go before it, and
// eyes, nose, mouth and the hair over the forehead after it.
void faceShape(Canvas& c, const Face& f) { inked(c, ellipse(f.cx, f.cy, f.rx, f.ry), f.skin, kInk, 16); }

// top and bottom are edges, converted here to the centre and half height that box wants, while w
// is already a half width. From 780 to 905 with w 140 this gives a centre at 842.5, a half height
// of 62.5 and a neck 280 units wide. The skin is darkened by 12% so that the neck reads as lying
// in the chin's shade.
void neck(Canvas& c, float x, float top, float bottom, float w, Rgba skin) {
    inked(c, box(x, (top + bottom) / 2, w, (bottom - top) / 2, 10), mix(skin, kInk, 0.12f), kInk, 16);
}

// ---------------------------------------------------------------- suits

struct Pt {
    float x, y;
};

// A suit body in a 1000-unit frame: collar at (500, 40), foot line at 975.
struct Pose {
    // L and R are the sides of the picture, not of the figure: L has the smaller x, next to the
    // shoulder at 340. The initialisers below rely on this member order, arms first and then legs,
    // from the body outwards.
    Pt elbowL, handL, elbowR, handR;
    Pt kneeL, footL, kneeR, footR;
};

// Maps the suit's own frame onto the canvas. Points are scaled and then moved, while lengths go
// through len, which only scales. With {365, 395, 0.28} the collar (500, 40) lands at (505,
// 406.2), and a length of 100 becomes 28.
struct Transform {
    float ox, oy, s;
    Pt operator()(Pt p) const { return {ox + p.x * s, oy + p.y * s}; }
    float len(float v) const { return v * s; }
};

// Declared ahead because suitBody calls it before its definition further down.
void paperEdge(Canvas& c, const Shape& silhouette, float margin);

// With paperMargin above 0 the body is cut out of paper first, with extra
// shapes (a head) joined to its silhouette.
void suitBody(Canvas& c, const Pose& p, const Transform& t, Rgba suit, Rgba tie, Rgba skin, float collarX = 500,
              float pointing = 0, float paperMargin = 0, const std::vector<Shape>& extra = {}) {
    // The sideways shift is applied in the suit's own frame, before scaling, so it moves joints,
    // torso, shirt and tie together. The default of 500 means no shift.
    const float dx = collarX - 500;
    // Each position of the body goes through P, and each radius or line width through t.len. A
    // size that skipped len would stay full size on a small figure such as the one at scale 0.28.
    auto P = [&](Pt q) { return t({q.x + dx, q.y}); };
    auto limb = [&](Pt a, Pt b, float r) {
        const Pt A = P(a), B = P(b);
        return capsule(A.x, A.y, B.x, B.y, t.len(r));
    };
    // Shoulders and hips are the same in each pose; a pose moves only the joints further out. The
    // limbs start inside the torso's area, so no gap opens when an arm or a leg swings.
    const Pt shoulderL{340, 115}, shoulderR{660, 115}, hipL{420, 540}, hipR{580, 540};
    // The torso narrows from 350 units at the shoulders to 300 at the hips. Growing it by 30 adds
    // that much on each side and softens the corners.
    std::vector<float> torsoPts = {325, 70, 675, 70, 650, 560, 350, 560};
    std::vector<float> torsoXy;
    for (size_t i = 0; i < torsoPts.size(); i += 2) {
        const Pt q = P({torsoPts[i], torsoPts[i + 1]});
        torsoXy.push_back(q.x);
        torsoXy.push_back(q.y);
    }
    const Shape torso = grow(polygon(torsoXy), t.len(30));
    std::vector<Shape> legs, arms, hands, shoes;
    // A limb is two capsules that share the knee or elbow point, so the joint is round at any
    // angle. Uniting them first gives one outline instead of a line across the joint.
    legs.push_back(unite(limb(hipL, p.kneeL, 62), limb(p.kneeL, p.footL, 56)));
    legs.push_back(unite(limb(hipR, p.kneeR, 62), limb(p.kneeR, p.footR, 56)));
    arms.push_back(unite(limb(shoulderL, p.elbowL, 52), limb(p.elbowL, p.handL, 46)));
    arms.push_back(unite(limb(shoulderR, p.elbowR, 52), limb(p.elbowR, p.handR, 46)));
    for (Pt h : {p.handL, p.handR}) {
        const Pt H = P(h);
        hands.push_back(circle(H.x, H.y, t.len(52)));
    }
    for (int side = 0; side < 2; ++side) {
        const Pt f = P(side == 0 ? p.footL : p.footR);
        // The shoes point outwards: each is centred 40 units beyond its foot point, to the left on
        // the left side and to the right on the right one.
        const float toe = side == 0 ? -1.0f : 1.0f;
        shoes.push_back(ellipse(f.x + toe * t.len(40), f.y + t.len(8), t.len(95), t.len(45)));
    }
    // This joined list feeds only the silhouettes, the paper and the thick outline. The separate
    // lists stay intact because the parts are painted again below, one by one.
    std::vector<Shape> all = legs;
    all.insert(all.end(), arms.begin(), arms.end());
    all.insert(all.end(), hands.begin(), hands.end());
    all.insert(all.end(), shoes.begin(), shoes.end());
    all.push_back(torso);
    // The paper lies underneath everything, so it has to come first. The silhouette is grown by
    // 20, the same as the thick outline below, so that the margin is counted from the outside of
    // the ink. The extra shapes only widen the paper; the caller paints the head itself
    // afterwards.
    if (paperMargin > 0) {
        std::vector<Shape> cut = all;
        cut.insert(cut.end(), extra.begin(), extra.end());
        paperEdge(c, grow(unite(cut), t.len(20)), paperMargin);
    }
    // One thick outline round the whole silhouette, thinner ones inside.
    fill(c, grow(unite(all), t.len(20)), kInk);
    const Rgba trousers = mix(suit, kInk, 0.3f);
    // From here the parts go from back to front: legs, shoes, torso, shirt and tie, arms, cuffs,
    // hands. The arms come after the shirt so that a hand on the hip or across the body lies in
    // front of it.
    for (const Shape& s : legs) inked(c, s, trousers, kInk, t.len(8));
    for (const Shape& s : shoes) inked(c, s, rgb(0x241a2e), kInk, t.len(8));
    inked(c, torso, suit, kInk, t.len(8));
    // Shirt, tie and buttons down the front.
    const Pt n = P({500, 40});
    const Pt v = P({500, 330});
    const Pt a = P({410, 40}), b = P({590, 40});
    fill(c, polygon({a.x, a.y, b.x, b.y, v.x, v.y}), kWhite);
    // The tie widens from 44 units at the collar to 80 at y 260 and ends in a point at 310, just
    // short of the shirt's tip at 330. The knot, painted next, covers its top edge.
    const Pt k1 = P({478, 60}), k2 = P({522, 60}), k3 = P({540, 260}), k4 = P({500, 310}), k5 = P({460, 260});
    inked(c, polygon({k1.x, k1.y, k2.x, k2.y, k3.x, k3.y, k4.x, k4.y, k5.x, k5.y}), tie, kInk, t.len(6));
    inked(c, circle(n.x, n.y + t.len(25), t.len(28)), tie, kInk, t.len(6));
    // The buttons sit below the shirt's tip at 330, where the jacket is closed.
    for (float y : {390.0f, 470.0f}) {
        const Pt q = P({500, y});
        fill(c, circle(q.x, q.y, t.len(18)), kInk);
    }
    // Lapel lines.
    const Pt l1 = P({400, 60}), l2 = P({480, 300}), r1 = P({600, 60}), r2 = P({520, 300});
    fill(c, capsule(l1.x, l1.y, l2.x, l2.y, t.len(8)), kInk);
    fill(c, capsule(r1.x, r1.y, r2.x, r2.y, t.len(8)), kInk);
    for (const Shape& s : arms) inked(c, s, suit, kInk, t.len(8));
    // White cuffs peep out of the sleeves, under the hands.
    for (int side = 0; side < 2; ++side) {
        const Pt e = side == 0 ? p.elbowL : p.elbowR, h = side == 0 ? p.handL : p.handR;
        // The forearm's direction is reduced to length 1, and the cuff is placed 45 units back
        // from the hand along it. For an elbow at (200, 200) and a hand at (170, 85) the length is
        // about 119 and the cuff lands near (181, 128). A pose must keep elbow and hand apart,
        // because the length is a divisor.
        const float lx = h.x - e.x, ly = h.y - e.y, l = std::sqrt(lx * lx + ly * ly);
        const Pt cuff = P({h.x - lx / l * 45, h.y - ly / l * 45});
        inked(c, circle(cuff.x, cuff.y, t.len(44)), kWhite, kInk, t.len(6));
    }
    for (const Shape& s : hands) inked(c, s, skin, kInk, t.len(8));
    // 0 means no finger; 1 points right and -1 left, always from the right hand. The hand is
    // painted a second time over the finger's root, so that the finger grows out from behind it
    // without a visible joint.
    if (pointing != 0) {
        const Pt h = P(p.handR);
        inked(c, capsule(h.x, h.y, h.x + t.len(110) * pointing, h.y - t.len(10), t.len(20)), skin, kInk, t.len(8));
        inked(c, circle(h.x, h.y, t.len(52)), skin, kInk, t.len(8));
    }
}

// Indexed from 0, so pictures 5 to 8 use entries 0 to 3. To mirror a pose, replace each x by 1000
// - x and swap the L and R points: the left elbow (230, 320) of the second becomes the right elbow
// (770, 320) of the fourth.
const Pose kPoses[4] = {
    // 1: both arms thrown up and out, legs apart.
    {{200, 200}, {170, 85}, {800, 200}, {830, 85}, {370, 730}, {330, 915}, {630, 730}, {670, 915}},
    // 2: right arm up at the sky, left hand on the hip, right knee out.
    {{230, 320}, {380, 470}, {780, 130}, {880, 85}, {440, 730}, {420, 915}, {680, 710}, {620, 915}},
    // 3: arms out and down, right knee up.
    {{180, 220}, {130, 400}, {820, 220}, {870, 400}, {440, 730}, {430, 915}, {690, 600}, {640, 790}},
    // 4: the mirror of 2.
    {{220, 130}, {120, 85}, {770, 320}, {620, 470}, {320, 710}, {380, 915}, {560, 730}, {580, 915}},
};

Canvas paintDancer(int pose, int width, int height) {
    return squareDesign(width, height, [pose](Canvas& c) {
        suitBody(c, kPoses[pose], {0, 0, 1}, rgb(0x3a4fc8), kRed, rgb(0xf2c29b));
    });
}

// ---------------------------------------------------------------- cut-outs

// The cut-out paper edge: a dark line round a white margin round the shapes.
void paperEdge(Canvas& c, const Shape& silhouette, float margin) {
    fill(c, grow(silhouette, margin + 8), rgb(0x1d1433, 0.35f));
    fill(c, grow(silhouette, margin + 6), kInk);
    fill(c, grow(silhouette, margin), kPaper);
}

// The paper is cut from a rough silhouette first; then come jacket, shirt and tie, neck, ears,
// face and hair, and last the features. The jacket precedes the neck so that the neck stands in
// front of the collar.
void paintHost(Canvas& c) {
    // Id 1: the host, upper body, sunglasses, a big laugh.
    const Face f{500, 430, 200, 235, rgb(0xf2c29b)};
    // The box spans y 710 to 1210, beyond the design's lower edge at 1000, so the figure is cut
    // off by the picture and shows no rounded bottom.
    const Shape body = box(500, 960, 360, 250, 150);
    // The subtracted box starts at y 350 and trims the hair there. The hair is painted after the
    // face, and without this cut it would hang down to 390 over the sunglasses.
    const Shape hair = subtract(
        unite({ellipse(500, 270, 215, 120), circle(400, 220, 110), circle(560, 190, 130), circle(660, 250, 90)}),
        box(500, 420, 300, 70));
    // Used only for the paper. The face ellipse is widened by 40 because the ears reach about 230
    // units from the middle, beyond the face's own 200.
    const Shape head = unite({ellipse(f.cx, f.cy, f.rx + 40, f.ry + 16), box(500, 700, 80, 90), hair});
    paperEdge(c, unite({body, head}), 30);
    const Rgba jacket = rgb(0xe8413a);
    inked(c, body, jacket, kInk, 16);
    fill(c, polygon({410, 720, 590, 720, 500, 930}), kWhite);
    inked(c, polygon({478, 740, 522, 740, 545, 880, 500, 940, 455, 880}), kYellow, kInk, 8);
    for (float s : {-1.0f, 1.0f}) {
        // Lapels, a button and a pocket square.
        inked(c, polygon({500 + s * 95, 715, 500 + s * 200, 740, 500 + s * 120, 830, 500 + s * 20, 950}),
              mix(jacket, kInk, 0.18f), kInk, 8);
    }
    inked(c, polygon({640, 850, 720, 850, 700, 820, 680, 845, 660, 815}), kCyan, kInk, 6);
    fill(c, box(680, 858, 55, 8), kInk);
    neck(c, 500, 620, 740, 80, f.skin);
    ears(c, f);
    faceShape(c, f);
    inked(c, hair, rgb(0x3b2314), kInk, 14);
    fill(c, curve(430, 180, 520, 140, 600, 200, 10), rgb(0x6b4428));
    // The cheeks get a copy of the face lowered by 40, which puts them at about y 529. At their
    // usual place, about 489, they would touch the sunglasses, which end at 470.
    cheeks(c, {f.cx, f.cy + 40, f.rx, f.ry, f.skin});
    // Eyebrows raised over the sunglasses.
    brow(c, 405, 335, 55, 12);
    brow(c, 595, 335, 55, -12);
    for (float s : {-1.0f, 1.0f}) inked(c, box(500 + s * 95, 420, 80, 50, 26), rgb(0x2a2340), kInk, 10);
    fill(c, capsule(420, 395, 460, 395, 9), rgb(0x8fa8ff));
    fill(c, capsule(610, 395, 650, 395, 9), rgb(0x8fa8ff));
    // The bridge is painted after both lenses so that it joins them across the gap from 485 to
    // 515.
    fill(c, capsule(420, 415, 580, 415, 10), kInk);
    nose(c, 500, 500, 34, f.skin);
    grin(c, 500, 560, 120, 85);
}

void paintPortrait(Canvas& c) {
    // Id 4: a friend in a pink top with a cloud of curls, head and shoulders.
    const Face f{500, 470, 185, 215, rgb(0xc98a5e)};
    const Shape shoulders = box(500, 980, 380, 240, 170);
    std::vector<Shape> curls;
    // The curls run from 0.95 pi to 2.05 pi. With y downward that is the arc over the top of the
    // head, ending slightly below its middle on both sides. Dividing by 13 for 14 curls places one
    // on each end, so the divisor has to stay one less than the count.
    for (int i = 0; i < 14; ++i) {
        const float a = kPi * (0.95f + 1.1f * float(i) / 13.0f);
        curls.push_back(circle(500 + std::cos(a) * 230, 440 + std::sin(a) * 250, 105));
    }
    const Shape hair = unite(curls);
    paperEdge(c, unite({shoulders, hair, ellipse(f.cx, f.cy, f.rx + 30, f.ry + 30)}), 26);
    inked(c, hair, rgb(0x2b1a12), kInk, 16);
    inked(c, shoulders, kPink, kInk, 16);
    // The neckline is cut out of the pink top by painting skin over it, clipped to the shoulders.
    // It uses the same darkened skin as neck does, so the two areas join.
    fill(c, intersect(shoulders, ellipse(500, 760, 150, 90)), mix(f.skin, kInk, 0.12f));
    neck(c, 500, 620, 760, 75, f.skin);
    // The beads hang along the lower arc from 0.2 pi to 0.8 pi, where the sine is positive: the
    // middle one, i = 3, sits at (500, 800), the outer ones near y 767.
    for (int i = 0; i < 7; ++i) {
        const float a = kPi * (0.2f + 0.6f * float(i) / 6.0f);
        inked(c, circle(500 + std::cos(a) * 120, 720 + std::sin(a) * 80, 16), kCyan, kInk, 6);
    }
    ears(c, f);
    for (float s : {-1.0f, 1.0f}) {
        fill(c, subtract(circle(500 + s * 190, 590, 42), circle(500 + s * 190, 590, 26)), kYellow);
    }
    faceShape(c, f);
    // Fringe of curls over the forehead.
    std::vector<Shape> fringe;
    for (int i = 0; i < 5; ++i) fringe.push_back(circle(370 + float(i) * 65, 300, 62));
    inked(c, unite(fringe), rgb(0x2b1a12), kInk, 12);
    eye(c, 430, 450, 40, 0.6f);
    eye(c, 570, 450, 40, 0.6f);
    brow(c, 430, 385, 45, 6);
    brow(c, 570, 385, 45, -6);
    nose(c, 500, 520, 26, f.skin);
    cheeks(c, f);
    // The box starts at y 580, the ellipse's middle, and leaves the lower half as an open mouth,
    // as in grin.
    inked(c, intersect(ellipse(500, 580, 85, 55), box(500, 610, 100, 30)), rgb(0xd6264f), kInk, 8);
    fill(c, box(500, 590, 70, 8), kWhite);
}

void paintSuitMan(Canvas& c) {
    // Id 9: a small waving man in a green suit in a wide clear field.
    const Transform t{365, 395, 0.28f};
    // Points may lie above the collar, even at negative y: the waving hand at (830, -90) lands
    // near (597, 370) on the canvas, beside the head.
    const Pose wave{{230, 300}, {390, 430}, {800, 60}, {830, -90}, {430, 730}, {400, 915}, {570, 730}, {600, 915}};
    // The circle stands in for the head in the paper silhouette, so figure and head share one
    // margin. It has to enclose the head painted on the next line, whose half height is 66.
    suitBody(c, wave, t, kGreen, kYellow, rgb(0xf2c29b), 500, 0, 16, {circle(500, 335, 80)});
    inked(c, ellipse(500, 335, 58, 66), rgb(0xf2c29b), kInk, 6);
    // Hair parted on top, dot eyes, a wide smile.
    inked(c, subtract(ellipse(500, 282, 60, 30), box(500, 312, 80, 14)), rgb(0x3b2314), kInk, 5);
    fill(c, circle(480, 330, 6), kInk);
    fill(c, circle(520, 330, 6), kInk);
    fill(c, curve(476, 356, 500, 376, 524, 356, 4), kInk);
    fill(c, ellipse(465, 352, 9, 5), rgb(0xff5a6e, 0.4f));
    fill(c, ellipse(535, 352, 9, 5), rgb(0xff5a6e, 0.4f));
}

void paintSinger(Canvas& c) {
    // Id 11: a crooner in grey, head back, mic up.
    const Rgba light = rgb(0xe6e6e6), mid = rgb(0xa8a8a8), dark = rgb(0x5a5a5a);
    const Shape body = box(500, 930, 330, 240, 140);
    const Face f{480, 420, 170, 200, rgb(0xcfcfcf)};
    const Shape hair = unite({ellipse(470, 280, 190, 120), circle(360, 300, 90)});
    paperEdge(c, unite({body, ellipse(f.cx, f.cy, f.rx + 10, f.ry + 10), hair}), 10);
    inked(c, body, mid, kInk, 24);
    fill(c, polygon({420, 700, 580, 700, 500, 860}), light);
    neck(c, 490, 580, 720, 70, f.skin);
    faceShape(c, f);
    // The hair is painted over the face, so an ellipse about as wide as the face is taken out of
    // it first to keep the features visible.
    inked(c, subtract(hair, ellipse(500, 430, 170, 150)), dark, kInk, 20);
    fill(c, curve(380, 400, 420, 380, 460, 400, 10), kInk);
    fill(c, curve(520, 400, 560, 380, 600, 400, 10), kInk);
    inked(c, ellipse(490, 520, 60, 70), kInk, kInk, 8);
    fill(c, ellipse(490, 545, 35, 30), mid);
    // Microphone and hand.
    inked(c, capsule(640, 620, 700, 860, 26), dark, kInk, 12);
    inked(c, circle(630, 590, 58), mid, kInk, 14);
    for (int i = -1; i <= 1; ++i) fill(c, capsule(590, 590 + float(i) * 25, 670, 590 + float(i) * 25, 5), dark);
    inked(c, circle(700, 800, 60), f.skin, kInk, 14);
    // Music notes.
    for (int i = 0; i < 2; ++i) {
        const float x = 800 + float(i) * 90, y = 250 + float(i) * 90;
        inked(c, ellipse(x, y, 38, 28, -0.4f), dark, kInk, 8);
        fill(c, capsule(x + 32, y - 10, x + 32, y - 160, 10), kInk);
    }
    // An old photograph: every colour, the ink included, to its grey.
    for (size_t i = 0; i < c.pixels.size(); i += 4) {
        // The weights add up to 1, so white stays white and a grey keeps its value, while green
        // counts most. This has to come after the last shape, and it leaves the fourth value of
        // each pixel, the alpha, as it was.
        const float grey = c.pixels[i] * 0.3f + c.pixels[i + 1] * 0.59f + c.pixels[i + 2] * 0.11f;
        c.pixels[i] = c.pixels[i + 1] = c.pixels[i + 2] = grey;
    }
}

// ---------------------------------------------------------------- heads

void paintHead(Canvas& c, int id) {
    // The heads share one order: neck, ears where they show, face, then hair and features. Their
    // necks all end at y 905, so heads of different proportions meet a body at the same height.
    // The last case is the default, so an id without its own case gets the head of 17.
    switch (id) {
        case 10: {  // Baldy with a walrus moustache.
            const Face f{500, 480, 330, 370, rgb(0xf2c29b)};
            neck(c, 500, 780, 905, 140, f.skin);
            ears(c, f);
            faceShape(c, f);
            fill(c, ellipse(420, 220, 90, 45, -0.4f), rgb(0xffffff, 0.6f));
            eye(c, 400, 420, 55, 0.0f);
            eye(c, 600, 420, 55, 0.0f);
            brow(c, 400, 320, 60, 10);
            brow(c, 600, 320, 60, -10);
            nose(c, 500, 530, 60, f.skin);
            grin(c, 500, 660, 120, 70);
            inked(c, unite({ellipse(420, 610, 110, 45, 0.3f), ellipse(580, 610, 110, 45, -0.3f)}), rgb(0x5a3a22), kInk,
                  10);
            break;
        }
        case 12: {  // Pigtails and freckles.
            const Face f{500, 500, 300, 330, rgb(0xf5d0b5)};
            const Rgba hair = kOrange;
            for (float s : {-1.0f, 1.0f}) {
                // The pigtails go before the face, which covers their inner ends. The factor s
                // mirrors both the position and the lean.
                inked(c, ellipse(500 + s * 360, 420, 120, 190, s * 0.5f), hair, kInk, 16);
                inked(c, circle(500 + s * 275, 340, 45), kPink, kInk, 10);
            }
            neck(c, 500, 760, 905, 110, f.skin);
            faceShape(c, f);
            inked(c, subtract(ellipse(500, 290, 310, 170), ellipse(500, 420, 260, 140)), hair, kInk, 14);
            eye(c, 400, 470, 62, 0.4f);
            eye(c, 600, 470, 62, 0.4f);
            // Three freckles on each side: i % 3 picks the place within a group, i / 3 the group,
            // 190 units further right, and i % 2 staggers the heights. For i = 4 that gives x =
            // 390 + 30 + 190 = 610 and y = 575.
            for (int i = 0; i < 6; ++i)
                fill(c, circle(390 + float(i % 3) * 30 + float(i / 3) * 190, 575 + float(i % 2) * 18, 9),
                     rgb(0xc07040));
            cheeks(c, f);
            grin(c, 500, 650, 95, 70);
            // A patch in the mouth's colour over the middle of the white strip leaves a gap
            // between the front teeth, so it has to follow grin.
            fill(c, box(500, 655, 10, 14), kMouth);
            break;
        }
        case 13: {  // A towering afro and shades.
            const Face f{500, 640, 240, 250, rgb(0x8d5a3b)};
            std::vector<Shape> puffs;
            // A full circle of puffs: dividing by the count itself keeps the last puff from
            // landing on the first.
            for (int i = 0; i < 16; ++i) {
                const float a = 2 * kPi * float(i) / 16.0f;
                puffs.push_back(circle(500 + std::cos(a) * 290, 380 + std::sin(a) * 280, 110));
            }
            // The ring of puffs leaves a hole in the middle; this large circle closes it, and the
            // puffs still show as bumps because they reach 400 units out against its 330.
            puffs.push_back(circle(500, 380, 330));
            inked(c, unite(puffs), rgb(0x1f140f), kInk, 16);
            neck(c, 500, 820, 905, 100, f.skin);
            ears(c, f);
            faceShape(c, f);
            for (float s : {-1.0f, 1.0f}) inked(c, circle(500 + s * 95, 610, 70), kPink, kInk, 12);
            fill(c, capsule(430, 600, 570, 600, 10), kInk);
            fill(c, circle(470, 585, 14), kWhite);
            fill(c, circle(660, 585, 14), kWhite);
            nose(c, 500, 700, 36, f.skin);
            smile(c, 500, 770, 90, 40);
            inked(c, intersect(ellipse(500, 840, 50, 40), box(500, 860, 60, 30)), rgb(0x1f140f), kInk, 8);
            break;
        }
        case 14: {  // Top hat and a monocle.
            const Face f{500, 600, 270, 290, rgb(0xf5d0b5)};
            neck(c, 500, 800, 905, 110, f.skin);
            ears(c, f);
            faceShape(c, f);
            inked(c, box(500, 180, 210, 170, 20), rgb(0x2a2340), kInk, 16);
            inked(c, box(500, 310, 200, 36, 8), kRed, kInk, 10);
            // The brim comes last of the hat's three parts, so it covers the lower edges of crown
            // and band.
            inked(c, box(500, 360, 330, 32, 30), rgb(0x2a2340), kInk, 16);
            eye(c, 400, 560, 50, 0.0f);
            fill(c, curve(560, 560, 600, 590, 640, 560, 12), kInk);  // a wink
            // The monocle's inner radius of 62 just clears the eye, which is 1.2 times 50, or 60
            // units, from middle to top.
            fill(c, subtract(circle(400, 560, 78), circle(400, 560, 62)), rgb(0xc9a227));
            fill(c, capsule(340, 620, 300, 760, 5), rgb(0xc9a227));
            brow(c, 400, 480, 55, 0);
            brow(c, 600, 490, 55, -12);
            nose(c, 500, 650, 40, f.skin);
            inked(c, unite({ellipse(430, 720, 90, 28, -0.25f), ellipse(570, 720, 90, 28, 0.25f)}), rgb(0x2a2340), kInk,
                  8);
            smile(c, 500, 770, 70, 30);
            break;
        }
        case 15: {  // Grandpa: round glasses, white beard.
            const Face f{500, 500, 290, 330, rgb(0xf2c29b)};
            neck(c, 500, 780, 905, 110, f.skin);
            ears(c, f);
            faceShape(c, f);
            // The ellipse taken out of the beard leaves the middle of the face free; the moustache
            // and mouth are painted over the beard afterwards.
            const Shape beard =
                subtract(unite({ellipse(500, 700, 290, 230), circle(330, 620, 100), circle(670, 620, 100)}),
                         ellipse(500, 520, 250, 150));
            inked(c, beard, rgb(0xf4f4f4), kInk, 14);
            for (float s : {-1.0f, 1.0f}) inked(c, ellipse(500 + s * 250, 330, 70, 60), rgb(0xf4f4f4), kInk, 10);
            for (float s : {-1.0f, 1.0f}) {
                fill(c, circle(500 + s * 115, 450, 30), kInk);
                fill(c, subtract(circle(500 + s * 115, 450, 85), circle(500 + s * 115, 450, 70)), kInk);
                inked(c, ellipse(500 + s * 115, 345, 75, 28, s * 0.2f), rgb(0xf4f4f4), kInk, 8);
            }
            fill(c, capsule(430, 445, 570, 445, 8), kInk);
            nose(c, 500, 560, 50, f.skin);
            inked(c, unite({ellipse(430, 625, 90, 35, 0.2f), ellipse(570, 625, 90, 35, -0.2f)}), rgb(0xf4f4f4), kInk,
                  8);
            inked(c, ellipse(500, 690, 45, 35), kMouth, kInk, 8);
            break;
        }
        case 16: {  // The boss: a tall black quiff and sideburns.
            const Face f{500, 600, 260, 290, rgb(0xd99a6c)};
            neck(c, 500, 800, 905, 110, f.skin);
            ears(c, f);
            faceShape(c, f);
            const Shape quiff =
                unite({ellipse(520, 300, 290, 170, -0.25f), circle(650, 180, 130), circle(420, 360, 120)});
            // The hair's lower part is cut along an ellipse so that it frames the forehead instead
            // of covering the eyes.
            inked(c, subtract(quiff, ellipse(500, 560, 250, 200)), rgb(0x14101e), kInk, 16);
            fill(c, curve(380, 250, 540, 130, 700, 180, 12), rgb(0x4a4a7a));
            for (float s : {-1.0f, 1.0f}) inked(c, box(500 + s * 240, 560, 24, 90, 10), rgb(0x14101e), kInk, 8);
            eye(c, 410, 560, 48, 0.6f);
            eye(c, 590, 560, 48, 0.6f);
            brow(c, 410, 490, 55, 14);
            brow(c, 590, 480, 55, -4);
            nose(c, 500, 640, 40, f.skin);
            fill(c, curve(420, 730, 520, 770, 600, 700, 12), kInk);  // a smirk
            break;
        }
        default: {  // 17: a kid with a backwards cap, tongue out.
            const Face f{500, 520, 300, 320, rgb(0xf5d0b5)};
            neck(c, 500, 780, 905, 110, f.skin);
            ears(c, f);
            faceShape(c, f);
            // The subtracted box starts at y 380 and gives the cap a straight lower edge above the
            // eyes.
            inked(c, subtract(ellipse(500, 330, 320, 210), box(500, 480, 360, 100)), kBlue, kInk, 16);
            inked(c, ellipse(250, 360, 140, 40, 0.3f), kBlue, kInk, 12);
            inked(c, circle(500, 130, 26), kYellow, kInk, 8);
            eye(c, 400, 500, 55, -0.3f);
            eye(c, 600, 500, 55, -0.3f);
            cheeks(c, f);
            nose(c, 500, 580, 30, f.skin);
            smile(c, 500, 650, 100, 40);
            // The box keeps the lower half of the ellipse, from y 690 on, so the tongue has a flat
            // top against the lips and a round tip.
            inked(c, intersect(ellipse(520, 690, 55, 70), box(520, 740, 60, 50)), kTongue, kInk, 10);
            fill(c, capsule(520, 690, 520, 740, 5), kMouth);
            break;
        }
    }
}

// ---------------------------------------------------------------- bubbles

struct BubbleText {
    int id;
    const char* text;
    Rgba colour;
    float tailSide;  // -1 tail to the lower left, 1 to the lower right
};

// paintPicture reads this table by position, id - 20, and does not compare the id field. The rows
// therefore have to stay in id order without gaps. The line breaks are set by hand, since nothing
// here wraps text to fit a bubble.
const BubbleText kOpeningBubbles[] = {
    {20, "HI THERE,\nPARTY\nPEOPLE!", kWhite, 1},
    {21, "IS THIS\nTHING ON?", rgb(0xfff3a8), 1},
    {22, "OOH! A\nSHINY\nRING!", kWhite, 1},
    {23, "IT SPINS.\nNOBODY\nKNOWS WHY.", rgb(0xd8f4ff), 1},
    {24, "I COULD\nWATCH IT\nALL DAY.", kWhite, 1},
    {25, "...OK, NOT\nALL DAY.", rgb(0xfff3a8), 1},
    {26, "HELLO UP\nTHERE!", rgb(0xffe0ef), -1},
    {27, "CAN I JOIN\nTHE PARTY?", rgb(0xffe0ef), -1},
    {28, "NOPE! THE\nSUITS ARE\nCOMING!", rgb(0xd8f4ff), 1},
};

// A soft-edged shadow down and to the right, as if the paper lay on the
// picture.
void dropShadow(Canvas& c, const Shape& shape) {
    // Reading the old distance 16 units up and to the left moves the shape down and to the right
    // by 16. The bounds are shifted by the same amount so that they still enclose it. The distance
    // function is copied into the closure, so the new shape does not depend on the old one's
    // lifetime.
    const Shape moved{[d = shape.distance](float x, float y) { return d(x - 16, y - 16); },
                      {shape.bounds.x0 + 16, shape.bounds.y0 + 16, shape.bounds.x1 + 16, shape.bounds.y1 + 16}};
    // Two faint layers make the edge soft: the outer 4 units get only the first one, while the
    // inside gets both and ends up darker, at roughly a third of full ink.
    fill(c, grow(moved, 4), rgb(0x1d1433, 0.15f));
    fill(c, moved, rgb(0x1d1433, 0.2f));
}

void speechBubble(Canvas& c, const char* text, Rgba colour, float tailSide, float textScale) {
    const Shape body = ellipse(500, 430, 450, 340);
    // For tailSide 1 the tail's base runs from x 610 to 750 at y 650 and its tip is at (910, 960);
    // -1 mirrors this. The base lies inside the ellipse, so the union has no seam and one outline
    // runs round body and tail.
    const float tx = 500 + tailSide * 180;
    const Shape tail = polygon({tx - 70, 650, tx + 70, 650, tx + tailSide * 230, 960});
    const Shape bubble = unite(body, tail);
    // The shadow is cast by the grown shape, the same size as the ink below, because a shadow of
    // the bare bubble would be mostly hidden under its border.
    dropShadow(c, grow(bubble, 22));
    fill(c, grow(bubble, 22), kInk);
    fill(c, bubble, colour);
    drawTextCentred(c, text, 500, 430, textScale, kInk, kInk, 0, 3);
}

// ---------------------------------------------------------------- text panels

const char* const kClosingPanels[] = {
    "LADIES AND\nGENTLEMEN,\nTHE BOYS\nIN SUITS!",
    "NO HEADS\nWERE LOST\nIN THIS\nDANCE.",
    "LEFT FOOT,\nRIGHT FOOT,\nWRONG FOOT!",
    "DANCE LIKE\nNOBODY IS\nRENDERING.",
    "NOW ALL\nTOGETHER!",
    "MORE\nCOWBELL?\nNO. MORE\nSUITS.",
    "IS IT HOT\nIN HERE OR\nIS IT THE\nSUNBURST?",
};

const char* const kCreditsTitle = "HERO OF FOOLS";

const char* const kCredits =
    "A party show in 102 seconds\n"
    "\n"
    "Pictures ....... drawn by numbers\n"
    "Music .......... the loop goblins\n"
    "Code ........... eight busy bees\n"
    "Dance moves .... borrowed, returned\n"
    "Heads .......... found backstage\n"
    "\n"
    "Greetings to:\n"
    "The Sock Puppet Society\n"
    "Club Polygon\n"
    "The Midnight Pixel Bakery\n"
    "Team Low Budget\n"
    "The Order of the Spinning Ring\n"
    "Everyone still dancing\n"
    "\n"
    "No suits were harmed.\n"
    "Keep your head on!\n"
    "\n"
    "Bye!";

Canvas paintTextPanel(const char* text, int width, int height, float scale, float shiftDown = 0) {
    Canvas c = makeCanvas(width, height);
    // The scale comes from the height alone, so a panel is 1000 units high and as many wide as its
    // shape gives. At 630 by 512 the unit is 0.512, the width about 1230 units, and the middle cx
    // about 615 rather than 500.
    c.unit = float(height) / 1000.0f;
    // Drawn on a square quad: lettering pixels are widened so that they are
    // square again on screen.
    c.textStretch = float(width) / float(height);
    const float cx = float(width) / c.unit / 2;
    drawTextCentred(c, text, cx, 500 + shiftDown, scale, kYellow, rgb(0x3a1d05), 3.0f, 3);
    return c;
}

// ---------------------------------------------------------------- fields

Canvas paintSunburst(int size) {
    Canvas c = designCanvas(size);
    paintAll(c, [](float x, float y) {
        const float dx = x - 500, dy = y - 500;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = std::atan2(dy, dx);
        // Sixteen rays, each edge softened over about one pixel of arc.
        const float rays = 16;
        // One step of phase is one ray with its gap, and the quarter turns the pattern so that an
        // edge lies at angle 0. There f is 0.25 and edge 0.5, which gives a ray strength of one
        // half; f = 0.5 is the full middle of a ray.
        const float phase = a * rays / (2 * kPi) + 0.25f;
        const float f = phase - std::floor(phase);
        const float edge = std::fabs(f - 0.5f) * 2;  // 0 at a ray's middle, 1 between rays
        // This is how much edge changes over one unit along the circle, so the soft border keeps
        // about the same width at any distance: roughly 0.05 at r 100 and 0.01 at r 500. Near the
        // centre the division would blow up, hence the fixed 1.
        const float arcPixel = r > 1 ? rays / (2 * kPi * r) * 2 : 1.0f;
        const float ray = std::min(1.0f, std::max(0.0f, (0.5f - edge) / arcPixel + 0.5f));
        // fall drops to 0 at r 500, which leaves the corners clear. Scaled by 1.7 and capped
        // below, it stays at full strength until about r 206 and fades from there.
        const float fall = std::max(0.0f, 1.0f - r / 500.0f);
        // core is the bright middle, gone at r 110. It also raises the alpha between the rays, so
        // the centre is a solid disc instead of thin wedges meeting in a point.
        const float core = std::max(0.0f, 1.0f - r / 110.0f);
        // Neighbouring rays alternate between two yellows. The test is against 0 because the
        // remainder of a negative odd number is -1. With an even number of rays the colours also
        // match where the angle jumps from pi to -pi.
        const bool odd = int(std::floor(phase)) % 2 != 0;
        Rgba col = mix(odd ? rgb(0xffc21a) : rgb(0xffe45c), rgb(0xfff7d0), core);
        // Strong through the middle, then gone by the rim, so the rays stay
        // yellow over the blue behind them for most of their length.
        col.a = std::min(1.0f, std::max(ray * 0.95f, core * 1.5f)) * std::min(1.0f, fall * 1.7f);
        return col;
    });
    return c;
}

Canvas paintGradient(int size) {
    Canvas c = designCanvas(size);
    paintAll(c, [](float x, float y) {
        // t grows along the diagonal, from 0 at the top left to 1 at the bottom right; both other
        // corners get 0.5.
        const float t = (x + y) / 2000.0f;
        return mix(rgb(0x1a2a8c), rgb(0x4fb6ff), t);
    });
    return c;
}

Canvas paintGround(int size) {
    Canvas c = designCanvas(size);
    paintAll(c, [](float x, float y) {
        // 1414 is about the diagonal of the design, so t runs from 0 at the top left corner to
        // about 1 at the opposite one, and the alpha falls from 1 to 0 along with it. It can pass
        // 1 by a hair there, which the max below catches.
        const float t = std::sqrt(x * x + y * y) / 1414.0f;
        Rgba col = mix(rgb(0x8a3cd0), rgb(0x5a1f9e), t);
        col.a = std::max(0.0f, 1.0f - t);
        return col;
    });
    // Fully clear in the far corner.
    fadeAll(c, [](float x, float y) { return x + y > 1900 ? 0.0f : 1.0f; });
    return c;
}

Canvas paintRingSkin(int size) {
    Canvas c = designCanvas(size);
    paintAll(c, solid(kWhite));
    // The mark: three overlapping dots.
    inked(c, circle(470, 470, 34), kRed, kInk, 5);
    inked(c, circle(530, 470, 34), kYellow, kInk, 5);
    inked(c, circle(500, 520, 34), kBlue, kInk, 5);
    drawTextCentred(c, "HERO OF FOOLS * SPIN CLASS", 500, 600, 3.0f, kInk, kInk, 0);
    return c;
}

}  // namespace

namespace {

// The list is indexed by id - 1, so the id has to be a valid one from the catalogue. The length
// test comes first because the subtraction would wrap round on a shorter name. The match is
// case-sensitive, and a bare ".gif" does not count.
bool listedAsGif(int id) {
    const std::string name = embeddedImageFiles[id - 1];
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".gif") == 0;
}

// Only the format is replaced. The colour count written in the row goes on to encodeGif unchanged,
// so a row whose file may be listed as a GIF needs its count filled in.
std::vector<PictureRow> withListedFormats(std::vector<PictureRow> rows) {
    for (PictureRow& row : rows)
        if (listedAsGif(row.id)) row.format = PictureFormat::Gif;
    return rows;
}

}  // namespace

// Built once, on the first call, and kept until the program ends, so references into it stay
// valid. The number after the format is the GIF colour count, followed by width and height. The
// rows are in id order, which the content sheet relies on when it labels pictures by position.
const std::vector<PictureRow>& pictureCatalogue() {
    using F = PictureFormat;
    // A palette picture is a GIF where the embedded run's list names a .gif
    // file (assets/embedded_run.h); the colour count is then its table's size.
    static const std::vector<PictureRow> rows = withListedFormats({
        {1, F::PngPaletteAlpha, 0, 1024, 1024, "logo card: the host, upper body"},
        {2, F::PngRgba, 0, 1024, 1024, "sunburst"},
        {3, F::PngPalette, 0, 256, 256, "backdrop"},
        {4, F::PngPaletteAlpha, 0, 1024, 1024, "cam card: portrait"},
        {5, F::PngPalette, 16, 259, 256, "body pose 1"},
        {6, F::PngPalette, 256, 256, 256, "body pose 2"},
        {7, F::PngPalette, 16, 259, 256, "body pose 3"},
        {8, F::PngPalette, 16, 259, 256, "body pose 4"},
        {9, F::PngRgba, 0, 1024, 1024, "front card: small man in a suit"},
        {10, F::PngRgba, 0, 266, 320, "head"},
        {11, F::PngRgba, 0, 256, 256, "left card: singer"},
        {12, F::PngRgba, 0, 193, 275, "head"},
        {13, F::PngRgba, 0, 442, 668, "head"},
        {14, F::PngRgba, 0, 362, 433, "head"},
        {15, F::PngRgba, 0, 372, 498, "head"},
        {16, F::PngRgba, 0, 314, 464, "head of the last figure"},
        {17, F::PngRgba, 0, 198, 252, "head"},
        {18, F::PngRgba, 0, 256, 256, "ground strip"},
        {19, F::PngPalette, 16, 196, 256, "body of the last figure, pointing"},
        {20, F::PngPaletteAlpha, 0, 256, 256, "opening caption 1"},
        {21, F::PngRgba, 0, 256, 256, "opening caption 2"},
        {22, F::PngPaletteAlpha, 0, 256, 256, "opening caption 3"},
        {23, F::PngPaletteAlpha, 0, 256, 256, "opening caption 4"},
        {24, F::PngPaletteAlpha, 0, 256, 256, "opening caption 5"},
        {25, F::PngPaletteAlpha, 0, 256, 256, "opening caption 6"},
        {26, F::PngPaletteAlpha, 0, 256, 256, "opening caption 7"},
        {27, F::PngPaletteAlpha, 0, 256, 256, "opening caption 8"},
        {28, F::PngPaletteAlpha, 0, 256, 256, "opening caption 9"},
        {29, F::PngRgba, 0, 630, 512, "closing caption 1"},
        {30, F::PngRgba, 0, 630, 512, "closing caption 2"},
        {31, F::PngRgba, 0, 630, 512, "closing caption 3"},
        {32, F::PngRgba, 0, 630, 512, "closing caption 4"},
        {33, F::PngRgba, 0, 630, 512, "closing caption 5"},
        {34, F::PngRgba, 0, 630, 512, "closing caption 6"},
        {35, F::PngRgba, 0, 630, 512, "closing caption 7"},
        {36, F::PngRgba, 0, 512, 512, "closing caption 8: one-word bubble"},
        {37, F::PngRgba, 0, 256, 256, "closing caption 9: big-text bubble"},
        {38, F::PngRgba, 0, 1024, 1024, "closing caption 10: credits"},
        {39, F::PngPalette, 0, 1024, 1024, "ring mesh skin"},
        {40, F::PngRgb, 0, 1024, 1024, "black, unused"},
    });
    return rows;
}

// The names come from the embedded list by position, so its order has to match the ids; the row
// must come from the catalogue, as the index is not checked.
std::string pictureFileName(const PictureRow& row) { return embeddedImageFiles[row.id - 1]; }

Canvas paintPicture(int id) {
    const std::vector<PictureRow>& rows = pictureCatalogue();
    auto it = std::find_if(rows.begin(), rows.end(), [id](const PictureRow& r) { return r.id == id; });
    // An id that is not in the catalogue gives a default-constructed canvas. This test also
    // protects the table lookups at the end, which trust the id.
    if (it == rows.end()) return {};
    const int w = it->width, h = it->height;
    switch (id) {
        case 1: return squareDesign(w, h, paintHost);
        // The colour fields take only the width and fill a square, so the rows for 2, 3, 18 and 39
        // must keep width and height equal.
        case 2: return paintSunburst(w);
        case 3: return paintGradient(w);
        case 4: return squareDesign(w, h, paintPortrait);
        case 5: return paintDancer(0, w, h);
        case 6: return paintDancer(1, w, h);
        case 7: return paintDancer(2, w, h);
        case 8: return paintDancer(3, w, h);
        case 9: return squareDesign(w, h, paintSuitMan);
        case 11: return squareDesign(w, h, paintSinger);
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17: return squareDesign(w, h, [id](Canvas& c) { paintHead(c, id); });
        case 18: return paintGround(w);
        case 19:
            return squareDesign(w, h, [](Canvas& c) {
                const Pose point{{290, 300}, {420, 440}, {760, 120}, {880, 120},
                                 {400, 730}, {350, 915}, {560, 730}, {620, 915}};
                // The body is moved 60 units to the left to make room for the pointing finger: the
                // hand at x 880 lands on 820 and the finger extends to about 930, still inside the
                // picture.
                suitBody(c, point, {-60, 0, 1}, kRed, kYellow, rgb(0xd99a6c), 500, 1);
            });
        case 36:
            return squareDesign(w, h, [](Canvas& c) {
                const Shape b = unite(ellipse(500, 450, 300, 200), polygon({420, 600, 520, 600, 330, 800}));
                dropShadow(c, grow(b, 18));
                fill(c, grow(b, 18), kInk);
                fill(c, b, kYellow);
                drawTextCentred(c, "YAY!", 500, 450, 22, kRed, kInk, 6);
            });
        case 37: return squareDesign(w, h, [](Canvas& c) { speechBubble(c, "ONE\nMORE\nTIME!", kWhite, -1, 18); });
        case 38: {
            // The credits are shifted down by 43 to leave the top free for the title, which is
            // drawn separately because it needs a larger scale. The picture is square, so 500 is
            // its middle.
            Canvas c = paintTextPanel(kCredits, w, h, 4.2f, 43);
            drawTextCentred(c, kCreditsTitle, 500, 68, 8, kYellow, rgb(0x3a1d05), 3.0f, 3);
            return c;
        }
        case 39: return paintRingSkin(w);
        case 40: return makeCanvas(w, h, rgb(0x000000));
        default: break;
    }
    if (id >= 20 && id <= 28) {
        const BubbleText& b = kOpeningBubbles[id - 20];
        return squareDesign(w, h, [&b](Canvas& c) { speechBubble(c, b.text, b.colour, b.tailSide, 12.5f); });
    }
    // Only 29 to 35 arrive here, since the other catalogue ids have returned above; they match the
    // seven closing texts. A new row needs its own case, or it would read past that table.
    return paintTextPanel(kClosingPanels[id - 29], w, h, 13.0f);
}

std::vector<uint8_t> encodePicture(const PictureRow& row, const Canvas& canvas) {
    const Rgba8Image image{canvas.width, canvas.height, toRgba8(canvas)};
    switch (row.format) {
        case PictureFormat::PngPalette: return encodePng(image, PngKind::Palette);
        case PictureFormat::PngPaletteAlpha: return encodePng(image, PngKind::PaletteAlpha);
        case PictureFormat::PngRgb: return encodePng(image, PngKind::Rgb);
        case PictureFormat::PngRgba: return encodePng(image, PngKind::Rgba);
        case PictureFormat::Gif: return encodeGif(image, row.gifColours);
    }
    // Reached only by a format value outside the enum. The empty result is what make_pictures
    // reports as a failed file.
    return {};
}

Canvas resample(const Canvas& source, int width, int height) {
    Canvas out = makeCanvas(width, height);
    // sx and sy are the source pixels per output pixel. Each output pixel averages the rectangle
    // it covers, with partly covered source pixels counted by their share. From 3 pixels to 2, sx
    // is 1.5, and the first output pixel is (p0 + 0.5 p1) / 1.5.
    const double sx = double(source.width) / width, sy = double(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0}, area = 0;
            // Rounding down and up takes in the pixels that are only touched; the limit to the
            // source's height keeps the last row in range if y1 comes out slightly too large.
            // Slivers without overlap are skipped next.
            for (int j = int(y0); j < std::min(source.height, int(std::ceil(y1))); ++j) {
                const double oy = std::min(y1, double(j + 1)) - std::max(y0, double(j));
                if (oy <= 0) continue;
                for (int i = int(x0); i < std::min(source.width, int(std::ceil(x1))); ++i) {
                    const double ox = std::min(x1, double(i + 1)) - std::max(x0, double(i));
                    if (ox <= 0) continue;
                    const float* p = &source.pixels[(size_t(j) * size_t(source.width) + size_t(i)) * 4];
                    for (int k = 0; k < 4; ++k) acc[k] += p[k] * ox * oy;
                    area += ox * oy;
                }
            }
            float* q = &out.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Dividing by the area actually gathered, not by sx * sy, keeps the brightness right
            // at the borders, and a pixel that gathered nothing becomes clear.
            for (int k = 0; k < 4; ++k) q[k] = area > 0 ? float(acc[k] / area) : 0.0f;
        }
    }
    return out;
}

Canvas paintContentSheet(const std::vector<Canvas>& pictures) {
    constexpr int kCell = 200, kLabel = 36, kGap = 16, kColumns = 8;
    // Rounds up so that a partly filled last row counts: 40 pictures give 5 rows, 41 give 6. With
    // 5 rows the sheet is 8 * 216 + 16 = 1744 wide and 5 * 252 + 16 = 1276 high.
    const int rows = (int(pictures.size()) + kColumns - 1) / kColumns;
    const int width = kColumns * (kCell + kGap) + kGap;
    const int height = rows * (kCell + kLabel + kGap) + kGap;
    Canvas sheet = makeCanvas(width, height, rgb(0x2a2340));
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int cx = kGap + int(i % kColumns) * (kCell + kGap);
        const int cy = kGap + int(i / kColumns) * (kCell + kLabel + kGap);
        Canvas cell = makeCanvas(kCell, kCell);
        // A chequerboard of grey and white behind the picture makes its transparent parts visible.
        paintAll(cell,
                 [](float x, float y) { return ((int(x) / 10 + int(y) / 10) % 2) ? rgb(0xcccccc) : rgb(0xffffff); });
        const Canvas& pic = pictures[i];
        // The smaller ratio keeps the proportions and fits both sides into the cell. A 630 by 512
        // picture becomes 200 by 163 and is set 18 pixels down; the lower limit of 1 keeps a very
        // thin one from vanishing. Each canvas must have a size above 0, since both sides are
        // divisors.
        const float fit = std::min(float(kCell) / float(pic.width), float(kCell) / float(pic.height));
        const int w = std::max(1, int(std::lround(float(pic.width) * fit)));
        const int h = std::max(1, int(std::lround(float(pic.height) * fit)));
        drawCanvas(cell, resample(pic, w, h), (kCell - w) / 2, (kCell - h) / 2);
        drawCanvas(sheet, cell, cx, cy);
        char label[16];
        // The label is the position plus 1, which equals the picture's id only while the caller
        // passes the whole catalogue in order.
        std::snprintf(label, sizeof label, "%d", int(i) + 1);
        drawText(sheet, label, float(cx) + (kCell - textWidth(label, 3)) / 2, float(cy + kCell + 9), 3, kYellow);
    }
    return sheet;
}
