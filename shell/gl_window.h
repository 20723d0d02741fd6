// The window record and the display shell's operations.
//
// Contract: one program-wide record, glWindow, all zero at start. run() brings
// up the display (an 8-sample multisampled context where offered, the plain
// fallback otherwise), sets the default GL state, calls the start-up routine
// once and enters the run loop, which never returns. run() returns only when
// no window or context could be made on either path; the caller then reports
// and exits with code 1.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformContext;

using StartupRoutine = void (*)();
using FrameRoutine = void (*)();
// A thread start routine; it receives the shared second context.
using LoaderRoutine = int (*)(void* sharedContext);
using GenerateMipmapProc = void (*)(unsigned int target);

// The display mode captured at start (all zero when the capture failed).
struct DisplayMode {
    int32_t dmPelsWidth;
    int32_t dmPelsHeight;
    int32_t dmBitsPerPel;
    int32_t dmDisplayFrequency;
};

struct GlWindow {
    GenerateMipmapProc generateMipmap;  // glGenerateMipmap of the final context, or null
    PlatformContext* renderContext;     // the GL context
    PlatformWindow* deviceContext;      // the surface that is swapped and drawn into
    PlatformWindow* window;             // the window
    DisplayMode displayMode;

    void run(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader);
    void runPlain(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader);
    void startLoader(LoaderRoutine loader);
    [[noreturn]] void runLoop(FrameRoutine frame);
    int swap();
    static int swapInterval();
    static void setSwapInterval(int interval);
    void setViewport(int32_t width, int32_t height);
    // Built by the production's start-up sequence.
    void buildFontLists(const char* faceName);
};

extern GlWindow glWindow;
