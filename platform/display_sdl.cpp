#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <unistd.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <cstdio>
#include <cstring>

#include "platform/display.h"
#if defined(__EMSCRIPTEN__)
#include "platform/canvas_web.h"
#include "platform/display_web.h"
#endif

namespace {

#ifndef DEMO_WINDOW_CLASS
#define DEMO_WINDOW_CLASS "hero-of-fools"
#endif

constexpr const char* windowTitle = "Hero Of Fools";

SDL_Window* sdlWindow(PlatformWindow* window) { return reinterpret_cast<SDL_Window*>(window); }

// On X11 the display is covered by a borderless window at the display's
// bounds that carries the window manager's full-screen state (which keeps it
// above panels and docks), not by SDL's full-screen switch: that one asks
// the window manager after the window is mapped and then polls up to 0.1 s
// for it to move the window, the whole 0.1 s when no window manager answers
// or the window already covers the display. The state set on the window
// before it is mapped costs nothing. Elsewhere SDL's desktop full screen
// has no such wait and stays.
struct CoverState {
    SDL_Rect windowed;  // where the window goes when it leaves full screen
};
CoverState coverState;

bool onX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// The window manager's full-screen state: set as a property on a window not
// yet mapped, asked of the window manager for a mapped one (EWMH).
void setX11FullScreenState(SDL_Window* window, bool fullScreen) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullScreenAtom = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) == 0) {
        if (fullScreen) {
            XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeAppend,
                            reinterpret_cast<const unsigned char*>(&fullScreenAtom), 1);
        } else {
            XDeleteProperty(display, xwindow, state);
        }
    } else {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xwindow;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = fullScreen ? 1 : 0;  // add, remove
        event.xclient.data.l[1] = static_cast<long>(fullScreenAtom);
        event.xclient.data.l[3] = 1;  // from an application
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    }
    XFlush(display);
#else
    (void)window;
    (void)fullScreen;
#endif
}

bool sdlInit() {
    // A full-screen window that loses the focus stays where it is instead of
    // minimising: the show covers the display until it ends.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Signals keep their ordinary effect; only the viewer's inputs end the show.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Every click lands, also one that arrives together with the focus
    // (input given while the show loads waits in the queue with it).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The queue holds only real events: SDL's poll sentinel would make a pass
    // between a posted quit and the quit itself look empty and draw one more
    // frame.
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    // The window's class is the one the desktop entry names (StartupWMClass),
    // whatever the program file is called, so that a taskbar groups it under
    // the entry's name and icon. SDL 2.26 reads it from the environment when
    // the video driver starts (Wayland's app id too), later SDL 2 releases
    // from SDL_APP_ID; one set by the person starting the show is kept.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", DEMO_WINDOW_CLASS, 0);
    SDL_setenv("SDL_APP_ID", DEMO_WINDOW_CLASS, 0);
    // Someone who names a driver gets exactly that one.
    if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // Otherwise SDL's order, leaving out the drivers that show nothing to
    // anyone, and Wayland where it has no runtime folder to find its socket
    // in (it would only print a complaint of its own).
    const bool waylandPossible = SDL_getenv("XDG_RUNTIME_DIR") != nullptr;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
            std::strcmp(driver, "evdev") == 0) {
            continue;
        }
        if (std::strcmp(driver, "wayland") == 0 && !waylandPossible) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
        if (opened) return true;
    }
    SDL_SetError("no X11, Wayland or KMS display is available");
    return false;
}

bool sdlCurrentMode(int display, DisplayModeInfo* mode) {
    SDL_DisplayMode current{};
    if (SDL_GetCurrentDisplayMode(display, &current) != 0) return false;
    mode->width = current.w;
    mode->height = current.h;
    mode->bitsPerPixel = static_cast<int32_t>(SDL_BITSPERPIXEL(current.format));
    mode->refreshRate = current.refresh_rate;
    return true;
}

PlatformWindow* sdlCreateWindow(const DisplayWindowDesc* desc) {
    // Attributes left over from an earlier try must not leak into this one.
    SDL_GL_ResetAttributes();
#if defined(__EMSCRIPTEN__)
    // The page's canvas keeps the attributes of the first context made on
    // it, so there is no probe window. It is opaque and not multisampled:
    // WebGL 2 blits into no multisampled default framebuffer, and a canvas
    // with alpha would let the page show through blended alpha. A
    // multisampled window is refused, so the shell takes its plain path;
    // the page's multisampling is the canvas's own (canvas_web.h).
    if (desc->kind == DisplayWindowKind::Probe) {
        SDL_SetError("the page's canvas takes no probe");
        return nullptr;
    }
    if (desc->gl.sampleBuffers > 0 || desc->gl.samples > 0) {
        SDL_SetError("the page's canvas is not multisampled");
        return nullptr;
    }
    DisplayGlAttributes gl = desc->gl;
    gl.alphaBits = 0;
#else
    const DisplayGlAttributes& gl = desc->gl;
#endif
    const int channel = gl.colorBits >= 24 ? 8 : (gl.colorBits >= 15 ? 5 : 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, gl.colorBits == 16 ? 6 : channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, gl.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, gl.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, gl.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, gl.doubleBuffer ? 1 : 0);
    if (gl.accelerated) SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, gl.sampleBuffers);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, gl.samples);

    Uint32 flags = SDL_WINDOW_OPENGL;
    int width = 1;
    int height = 1;
    int x = 0;
    int y = 0;
    const char* title = "";
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(desc->display, &bounds) != 0) bounds = SDL_Rect{};
    if (desc->kind == DisplayWindowKind::Probe) {
        flags |= SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    } else if (desc->kind == DisplayWindowKind::Windowed) {
        // A window a person moves, resizes and closes, with the pixels it
        // asks for on a high-density display.
        flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        width = desc->width > 0 ? desc->width : 1;
        height = desc->height > 0 ? desc->height : 1;
        x = int(SDL_WINDOWPOS_CENTERED_DISPLAY(desc->display));
        y = x;
        title = windowTitle;
    } else {
        // The display keeps its mode. On X11 the window is shown once it
        // carries the full-screen state.
        flags |= SDL_WINDOW_BORDERLESS | (onX11() ? SDL_WINDOW_HIDDEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
        width = desc->width > 0 ? desc->width : 1;
        height = desc->height > 0 ? desc->height : 1;
        if (onX11() && bounds.w > 0 && bounds.h > 0) {
            width = bounds.w;
            height = bounds.h;
        }
        x = bounds.x;
        y = bounds.y;
    }
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (window != nullptr && desc->kind == DisplayWindowKind::FullScreen && onX11()) {
        coverState.windowed = SDL_Rect{x, y, width, height};
        setX11FullScreenState(window, true);
        SDL_ShowWindow(window);
    }
    return reinterpret_cast<PlatformWindow*>(window);
}

void sdlDestroyWindow(PlatformWindow* window) { SDL_DestroyWindow(sdlWindow(window)); }

void sdlRaiseWindow(PlatformWindow* window) { SDL_RaiseWindow(sdlWindow(window)); }

void sdlShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

// X11: the same covering as at creation, or back to where the window was.
bool coverX11Display(SDL_Window* window, bool fullScreen) {
    if (fullScreen) {
        SDL_Rect bounds{};
        const int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return false;
        SDL_Rect& windowed = coverState.windowed;
        SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window, &windowed.w, &windowed.h);
        setX11FullScreenState(window, true);
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    } else {
        const SDL_Rect windowed = coverState.windowed;
        setX11FullScreenState(window, false);
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed.w, windowed.h);
        SDL_SetWindowPosition(window, windowed.x, windowed.y);
    }
    return true;
}

bool sdlSetFullScreen(PlatformWindow* window, bool fullScreen) {
#if defined(__EMSCRIPTEN__)
    // Full screen is the page's (F or a double click, a gesture the browser
    // asks for); the program's window is the canvas, which follows it.
    if (window != nullptr || fullScreen) return false;
#endif
    SDL_Window* w = sdlWindow(window);
    if (onX11()) {
        if (!coverX11Display(w, fullScreen)) return false;
    } else {
        if (SDL_SetWindowFullscreen(w, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
        // Back from full screen the window gets its frame again.
        SDL_SetWindowBordered(w, fullScreen ? SDL_FALSE : SDL_TRUE);
    }
    // The full-screen show has no title, as when it starts full screen; back
    // in a window it has its title again.
    SDL_SetWindowTitle(w, fullScreen ? "" : windowTitle);
    return true;
}

bool sdlDrawableSize(PlatformWindow* window, int32_t* width, int32_t* height) {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(sdlWindow(window), &w, &h);
    if (w <= 0 || h <= 0) return false;
    *width = w;
    *height = h;
    return true;
}

PlatformContext* sdlCreateContext(PlatformWindow* window, PlatformContext* shareWith) {
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    // SDL shares only with the context current at creation.
    if (shareWith != nullptr) SDL_GL_MakeCurrent(sdlWindow(window), shareWith);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWith != nullptr ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow(window));
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Creation makes the new context current; put back what was.
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    return static_cast<PlatformContext*>(context);
}

bool sdlMakeCurrent(PlatformWindow* window, PlatformContext* context) {
    const bool current = SDL_GL_MakeCurrent(sdlWindow(window), context) == 0;
#if defined(__EMSCRIPTEN__)
    // The canvas's one context: its multisampled drawing starts with it.
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(sdlWindow(window), &w, &h);
    if (current) webCanvasBegin(w, h);
#endif
    return current;
}

PlatformContext* sdlCurrentContext() { return static_cast<PlatformContext*>(SDL_GL_GetCurrentContext()); }

void sdlDeleteContext(PlatformContext* context) { SDL_GL_DeleteContext(context); }

const char* sdlGlExtensions() {
    if (SDL_GL_GetCurrentContext() == nullptr) return nullptr;
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

void* sdlGlProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

DisplayKey keyOf(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_v: return DisplayKey::V;
        case SDLK_ESCAPE: return DisplayKey::Escape;
        case SDLK_SPACE: return DisplayKey::Space;
        case SDLK_LEFT: return DisplayKey::Left;
        case SDLK_RIGHT: return DisplayKey::Right;
        case SDLK_f: return DisplayKey::F;
        default: return DisplayKey::Other;
    }
}

DisplayButton buttonOf(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return DisplayButton::Left;
        case SDL_BUTTON_MIDDLE: return DisplayButton::Middle;
        case SDL_BUTTON_RIGHT: return DisplayButton::Right;
        default: return DisplayButton::Other;
    }
}

bool sdlPollEvent(DisplayEvent* event) {
    SDL_Event e;
    if (SDL_PollEvent(&e) == 0) return false;
    *event = DisplayEvent{};
    switch (e.type) {
        case SDL_QUIT: event->kind = DisplayEventKind::Quit; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event->kind = e.type == SDL_KEYDOWN ? DisplayEventKind::KeyDown : DisplayEventKind::KeyUp;
            event->key = keyOf(e.key.keysym.sym);
            event->alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            event->shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            event->repeat = e.key.repeat != 0;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event->kind = e.type == SDL_MOUSEBUTTONDOWN ? DisplayEventKind::ButtonDown : DisplayEventKind::ButtonUp;
            event->button = buttonOf(e.button.button);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                event->kind = DisplayEventKind::WindowClose;
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The drawable may have more pixels than the window's size
                // says (high-density displays).
                SDL_Window* window = SDL_GetWindowFromID(e.window.windowID);
                int w = e.window.data1;
                int h = e.window.data2;
                if (window != nullptr) SDL_GL_GetDrawableSize(window, &w, &h);
#if defined(__EMSCRIPTEN__)
                webCanvasResize(w, h);
#endif
                event->kind = DisplayEventKind::WindowResized;
                event->width = w;
                event->height = h;
            }
            break;
        default: break;
    }
    return true;
}

void sdlPostQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

bool sdlSwapWindow(PlatformWindow* window) {
#if defined(__EMSCRIPTEN__)
    webCanvasPresent();
#endif
    SDL_GL_SwapWindow(sdlWindow(window));
    return true;
}

bool sdlGetSwapInterval(int* interval) {
    if (SDL_GL_GetCurrentContext() == nullptr) return false;
    *interval = SDL_GL_GetSwapInterval();
    return true;
}

bool sdlSetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

void sdlExitProcess(int code) {
#if defined(__EMSCRIPTEN__)
    webExitProcess(code);
#else
    std::fflush(stdout);
    _exit(code);
#endif
}

const char* sdlLastError() { return SDL_GetError(); }

}  // namespace

const DisplayBackend sdlDisplayBackend = {
    .name = "sdl2",
    .init = sdlInit,
    .currentMode = sdlCurrentMode,
    .createWindow = sdlCreateWindow,
    .destroyWindow = sdlDestroyWindow,
    .raiseWindow = sdlRaiseWindow,
    .showCursor = sdlShowCursor,
    .setFullScreen = sdlSetFullScreen,
    .drawableSize = sdlDrawableSize,
    .createContext = sdlCreateContext,
    .makeCurrent = sdlMakeCurrent,
    .currentContext = sdlCurrentContext,
    .deleteContext = sdlDeleteContext,
    .glExtensions = sdlGlExtensions,
    .glProcAddress = sdlGlProcAddress,
    .pollEvent = sdlPollEvent,
    .postQuit = sdlPostQuit,
    .swapWindow = sdlSwapWindow,
    .getSwapInterval = sdlGetSwapInterval,
    .setSwapInterval = sdlSetSwapInterval,
    .exitProcess = sdlExitProcess,
#if defined(__EMSCRIPTEN__)
    .runLoop = webRunLoop,
#else
    .runLoop = nullptr,
#endif
    .lastError = sdlLastError,
};
