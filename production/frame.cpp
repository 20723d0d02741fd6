// The frame routine: reads the row, picks the scene, draws its layers, drives
// the two audio actions, presents, and ends the show.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "platform/pages.h"
#include "production/pictures.h"
#include "production/production.h"
#include "shell/gl_window.h"

namespace {

// The single-precision 0.1 of the caption overlays, applied in double.
constexpr double captionFactor = double(0.1f);

GLuint captionTexture(float bd, double base) { return GLuint(roundToIndex(double(bd) + base)); }

void drawMeshLayer(double row, float fade) {
    glLoadIdentity();
    glTranslatef(0.0f, fade, -3.5f);
    glBindTexture(GL_TEXTURE_2D, MeshPicture);
    glRotatef(float(row), 1.0f, 0.0f, 0.0f);
    glRotatef(float(row * 0.8), 0.0f, 1.0f, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    drawMesh();
    // Light 0 stays enabled; only lighting goes off.
    glDisable(GL_LIGHTING);
}

void drawOpeningCaption(Production& production, double row) {
    const float bd = trackValue(production, Bd, row);
    if (!(bd > 0.0f)) return;
    glLoadIdentity();
    const float bdx = trackValue(production, Bdx, row);
    const float bdy = trackValue(production, Bdy, row);
    glTranslatef(float(double(bdx) * captionFactor), float(double(bdy) * captionFactor), -5.5f);
    drawPicture(production, captionTexture(bd, openingCaptionBase));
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
void drawClosingCaption(Production& production, double row, bool cardKnown, const ScreenBox& card) {
    const float bd = trackValue(production, Bd, row);
    if (!(bd > 0.0f)) return;
    glLoadIdentity();
    const float bdx = trackValue(production, Bdx, row);
    const float bdy = trackValue(production, Bdy, row);
    const float x = trackValue(production, X, row);
    glTranslatef(float(double(bdx) * captionFactor), float(double(bdy) * captionFactor), -3.5f);
    glScalef(x, x, x);
    const GLuint picture = captionTexture(bd, closingCaptionBase);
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
    drawPictureIn(picture, bounded, box);
}

void drawLeftCard(Production& production, double row) {
    placeLeftCard(production, row);
    drawPicture(production, LeftCardPicture);
}

}  // namespace

float composeFrame(Production& production, Audio& audio, double row) {
    const float scene = trackValue(production, Scene, row);
    const float fade = trackValue(production, Fade, row);

    // Blending, once switched on by the cards, is never switched off: set up
    // from the row, a frame after a seek finds it as continuous play would.
    if (blendingCarriedAt(production, row)) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    beginFillFrame(production);
    clearFrame(production, scene == 2.0f, row);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_CULL_FACE);

    if (scene == 0.0f || scene == 1.0f) {
        drawMeshLayer(row, fade);
        glLoadIdentity();
        drawCamCard(production, row);
        glLoadIdentity();
        drawLogoCard(production, row);
        clearDepthForLayer(production);
        drawOpeningCaption(production, row);
    }

    if (scene == 2.0f) {
        drawBackdrop(production, row);
        glLoadIdentity();
        drawLogoGroup(production, row);
        // With the savings no layer before wrote depth: it is as cleared.
        if (!fillActive(production)) glClear(GL_DEPTH_BUFFER_BIT);
        ScreenBox card{};
        const bool cardKnown = leftCardBox(production, row, &card);
        drawClosingCaption(production, row, cardKnown, card);
        drawLeftCard(production, row);
    }
    playFrameAudio(production, audio, row);
    return scene;
}

void playFrameAudio(Production& production, Audio& audio, double row) {
    const float scene = trackValue(production, Scene, row);
    if (scene != 1.0f && scene != 2.0f) return;
    const float z = trackValue(production, Z, row);
    if (scene == 1.0f) setMusicVolume(audio, z);
    // Repeated in every such frame; a playing stream is not restarted.
    else if (z == 0.0f) startStream(audio);
}

namespace {

// The driver allocates as the show goes on (its compiler's scratch memory for
// every new shader above all) and frees most of it again; glibc keeps what
// was freed unless asked. So every 256 rows (about 8 s) of play it goes back
// to the system, after the frame is presented. A trim takes 0.15-0.4 ms.
void returnFreedMemory(Production& production, double row) {
    constexpr double rowsBetween = 256.0;
    if (std::fabs(row - production.memoryReturnedAtRow) < rowsBetween) return;
    production.memoryReturnedAtRow = row;
    returnFreedHeapMemory();
}

}  // namespace

void drawFrame(Show& show) {
    Production& production = show.production;
    ShowClock& clock = production.clock;
    const double row = clock.row(clock.user);
    const float scene = composeFrame(production, show.audio, row);
    show.glWindow.swap();
    returnFreedMemory(production, row);
    if (!showOverAt(scene)) return;
    switch (production.atEnd) {
        case ShowEnd::Exit: production.endShow(); break;
        case ShowEnd::Loop: clock.seek(clock.user, 0.0); break;
        case ShowEnd::Hold: clock.setPaused(clock.user, true); break;
    }
}
