// The GL entry points past GL 1.1 that the show and its capture call, found
// by name for a context: framebuffer objects (with multisampled renderbuffers
// and the blit between framebuffers), pixel buffers and mipmap generation.
// Windows' GL library exports GL 1.1 alone, and every platform gives the
// rest through its own lookup (SDL's, EGL's, WGL's), so no one links them.
//
// Contract: loadGlFunctions asks `lookup` for every entry point once; one
// not found is null, and a group is there only when all of its entry points
// are (the has... routines). Nothing is called. The entry points belong to
// the context that was current at the lookup (on Windows they may differ
// between pixel formats): look them up again for another context.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

struct GlFunctions {
    // Framebuffer objects (GL 3.0).
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
    // Renderbuffers, multisampled ones among them (GL 3.0).
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    // Pixel buffers (GL 2.1's buffer objects bound for packing pixels).
    PFNGLGENBUFFERSPROC genBuffers;
    PFNGLDELETEBUFFERSPROC deleteBuffers;
    PFNGLBINDBUFFERPROC bindBuffer;
    PFNGLBUFFERDATAPROC bufferData;
    PFNGLMAPBUFFERPROC mapBuffer;
    PFNGLUNMAPBUFFERPROC unmapBuffer;
    // Mipmap generation (GL 3.0); its presence says the driver keeps levels.
    PFNGLGENERATEMIPMAPPROC generateMipmap;
};

// A platform's lookup of an entry point by name for the current context.
using GlLookup = void* (*)(const char* name);

GlFunctions loadGlFunctions(GlLookup lookup);

// Framebuffer objects with a texture attached, and the blit between them.
bool hasFramebuffers(const GlFunctions& gl);
// Framebuffer objects with multisampled renderbuffers attached.
bool hasMultisampleRenderbuffers(const GlFunctions& gl);
bool hasPixelBuffers(const GlFunctions& gl);
