// The frame routine: reads the row, picks the scene, draws its layers, drives
// the two audio actions, presents, and ends the show.
#include <GL/gl.h>

#include <cmath>

#include "audio/audio.h"
#include "platform/heap.h"
#include "production/content.h"
#include "production/fill.h"
#include "production/layers.h"
#include "production/production.h"
#include "production/tracks.h"
#include "shell/gl_window.h"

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

    if (scene == 0.0f || scene == 1.0f) drawOpeningLayers(production, row, fade);
    if (scene == 2.0f) drawClosingLayers(production, row);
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
    // A content folder's saves go in before the row is read: a replaced
    // music channel is put at the row it replaces.
    updateContent(show);
    ShowClock& clock = production.clock;
    const double row = clock.row(clock.user);
    const float scene = composeFrame(production, show.audio, row);
    show.glWindow.swap();
    returnFreedMemory(production, row);
    if (!showOverAt(scene)) return;
    switch (production.setup.atEnd) {
        case ShowEnd::Exit:
            if (production.setup.endShow != nullptr) production.setup.endShow();
            else endProcess();
            break;
        case ShowEnd::Loop: clock.seek(clock.user, 0.0); break;
        case ShowEnd::Hold: clock.setPaused(clock.user, true); break;
    }
}
