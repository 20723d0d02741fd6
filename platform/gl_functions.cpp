/*
 * Fills a table of GL function pointers through a lookup the caller supplies, then answers which
 * groups of them can be used. The has... tests read only the table, so they need no current
 * context, but a table must be loaded before its pointers are tested or called.
 */
#include "platform/gl_functions.h"

namespace {

// Function is deduced from the field's address, so the cast follows the field's type; the compiler
// cannot check that the name matches it.
template <typename Function>
void lookUp(GlLookup lookup, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(lookup(name));
}

}  // namespace

GlFunctions loadGlFunctions(GlLookup lookup) {
    // The braces null every pointer, so a null lookup yields a table that fails all three group
    // tests.
    GlFunctions gl{};
    if (lookup == nullptr) return gl;
    lookUp(lookup, "glGenFramebuffers", &gl.genFramebuffers);
    lookUp(lookup, "glDeleteFramebuffers", &gl.deleteFramebuffers);
    lookUp(lookup, "glBindFramebuffer", &gl.bindFramebuffer);
    lookUp(lookup, "glFramebufferTexture2D", &gl.framebufferTexture2D);
    lookUp(lookup, "glCheckFramebufferStatus", &gl.checkFramebufferStatus);
    lookUp(lookup, "glBlitFramebuffer", &gl.blitFramebuffer);
    lookUp(lookup, "glGenRenderbuffers", &gl.genRenderbuffers);
    lookUp(lookup, "glDeleteRenderbuffers", &gl.deleteRenderbuffers);
    lookUp(lookup, "glBindRenderbuffer", &gl.bindRenderbuffer);
    lookUp(lookup, "glRenderbufferStorageMultisample", &gl.renderbufferStorageMultisample);
    lookUp(lookup, "glFramebufferRenderbuffer", &gl.framebufferRenderbuffer);
    lookUp(lookup, "glGenBuffers", &gl.genBuffers);
    lookUp(lookup, "glDeleteBuffers", &gl.deleteBuffers);
    lookUp(lookup, "glBindBuffer", &gl.bindBuffer);
    lookUp(lookup, "glBufferData", &gl.bufferData);
    lookUp(lookup, "glMapBuffer", &gl.mapBuffer);
    lookUp(lookup, "glUnmapBuffer", &gl.unmapBuffer);
    // No group test covers this one: check the pointer itself before calling.
    lookUp(lookup, "glGenerateMipmap", &gl.generateMipmap);
    return gl;
}

bool hasFramebuffers(const GlFunctions& gl) {
    return gl.genFramebuffers && gl.deleteFramebuffers && gl.bindFramebuffer && gl.framebufferTexture2D &&
           gl.checkFramebufferStatus && gl.blitFramebuffer;
}

// Builds on hasFramebuffers, so a missing glBlitFramebuffer fails this too, even with all five
// renderbuffer pointers found.
bool hasMultisampleRenderbuffers(const GlFunctions& gl) {
    return hasFramebuffers(gl) && gl.genRenderbuffers && gl.deleteRenderbuffers && gl.bindRenderbuffer &&
           gl.renderbufferStorageMultisample && gl.framebufferRenderbuffer;
}

// Independent of the framebuffer groups.
bool hasPixelBuffers(const GlFunctions& gl) {
    return gl.genBuffers && gl.deleteBuffers && gl.bindBuffer && gl.bufferData && gl.mapBuffer && gl.unmapBuffer;
}
