// The closing layers: backdrop and ground strip, and the logo group with its
// sunburst, the row of seven figures and the front card.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "assets/embedded.h"
#include "production/pictures.h"
#include "production/production.h"

namespace {

// The logo group's position factor: the double 0.1.
constexpr double groupFactor = 0.1;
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
    int head;        // head texture
};

// Figures 1 to 6 of the row, in drawing order; figure 7 is drawn inline.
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

void drawLogoGroup(Production& production, double row) {
    const float x = trackValue(production, LogoX, row);
    const float y = trackValue(production, LogoY, row);
    const float s = trackValue(production, LogoS, row);
    const float rgbs = trackValue(production, Rgbs, row);
    const float fade = trackValue(production, Fade, row);

    glLoadIdentity();
    glTranslatef(float(double(x) * groupFactor), float(double(y) * groupFactor), -1.5f);
    // All of the group lies in one plane, where the less-or-equal test
    // passes every quad: drawing order alone decides.
    clearDepthForLayer(production);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);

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
        drawFigure(production, bodyFrame(frameIndex, figure.bodyOffset), figure.head, row);
        glPopMatrix();
    }

    // Figure 7 stands apart, its head 0.15 further left.
    glPushMatrix();
    glTranslatef(camRx, camRy, 0.0f);
    glPushMatrix();
    drawPicture(production, Figure7BodyPicture);
    glTranslatef(-0.15f, headLift, 0.0f);
    glScalef(0.5f, 0.5f, 1.0f);
    glRotatef(headAngle(row), 0.0f, 0.0f, 1.0f);
    drawPicture(production, Figure7HeadPicture);
    glPopMatrix();
    glPopMatrix();
}

void drawFigure(Production& production, int bodyTexture, int headTexture, double row) {
    glPushMatrix();
    drawPicture(production, GLuint(bodyTexture));
    glTranslatef(0.0f, headLift, 0.0f);
    glScalef(0.5f, 0.5f, 1.0f);
    glRotatef(headAngle(row), 0.0f, 0.0f, 1.0f);
    drawPicture(production, GLuint(headTexture));
    glPopMatrix();
}
