/*
 * Builds and tears down one offscreen GL context through EGL, kept in a single file-wide record.
 * Creation fills the record in steps (display, pbuffer, context), and a failing step leaves
 * through one helper that stores the reason and undoes what was made so far. Teardown reads the
 * same record to learn what exists, then resets it, so a second teardown does nothing.
 */
#include "platform/offscreen_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <link.h>

namespace {

// Each handle holds its EGL "none" value until its step succeeds; offscreenGlDestroy relies on
// that to skip what was never made.
struct OffscreenGl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};

OffscreenGl offscreen;

// Mesa's driver leaks a little (its first mipmap generation, for one) and is
// unloaded with the display, which leaves the leak checker without a module
// name to suppress, or crashes it on the driver's stale thread-local storage.
// Kept loaded until exit, the driver is named and its leaks suppressed.
void keepGlDriversLoaded() {
    // RTLD_NOLOAD loads nothing new and only reaches a module already present; RTLD_NODELETE then
    // marks it to stay mapped.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            if (path.find("_dri.so") != std::string::npos || path.find("gallium") != std::string::npos)
                dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Returns false so that a failing step of offscreenGlCreate can return the call itself.
bool fail(std::string* why, const char* what) {
    if (why) *why = what;
    offscreenGlDestroy();
    return false;
}

}  // namespace

bool offscreenGlCreate(int width, int height, std::string* why) {
    OffscreenGl& g = offscreen;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) return fail(why, "no eglGetPlatformDisplayEXT");
    g.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (g.display == EGL_NO_DISPLAY) return fail(why, "no surfaceless EGL display");
    if (!eglInitialize(g.display, nullptr, nullptr)) {
        // Forgets the display, so that the teardown inside fail returns at once instead of
        // terminating a display that never initialized.
        g.display = EGL_NO_DISPLAY;
        return fail(why, "eglInitialize failed");
    }
    // EGL starts out bound to OpenGL ES; desktop GL must be bound before eglCreateContext, which
    // makes a context of the bound API.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(why, "eglBindAPI(EGL_OPENGL_API) failed");

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // The call can succeed with no match at all, so the count is checked too.
    if (!eglChooseConfig(g.display, configAttributes, &config, 1, &count) || count < 1)
        return fail(why, "no RGBA8 pbuffer config with depth 24");

    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    g.surface = eglCreatePbufferSurface(g.display, config, surfaceAttributes);
    if (g.surface == EGL_NO_SURFACE) return fail(why, "eglCreatePbufferSurface failed");

    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    g.context = eglCreateContext(g.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (g.context == EGL_NO_CONTEXT) return fail(why, "eglCreateContext failed");
    if (!eglMakeCurrent(g.display, g.surface, g.surface, g.context)) return fail(why, "eglMakeCurrent failed");
    glViewport(0, 0, width, height);
    return true;
}

void offscreenGlDestroy() {
    OffscreenGl& g = offscreen;
    if (g.display == EGL_NO_DISPLAY) return;
    // Has to run before eglTerminate, while the driver is still loaded and can be found.
    keepGlDriversLoaded();
    // EGL puts off destroying a context or surface that is current, so both are released first.
    eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (g.context != EGL_NO_CONTEXT) eglDestroyContext(g.display, g.context);
    if (g.surface != EGL_NO_SURFACE) eglDestroySurface(g.display, g.surface);
    eglTerminate(g.display);
    g = OffscreenGl{};
}

void* offscreenGlProc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
