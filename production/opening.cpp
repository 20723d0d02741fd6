// The opening layers: the ring mesh, the cam card and the logo card.
#include <GL/gl.h>

#include "assets/embedded.h"
#include "production/pictures.h"
#include "production/production.h"

namespace {
// The cards' position factor: the double 0.1.
constexpr double cardFactor = 0.1;
}  // namespace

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

void drawCamCard(Production& production, double row) {
    const float rx = trackValue(production, CamRx, row);
    const float ry = trackValue(production, CamRy, row);
    const float rz = trackValue(production, CamRz, row);
    glLoadIdentity();
    clearDepthForLayer(production);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTranslatef(float(double(rx) * cardFactor), float(double(ry) * cardFactor), -1.5f);
    glScalef(rz, rz, rz);
    drawPicture(production, CamCardPicture);
}

void drawLogoCard(Production& production, double row) {
    const float x = trackValue(production, LogoX, row);
    const float y = trackValue(production, LogoY, row);
    const float s = trackValue(production, LogoS, row);
    const float z = trackValue(production, Z, row);
    glLoadIdentity();
    clearDepthForLayer(production);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTranslatef(float(double(x) * cardFactor), float(double(y) * cardFactor), -1.5f);
    glRotatef(z, 0.0f, 1.0f, 0.0f);
    glScalef(s, s, s);
    // Its back shows, mirrored, when it turns away.
    glDisable(GL_CULL_FACE);
    drawPicture(production, LogoCardPicture);
    glEnable(GL_CULL_FACE);
}
