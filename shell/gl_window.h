// The window record and the display shell's operations.
//
// Contract: one record, owned by the entry's context, all zero at start but
// for the display backend it is given. run() opens
// the display, covers it with a borderless window at its current mode (no
// mode change) with an 8-sample (or the setup's count) multisampled context
// where one can be made and the plain fallback otherwise, sets the default GL state, calls the
// start-up routine once and enters the run loop, which never returns: it ends
// the process with code 0 on the quit event (Escape, right mouse button, the
// window manager's close). run() returns only when there is no display or no
// window or context could be made on either path; `failure` then says what
// failed and the caller reports it and exits with code 1.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/gl_functions.h"

// The routines receive the user pointer given to run(), as GNU Rocket's sync
// library hands its callbacks theirs.
using StartupRoutine = void (*)(void* user);
using FrameRoutine = void (*)(void* user);
// A thread start routine; it receives the shared second context.
using LoaderRoutine = int (*)(void* sharedContext);

// Called with the player's keys (Space, Left, Right), and whether Shift was
// held.
using PlayerKeyRoutine = void (*)(void* user, DisplayKey key, bool shift);

// How the show is shown; the entry fills it before run(). All zero is the
// plain show: full screen on the primary display, the driver's swap
// interval, and only the show's own keys (Escape, right button, V).
struct WindowSetup {
    bool windowed;  // a decorated, resizable window instead of full screen
    int32_t width;  // its size (0: 1280 x 720)
    int32_t height;
    int display;                 // 0: the primary display
    bool noVsync;                // start with vertical sync off
    PlayerKeyRoutine playerKey;  // null: the player's keys do nothing, F included
    int32_t samples;             // of the multisampled window (0: 8); negative: the plain window at once
};

// The display mode captured at start (all zero when the capture failed).
struct DisplayMode {
    int32_t dmPelsWidth;
    int32_t dmPelsHeight;
    int32_t dmBitsPerPel;
    int32_t dmDisplayFrequency;
};

struct GlWindow {
    GlFunctions gl;                  // the final context's entry points past GL 1.1
    PlatformContext* renderContext;  // the probe context, then the final GL context
    PlatformWindow* deviceContext;   // the surface that is swapped and drawn into
    PlatformWindow* window;          // the probe window, then the final window
    DisplayMode displayMode;
    char failure[256];              // why run() returned; empty until then
    WindowSetup setup;              // filled by the entry before run()
    bool fullScreen;                // the window covers its display now
    const DisplayBackend* backend;  // the display it runs on (sdlDisplayBackend; a test's fake)
    void* user;                     // handed to the routines; set by run()
    FrameRoutine frame;             // the run loop's; set by runLoop()

    void run(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader, void* routineUser);
    void runPlain(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader);
    void startLoader(LoaderRoutine loader);
    [[noreturn]] void runLoop(FrameRoutine frame);
    int swap();
    int swapInterval() const;
    void setSwapInterval(int interval);
    void setViewport(int32_t width, int32_t height);
    // The default GL state both bring-up paths set, in this order, with the
    // final context current: viewport and projection, then depth state.
    void setDefaultGlState();
    // The viewport for a drawable of this size (a window's, after it was
    // made or resized), by the same rules.
    void fitViewport(int32_t width, int32_t height);
    // F: between full screen and a window of the setup's size.
    void toggleFullScreen();
};

// The event handler: Escape, the right mouse button and the window manager's
// close post the quit event; V toggles vertical sync. With the player's keys
// on, Space, Left and Right go to the player and F toggles full screen. A
// resized window gets its viewport fitted. A key held with Alt is a system
// key and does nothing.
void windowProc(GlWindow& window, const DisplayEvent& event);
