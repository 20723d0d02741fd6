// The display seam: the few platform services the display shell needs
// (display mode, windows with GL attributes, GL contexts, events, buffer swap,
// swap interval, cursor, GL entry-point lookup, process exit), as one table
// of plain functions so that another backend (a Windows one, or the fake used
// by the tests) can stand in without touching the shell.
//
// Contract: every call reports failure through its result (null or false) and
// leaves the reason in lastError(); nothing throws or aborts. The SDL2 backend
// is the default. exitProcess must not return (the fake used by the tests
// leaves by throwing instead). All calls come from the thread that brought the
// display up, except makeCurrent for a loader thread's own context.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformContext;

// The current mode of the primary display.
struct DisplayModeInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t refreshRate;  // 0 when unknown
};

// What the GL surface of a window must offer. colorBits counts red, green and
// blue together (24 or more means 8 each, 16 means 5-6-5).
struct DisplayGlAttributes {
    int colorBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
    bool doubleBuffer;
    bool accelerated;
    int sampleBuffers;
    int samples;
};

enum class DisplayWindowKind {
    Probe,       // hidden, 1 x 1 at (0, 0)
    FullScreen,  // borderless, at the display's origin, covering it at its current mode
    Windowed,    // decorated and resizable, centred on the display
};

struct DisplayWindowDesc {
    DisplayWindowKind kind;
    int32_t width;
    int32_t height;
    DisplayGlAttributes gl;
    int display;  // which display (0: the primary one)
};

enum class DisplayEventKind { Other, Quit, KeyDown, KeyUp, ButtonDown, ButtonUp, WindowClose, WindowResized };
enum class DisplayKey { Other, V, Escape, Space, Left, Right, F };
enum class DisplayButton { Other, Left, Middle, Right };

struct DisplayEvent {
    DisplayEventKind kind;
    DisplayKey key;        // key events
    bool alt;              // key events: an Alt key was held (a system key)
    bool shift;            // key events
    bool repeat;           // key events: an auto-repeat of a held key
    DisplayButton button;  // button events
    int32_t width;         // WindowResized: the new drawable size in pixels
    int32_t height;
};

// What one pass of the run loop did: handled an event, drew a frame, or met
// the quit event.
enum class LoopPass { Event, Frame, Quit };

struct DisplayBackend {
    const char* name;
    // Connects to the display; false when there is none.
    bool (*init)();
    // The current mode of a display (0: the primary one); false when there
    // is no such display.
    bool (*currentMode)(int display, DisplayModeInfo* mode);
    // Null when no configuration matches the attributes or the window cannot
    // be made.
    PlatformWindow* (*createWindow)(const DisplayWindowDesc* desc);
    void (*destroyWindow)(PlatformWindow* window);
    // To the top of the stacking order.
    void (*raiseWindow)(PlatformWindow* window);
    void (*showCursor)(bool shown);
    // Between covering the window's display and a normal window.
    bool (*setFullScreen)(PlatformWindow* window, bool fullScreen);
    // The window's drawable size in pixels.
    bool (*drawableSize)(PlatformWindow* window, int32_t* width, int32_t* height);
    // A context for the window; shares display lists and textures with
    // shareWith when given. The calling thread's current context is left as
    // it was.
    PlatformContext* (*createContext)(PlatformWindow* window, PlatformContext* shareWith);
    bool (*makeCurrent)(PlatformWindow* window, PlatformContext* context);
    PlatformContext* (*currentContext)();
    void (*deleteContext)(PlatformContext* context);
    // The extension string of the current context, or null.
    const char* (*glExtensions)();
    // A GL entry point of the current context by name, or null.
    void* (*glProcAddress)(const char* name);
    // Takes one event off the queue without waiting; false when it is empty.
    bool (*pollEvent)(DisplayEvent* event);
    // Queues a quit event behind whatever is waiting.
    void (*postQuit)();
    bool (*swapWindow)(PlatformWindow* window);
    // False where the swap interval cannot be read or set.
    bool (*getSwapInterval)(int* interval);
    bool (*setSwapInterval)(int interval);
    // Flushes standard output and ends the process with the code at once,
    // releasing nothing. In the browser the page outlives the program: the
    // show stops where it is and the page is told (see display_web.cpp).
    void (*exitProcess)(int code);
    // Drives the run loop's passes and never returns. Null: the shell calls
    // them back to back until one quits, then exitProcess(0). The browser's
    // event loop must not be blocked: there the passes run from the page's
    // animation frames, as many each time as it takes to draw one frame.
    void (*runLoop)(LoopPass (*pass)(void* user), void* user);
    const char* (*lastError)();
};

// The system's display, through SDL2; the window record is given it (or a
// test's fake).
extern const DisplayBackend sdlDisplayBackend;
