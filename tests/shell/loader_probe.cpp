// Brings the shell up for real and starts a loader: the loader makes its
// shared context current on its own thread and creates a texture there; the
// first frame that sees the texture name checks that it exists in the show's
// context too. Exit code 0 when it does, 3 when it does not, 1 when bring-up
// failed.
#include <GL/gl.h>

#include <atomic>
#include <cstdio>

#include "shell/gl_window.h"

namespace {

std::atomic<unsigned int> loadedTexture{0};

int loadOneTexture(void* sharedContext) {
    if (!displayBackend->makeCurrent(glWindow.deviceContext, static_cast<PlatformContext*>(sharedContext))) {
        std::fprintf(stderr, "loader: cannot make the shared context current: %s\n", displayBackend->lastError());
        return 1;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char pixel[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glFinish();
    loadedTexture = texture;
    return 0;
}

void frame() {
    const unsigned int texture = loadedTexture;
    if (texture == 0) return;
    const bool shared = glIsTexture(texture) == GL_TRUE;
    GLint depthBits = 0;
    GLint samples = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_SAMPLES, &samples);
    std::printf("depth %d samples %d\n", depthBits, samples);
    std::printf("texture %u %s\n", texture, shared ? "shared" : "missing");
    displayBackend->exitProcess(shared ? 0 : 3);
}

}  // namespace

int main() {
    glWindow.run(nullptr, frame, loadOneTexture);
    std::fprintf(stderr, "loader_probe: %s\n", glWindow.failure);
    return 1;
}
