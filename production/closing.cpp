// The closing's layers: backdrop and ground strip, the logo group with its
// sunburst, the row of seven figures and the front card, the caption and the
// left card.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "assets/embedded.h"
#include "production/fill.h"
#include "production/layers.h"
#include "production/pictures.h"
#include "production/tracks.h"

namespace {

// The sunburst turns by the single-precision 0.1 degree per unit of `rgbs`.
constexpr double spinFactor = double(0.1f);
// Heads sit 1.3 (single precision) above their body's centre.
constexpr float headLift = 1.3f;

// Every head rocks by the same angle at a given row.
float headAngle(double row) { return float(10.0 * std::sin(0.1 * row)); }

struct Figure {
    double x;  // offset without the sway
    int sway;  // 0 none, 1 sway A, 2 sway B
    float y;
    int bodyOffset;  // position in BodyFrameTable relative to the frame index
    unsigned head;   // head texture
};

// Figures 1 to 6 of the row, in drawing order; figure 7 stands apart.
constexpr Figure figures[6] = {
    {0.0, 0, 0.0f, 0, Figure1HeadPicture},   {-1.1, 1, 0.0f, 4, Figure2HeadPicture},
    {-2.2, 2, 0.2f, 2, Figure3HeadPicture},  {1.3, 2, 0.15f, 3, Figure4HeadPicture},
    {2.2, 2, -0.15f, 0, Figure5HeadPicture}, {-3.1, 2, -0.1f, 1, Figure6HeadPicture},
};

}  // namespace

int bodyFrame(int frameIndex, int offset) {
    const int64_t position = frameIndex >= 100 ? int64_t(frameIndex) - 100 : int64_t(frameIndex) + offset;
    // Outside the table: the first pose.
    if (position < 0 || position > 9) return BodyFrameTable[0];
    return BodyFrameTable[position];
}

namespace {

void drawBackdrop(Production& production, double row) {
    const float glasses = trackValue(production, Glasses, row);
    if (reuseBackdrop(production, glasses)) return;
    // The first layer after the frame's clear; the logo group's clear makes
    // its depth unused.
    drawWithoutDepth(production);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.5f);

    glPushMatrix();
    glTranslatef(0.0f, glasses, -0.1f);
    glScalef(5.0f, 4.0f, 1.0f);
    drawPicture(production, BackdropPicture);
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0.0f, float(-2.0 - double(glasses)), 0.0f);
    glScalef(5.0f, 0.5f, 1.0f);
    drawPicture(production, GroundStripPicture);
    glPopMatrix();
    keepBackdrop(production, glasses);
}

// A body and its rocking head, `headX` from the body's centre line.
void drawFigure(Production& production, unsigned body, unsigned head, double row, float headX) {
    glPushMatrix();
    drawPicture(production, body);
    glTranslatef(headX, headLift, 0.0f);
    glScalef(0.5f, 0.5f, 1.0f);
    glRotatef(headAngle(row), 0.0f, 0.0f, 1.0f);
    drawPicture(production, head);
    glPopMatrix();
}

void drawFigureRow(Production& production, double row) {
    const float camX = trackValue(production, CamX, row);
    const float camY = trackValue(production, CamY, row);
    const float camZ = trackValue(production, CamZ, row);
    const float camRx = trackValue(production, CamRx, row);
    const float camRy = trackValue(production, CamRy, row);

    glTranslatef(camX, camY, -1.5f);
    glScalef(0.2f, 0.2f, 1.0f);

    const double swayA = 0.1 * std::sin(0.1 * row);
    const double swayB = 0.11 * std::sin(0.08 * row);
    const int frameIndex = roundToIndex(double(camZ));
    for (const Figure& figure : figures) {
        glPushMatrix();
        if (figure.sway != 0 || figure.x != 0.0 || figure.y != 0.0f) {
            const double sway = figure.sway == 1 ? swayA : figure.sway == 2 ? swayB : 0.0;
            glTranslatef(float(figure.x + sway), figure.y, 0.0f);
        }
        drawFigure(production, unsigned(bodyFrame(frameIndex, figure.bodyOffset)), figure.head, row, 0.0f);
        glPopMatrix();
    }

    // Figure 7 stands apart, its head 0.15 further left.
    glPushMatrix();
    glTranslatef(camRx, camRy, 0.0f);
    drawFigure(production, Figure7BodyPicture, Figure7HeadPicture, row, -0.15f);
    glPopMatrix();
}

void drawLogoGroup(Production& production, double row) {
    const float x = trackValue(production, LogoX, row);
    const float y = trackValue(production, LogoY, row);
    const float s = trackValue(production, LogoS, row);
    const float rgbs = trackValue(production, Rgbs, row);
    const float fade = trackValue(production, Fade, row);

    // All of the group lies in one plane, where the less-or-equal test
    // passes every quad: drawing order alone decides.
    placeCard(production, x, y);

    glPushMatrix();
    glTranslatef(0.0f, 0.25f, 0.0f);
    glRotatef(float(double(rgbs) * spinFactor), 0.0f, 0.0f, 1.0f);
    glScalef(fade, fade, fade);
    drawPicture(production, SunburstPicture);
    glPopMatrix();

    glPushMatrix();
    glLoadIdentity();
    drawFigureRow(production, row);
    glPopMatrix();

    glScalef(s, s, s);
    drawPicture(production, FrontCardPicture);
}

void placeLeftCard(const Production& production, double row) {
    glLoadIdentity();
    const float left = trackValue(production, Left, row);
    glTranslatef(-2.0f, left, -5.0f);
    glScalef(0.5f, 0.5f, 1.0f);
}

// Where the left card lies, for the caption before it: the caption's depth,
// transparent texels too, hides the card behind it.
bool leftCardBox(const Production& production, double row, ScreenBox* box) {
    if (!fillActive(production)) return false;
    placeLeftCard(production, row);
    return quadScreenBox(production, 0.0, 0.0, 1.0, 1.0, box);
}

bool overlap(const ScreenBox& a, const ScreenBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The caption draws where its picture shows and where its depth hides the
// left card; without a card under it, caption and card need no depth test.
void drawCaption(Production& production, double row, bool cardKnown, const ScreenBox& card) {
    const unsigned picture = placeCaption(production, row, closingCaptionBase, -3.5f);
    if (picture == 0) return;
    const float x = trackValue(production, X, row);
    glScalef(x, x, x);
    ScreenBox box{};
    bool bounded = pictureScreenBox(production, picture, &box);
    if (fillActive(production)) {
        ScreenBox whole{};
        const bool wholeKnown = cardKnown && quadScreenBox(production, 0.0, 0.0, 1.0, 1.0, &whole);
        if (!wholeKnown) {
            bounded = false;
            depthTestOn(production);
        } else if (overlap(whole, card)) {
            const ScreenBox hidden{std::max(whole.x0, card.x0), std::max(whole.y0, card.y0),
                                   std::min(whole.x1, card.x1), std::min(whole.y1, card.y1)};
            if (box.x1 <= box.x0 || box.y1 <= box.y0) box = hidden;
            box = ScreenBox{std::min(box.x0, hidden.x0), std::min(box.y0, hidden.y0), std::max(box.x1, hidden.x1),
                            std::max(box.y1, hidden.y1)};
            depthTestOn(production);
        }
    }
    drawPictureIn(production, picture, bounded, box);
}

}  // namespace

void drawClosingLayers(Production& production, double row) {
    drawBackdrop(production, row);
    drawLogoGroup(production, row);
    // With the savings no layer before wrote depth: it is as cleared.
    if (!fillActive(production)) glClear(GL_DEPTH_BUFFER_BIT);
    ScreenBox card{};
    const bool cardKnown = leftCardBox(production, row, &card);
    drawCaption(production, row, cardKnown, card);
    placeLeftCard(production, row);
    drawPicture(production, LeftCardPicture);
}
