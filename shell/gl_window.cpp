#include "shell/gl_window.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// The probe's surface: colour bits follow the desktop, set at run time.
constexpr DisplayGlAttributes pixelFormatTemplate = {0, 0, 16, 0, true, false, 0, 0};

// The final surface of the multisample path.
constexpr DisplayGlAttributes multisampleAttributes = {24, 8, 24, 8, true, true, 1, 8};

// The fallback's surface; its depth is taken as the closest match on offer.
constexpr DisplayGlAttributes plainPixelFormat = {32, 8, 32, 0, true, false, 0, 0};
constexpr int plainDepthChoices[] = {32, 24, 16};

void captureDisplayMode(GlWindow& record) {
    DisplayModeInfo mode{};
    if (!record.backend->currentMode(record.setup.display, &mode)) mode = DisplayModeInfo{};
    record.displayMode = {mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate};
}

void fail(GlWindow& record, const char* what) {
    const char* why = record.backend->lastError();
    if (why != nullptr && why[0] != '\0') {
        std::snprintf(record.failure, sizeof record.failure, "%s (%s)", what, why);
    } else {
        std::snprintf(record.failure, sizeof record.failure, "%s", what);
    }
}

// The final window: covering the display, or the setup's window.
DisplayWindowDesc finalWindow(const GlWindow& record, const DisplayGlAttributes& gl) {
    const WindowSetup& setup = record.setup;
    if (!setup.windowed)
        return {DisplayWindowKind::FullScreen, record.displayMode.dmPelsWidth, record.displayMode.dmPelsHeight, gl,
                setup.display};
    const int32_t width = setup.width > 0 ? setup.width : 1280;
    const int32_t height = setup.height > 0 ? setup.height : 720;
    return {DisplayWindowKind::Windowed, width, height, gl, setup.display};
}

// The state both paths set once the final context is current.
void settleFinalWindow(GlWindow& record) {
    record.fullScreen = !record.setup.windowed;
    record.setDefaultGlState();
    if (!record.fullScreen) {
        // A window is not the display's size: its own drawable decides.
        int32_t width = 0;
        int32_t height = 0;
        if (record.backend->drawableSize(record.window, &width, &height)) record.fitViewport(width, height);
    }
    if (record.setup.noVsync) record.setSwapInterval(0);
}

[[noreturn]] void finishBringUp(GlWindow& record, StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader) {
    record.gl = loadGlFunctions(record.backend->glProcAddress);
    // The loader's context must share before start-up creates any list or texture.
    if (loader != nullptr) record.startLoader(loader);
    if (startUp != nullptr) startUp(record.user);
    record.runLoop(frame);
}

void tearDownProbe(GlWindow& record) {
    if (record.renderContext != nullptr) record.backend->deleteContext(record.renderContext);
    if (record.window != nullptr) record.backend->destroyWindow(record.window);
    record.renderContext = nullptr;
    record.deviceContext = nullptr;
    record.window = nullptr;
}

void toggleVerticalSync(GlWindow& record) {
    // Asked afresh every time: nothing is cached.
    int current = 0;
    if (!record.backend->getSwapInterval(&current)) return;
    record.setSwapInterval(current == 0 ? 1 : 0);
}

}  // namespace

void GlWindow::run(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader, void* routineUser) {
    GlWindow& record = *this;
    user = routineUser;
    failure[0] = '\0';
    if (!record.backend->init()) {
        fail(*this, "cannot open the display");
        return;
    }
    // A display asked for by number must be there; the primary one's mode may
    // fail to be read and the show still runs (with an empty viewport).
    DisplayModeInfo asked{};
    if (setup.display != 0 && !record.backend->currentMode(setup.display, &asked)) {
        std::snprintf(failure, sizeof failure, "there is no display %d", setup.display);
        return;
    }
    captureDisplayMode(*this);
    gl = GlFunctions{};

    // A hidden 1x1 window with a plain context, only to ask what the driver
    // offers.
    DisplayGlAttributes probeFormat = pixelFormatTemplate;
    probeFormat.colorBits = displayMode.dmBitsPerPel & 0xff;
    DisplayWindowDesc probe = {DisplayWindowKind::Probe, 1, 1, probeFormat, setup.display};
    window = record.backend->createWindow(&probe);
    deviceContext = window;
    renderContext = window != nullptr ? record.backend->createContext(window, nullptr) : nullptr;
    if (renderContext != nullptr) record.backend->makeCurrent(deviceContext, renderContext);

    // Without an extension string the multisampled window is simply tried.
    const char* extensions = renderContext != nullptr ? record.backend->glExtensions() : nullptr;
    const bool offered = extensions == nullptr || std::strstr(extensions, "GL_ARB_multisample") != nullptr;
    tearDownProbe(*this);
    if (!offered || setup.samples < 0) {
        runPlain(startUp, frame, loader);
        return;
    }

    // No configuration with these attributes means multisampling is not
    // offered after all.
    DisplayGlAttributes multisampled = multisampleAttributes;
    if (setup.samples > 0) multisampled.samples = setup.samples;
    DisplayWindowDesc final = finalWindow(*this, multisampled);
    window = record.backend->createWindow(&final);
    if (window == nullptr) {
        runPlain(startUp, frame, loader);
        return;
    }
    record.backend->raiseWindow(window);
    deviceContext = window;
    renderContext = record.backend->createContext(deviceContext, nullptr);
    if (renderContext == nullptr || !record.backend->makeCurrent(deviceContext, renderContext)) {
        tearDownProbe(*this);
        runPlain(startUp, frame, loader);
        return;
    }
    settleFinalWindow(*this);
    if (fullScreen) record.backend->showCursor(false);
    finishBringUp(*this, startUp, frame, loader);
}

void GlWindow::runPlain(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader) {
    GlWindow& record = *this;
    captureDisplayMode(*this);

    // The closest match: the deepest depth buffer on offer.
    window = nullptr;
    for (int depth : plainDepthChoices) {
        DisplayWindowDesc plain = finalWindow(*this, plainPixelFormat);
        plain.gl.depthBits = depth;
        window = record.backend->createWindow(&plain);
        if (window != nullptr) break;
    }
    if (window == nullptr) {
        fail(*this, "cannot create a window with a GL surface");
        return;
    }
    if (!setup.windowed) record.backend->showCursor(false);
    deviceContext = window;
    renderContext = record.backend->createContext(deviceContext, nullptr);
    if (renderContext == nullptr) {
        fail(*this, "cannot create a GL context");
        return;
    }
    if (!record.backend->makeCurrent(deviceContext, renderContext)) {
        fail(*this, "cannot make the GL context current");
        return;
    }
    settleFinalWindow(*this);
    finishBringUp(*this, startUp, frame, loader);
}

void GlWindow::startLoader(LoaderRoutine loader) {
    GlWindow& record = *this;
    PlatformContext* finalContext = record.backend->currentContext();
    PlatformContext* second = record.backend->createContext(deviceContext, finalContext);
    // The thread runs on its own; a thread that cannot be made is not reported.
    try {
        std::thread(loader, static_cast<void*>(second)).detach();
    } catch (const std::system_error&) {
    }
}

namespace {

// Events take precedence: one per pass, and a frame only when none waits.
// Nothing here sleeps; the swap paces the frames.
LoopPass runPass(void* data) {
    GlWindow& record = *static_cast<GlWindow*>(data);
    DisplayEvent event{};
    if (record.backend->pollEvent(&event)) {
        windowProc(record, event);
        return event.kind == DisplayEventKind::Quit ? LoopPass::Quit : LoopPass::Event;
    }
    if (record.frame != nullptr) record.frame(record.user);
    return LoopPass::Frame;
}

}  // namespace

void GlWindow::runLoop(FrameRoutine routine) {
    GlWindow& record = *this;
    frame = routine;
    if (record.backend->runLoop != nullptr) record.backend->runLoop(runPass, this);
    while (runPass(this) != LoopPass::Quit) {
    }
    record.backend->exitProcess(0);
    // A backend's exit does not return; should one, the process still ends here.
    std::fflush(stdout);
    _exit(0);
}

void windowProc(GlWindow& record, const DisplayEvent& event) {
    const PlayerKeyRoutine passKey = record.setup.playerKey;
    switch (event.kind) {
        case DisplayEventKind::KeyDown:
            // With Alt held a key is a system key: no action.
            if (event.alt) break;
            if (event.key == DisplayKey::V) {
                toggleVerticalSync(record);
            } else if (event.key == DisplayKey::Escape) {
                record.backend->postQuit();
            } else if (passKey != nullptr) {
                // Seeking repeats while an arrow is held; pause and full
                // screen act once per press.
                if (event.key == DisplayKey::Left || event.key == DisplayKey::Right) {
                    passKey(record.user, event.key, event.shift);
                } else if (event.repeat) {
                    break;
                } else if (event.key == DisplayKey::Space) {
                    passKey(record.user, event.key, event.shift);
                } else if (event.key == DisplayKey::F) {
                    record.toggleFullScreen();
                }
            }
            break;
        case DisplayEventKind::WindowResized: record.fitViewport(event.width, event.height); break;
        case DisplayEventKind::ButtonDown:
            if (event.button == DisplayButton::Right) record.backend->postQuit();
            break;
        case DisplayEventKind::WindowClose:
            // Closing the window ends the show rather than leaving it playing
            // with nothing to see.
            record.backend->postQuit();
            break;
        default: break;
    }
}

int GlWindow::swap() { return backend->swapWindow(deviceContext) ? 1 : 0; }

int GlWindow::swapInterval() const {
    int interval = 0;
    return backend->getSwapInterval(&interval) ? interval : 0;
}

void GlWindow::setSwapInterval(int interval) { backend->setSwapInterval(interval); }

void GlWindow::setViewport(int32_t width, int32_t height) {
    constexpr float lowerBound = 1.77f;
    constexpr float upperBound = 1.78f;
    constexpr float bandAspect = 1.77777f;
    constexpr float nearPlane = 0.1f;
    if (width == 0) {
        width = displayMode.dmPelsWidth;
        height = displayMode.dmPelsHeight;
    }
    // 0 / 0 (a failed capture) is not a number and takes the band path.
    float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (lowerBound <= aspect && aspect < upperBound) {
        glViewport(0, 0, width, height);
    } else {
        // A 16:9 band of the full width, centred; above and below it stays
        // the clear colour. On displays wider than 16:9 it starts above the
        // window.
        const int32_t band = static_cast<int32_t>(static_cast<int64_t>(width) * 1000 / 1777);
        const int32_t y = static_cast<int32_t>((static_cast<int64_t>(height) - band) / 2);
        glViewport(0, y, width, band);
        aspect = bandAspect;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(aspect), static_cast<double>(nearPlane), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GlWindow::fitViewport(int32_t width, int32_t height) {
    // A window shrunk to nothing keeps the viewport it had.
    if (width <= 0 || height <= 0) return;
    setViewport(width, height);
}

void GlWindow::toggleFullScreen() {
    GlWindow& record = *this;
    if (window == nullptr || !record.backend->setFullScreen(window, !fullScreen)) return;
    fullScreen = !fullScreen;
    record.backend->showCursor(!fullScreen);
    int32_t width = 0;
    int32_t height = 0;
    if (record.backend->drawableSize(window, &width, &height)) fitViewport(width, height);
}

void GlWindow::setDefaultGlState() {
    setViewport(0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // Less-or-equal: a quad at the same depth covers the one drawn before it.
    glDepthFunc(GL_LEQUAL);
    // GL clamps this to 0..1.
    glDepthRange(0.0, 10.0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}
