// The opening's layers: the ring mesh, the cam card, the logo card and the
// caption.
#include <GL/gl.h>

#include "assets/embedded.h"
#include "assets/textures.h"
#include "production/fill.h"
#include "production/layers.h"
#include "production/pictures.h"
#include "production/production.h"
#include "production/tracks.h"

void drawMesh() {
    glVertexPointer(3, GL_FLOAT, 0, EmbeddedMesh.positions);
    glNormalPointer(GL_FLOAT, 0, EmbeddedMesh.normals);
    glTexCoordPointer(2, GL_FLOAT, 0, EmbeddedMesh.texCoords);
    // The count is read at each call; it never reaches past the arrays.
    GLsizei count = EmbeddedMesh.vertexCount;
    if (count < 0) count = 0;
    if (count > embeddedMeshVertices) count = embeddedMeshVertices;
    glDrawArrays(GL_TRIANGLES, 0, count);
}

namespace {

void drawMeshLayer(Production& production, double row, float fade) {
    glLoadIdentity();
    glTranslatef(0.0f, fade, -3.5f);
    bindPicture(production.textures, MeshPicture);
    glRotatef(float(row), 1.0f, 0.0f, 0.0f);
    glRotatef(float(row * 0.8), 0.0f, 1.0f, 0.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    drawMesh();
    // Light 0 stays enabled; only lighting goes off.
    glDisable(GL_LIGHTING);
}

void drawCamCard(Production& production, double row) {
    const float rz = trackValue(production, CamRz, row);
    placeCard(production, trackValue(production, CamRx, row), trackValue(production, CamRy, row));
    glScalef(rz, rz, rz);
    drawPicture(production, CamCardPicture);
}

void drawLogoCard(Production& production, double row) {
    const float s = trackValue(production, LogoS, row);
    const float z = trackValue(production, Z, row);
    placeCard(production, trackValue(production, LogoX, row), trackValue(production, LogoY, row));
    glRotatef(z, 0.0f, 1.0f, 0.0f);
    glScalef(s, s, s);
    // Its back shows, mirrored, when it turns away.
    glDisable(GL_CULL_FACE);
    drawPicture(production, LogoCardPicture);
    glEnable(GL_CULL_FACE);
}

void drawCaption(Production& production, double row) {
    const unsigned picture = placeCaption(production, row, openingCaptionBase, -5.5f);
    if (picture != 0) drawPicture(production, picture);
}

}  // namespace

void drawOpeningLayers(Production& production, double row, float fade) {
    drawMeshLayer(production, row, fade);
    drawCamCard(production, row);
    drawLogoCard(production, row);
    clearDepthForLayer(production);
    drawCaption(production, row);
}
