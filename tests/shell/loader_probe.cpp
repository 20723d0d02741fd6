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
// The probe's own window record; its loader thread reads the surface.
GlWindow window{};

int loadOneTexture(void* sharedContext) {
    if (!window.backend->makeCurrent(window.deviceContext, static_cast<PlatformContext*>(sharedContext))) {
        std::fprintf(stderr, "loader: cannot make the shared context current: %s\n", window.backend->lastError());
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

void frame(void*) {
    const unsigned int texture = loadedTexture;
    if (texture == 0) return;
    const bool shared = glIsTexture(texture) == GL_TRUE;
    GLint depthBits = 0;
    GLint samples = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_SAMPLES, &samples);
    std::printf("depth %d samples %d\n", depthBits, samples);
    std::printf("texture %u %s\n", texture, shared ? "shared" : "missing");
    window.backend->exitProcess(shared ? 0 : 3);
}

}  // namespace

int main() {
    window.backend = &sdlDisplayBackend;
    window.run(nullptr, frame, loadOneTexture, nullptr);
    std::fprintf(stderr, "loader_probe: %s\n", window.failure);
    return 1;
}
