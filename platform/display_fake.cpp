/*
 * Plays the part of a display without opening one: the functions answer from the settings in the
 * global fakeDisplay and write what happened back into it. Most calls add a line to its log, while
 * polls, swaps and swap interval changes are only counted. Windows and contexts are numbers
 * dressed as pointers, one more than their index in the fake's lists, so null stays free to mean
 * none. A test installs the fake first, then sets its answers and events, runs the code and reads
 * the record.
 */
#include "platform/display_fake.h"

#include <cstdint>
#include <cstdio>

FakeDisplay fakeDisplay;

namespace {

void record(const std::string& line) { fakeDisplay.calls.push_back(line); }

// Undoes fakeWindowHandle: handle 1 gives index 0, and null gives -1, which the range checks of
// the callers reject.
int windowIndex(PlatformWindow* window) { return static_cast<int>(reinterpret_cast<uintptr_t>(window)) - 1; }

int contextIndex(PlatformContext* context) { return static_cast<int>(reinterpret_cast<uintptr_t>(context)) - 1; }

// The printed number is the handle, not the index: the first window, at index 0, is "w1".
std::string windowName(PlatformWindow* window) {
    return window == nullptr ? "none" : "w" + std::to_string(windowIndex(window) + 1);
}

std::string contextName(PlatformContext* context) {
    return context == nullptr ? "none" : "c" + std::to_string(contextIndex(context) + 1);
}

bool fakeInit() {
    record("init");
    return !fakeDisplay.initFails;
}

bool fakeCurrentMode(int display, DisplayModeInfo* mode) {
    // Logged before the checks, so a failed query shows up too. The primary display gets the bare
    // word; display 1 gives "currentMode 1".
    record(display == 0 ? "currentMode" : "currentMode " + std::to_string(display));
    if (fakeDisplay.modeFails || display < 0 || display >= fakeDisplay.displays) return false;
    *mode = fakeDisplay.mode;
    return true;
}

PlatformWindow* fakeCreateWindow(const DisplayWindowDesc* desc) {
    // An unset std::function throws when called, so it is tested first. A refusal adds no window
    // and uses up no number: the next one made after a refused first attempt is still w1.
    if (fakeDisplay.windowRefused && fakeDisplay.windowRefused(*desc)) {
        record("createWindow " + describeWindow(*desc) + " -> refused");
        return nullptr;
    }
    fakeDisplay.windows.push_back(*desc);
    PlatformWindow* window = fakeWindowHandle(static_cast<int>(fakeDisplay.windows.size()) - 1);
    record("createWindow " + describeWindow(*desc) + " -> " + windowName(window));
    return window;
}

// The description stays in the list, so the indices of later windows do not shift and numbers are
// not reused.
void fakeDestroyWindow(PlatformWindow* window) { record("destroyWindow " + windowName(window)); }

void fakeRaiseWindow(PlatformWindow* window) { record("raiseWindow " + windowName(window)); }

void fakeShowCursor(bool shown) {
    fakeDisplay.cursorShown = shown;
    record(shown ? "showCursor" : "hideCursor");
}

bool fakeSetFullScreen(PlatformWindow* window, bool fullScreen) {
    record(std::string(fullScreen ? "fullScreen " : "windowed ") + windowName(window));
    const int index = windowIndex(window);
    if (index < 0 || index >= static_cast<int>(fakeDisplay.windows.size())) return false;
    DisplayWindowDesc& desc = fakeDisplay.windows[index];
    // The stored description is what fakeDrawableSize reports, so a 640x360 window made full
    // screen answers 1280x720 with the default mode. Going back changes only the kind and keeps
    // that size.
    if (fullScreen) {
        desc.kind = DisplayWindowKind::FullScreen;
        desc.width = fakeDisplay.mode.width;
        desc.height = fakeDisplay.mode.height;
    } else {
        desc.kind = DisplayWindowKind::Windowed;
    }
    return true;
}

bool fakeDrawableSize(PlatformWindow* window, int32_t* width, int32_t* height) {
    const int index = windowIndex(window);
    if (index < 0 || index >= static_cast<int>(fakeDisplay.windows.size())) return false;
    *width = fakeDisplay.windows[index].width;
    *height = fakeDisplay.windows[index].height;
    return true;
}

PlatformContext* fakeCreateContext(PlatformWindow* window, PlatformContext* shareWith) {
    const std::string share = shareWith != nullptr ? " sharing " + contextName(shareWith) : "";
    const int index = windowIndex(window);
    // The range check must come before contextRefused, which is handed the description at this
    // index.
    if (window == nullptr || index < 0 || index >= static_cast<int>(fakeDisplay.windows.size()) ||
        (fakeDisplay.contextRefused && fakeDisplay.contextRefused(fakeDisplay.windows[index]))) {
        record("createContext " + windowName(window) + share + " -> refused");
        return nullptr;
    }
    // Stores the window's handle number, not its index: a context for the first window adds 1.
    fakeDisplay.contextWindows.push_back(index + 1);
    PlatformContext* context = fakeContextHandle(static_cast<int>(fakeDisplay.contextWindows.size()) - 1);
    record("createContext " + windowName(window) + share + " -> " + contextName(context));
    return context;
}

bool fakeMakeCurrent(PlatformWindow* window, PlatformContext* context) {
    record("makeCurrent " + windowName(window) + " " + contextName(context));
    // A failure leaves the previous context current; the attempt is already logged.
    if (fakeDisplay.makeCurrentFails) return false;
    fakeDisplay.current = context;
    return true;
}

PlatformContext* fakeCurrentContext() { return fakeDisplay.current; }

void fakeDeleteContext(PlatformContext* context) {
    record("deleteContext " + contextName(context));
    // Deleting the current context leaves none current, after which fakeGlExtensions answers null.
    if (fakeDisplay.current == context) fakeDisplay.current = nullptr;
}

const char* fakeGlExtensions() {
    record("glExtensions");
    return fakeDisplay.current != nullptr ? fakeDisplay.extensions : nullptr;
}

void* fakeGlProcAddress(const char* name) {
    record(std::string("glProcAddress ") + name);
    auto found = fakeDisplay.procs.find(name);
    return found == fakeDisplay.procs.end() ? nullptr : found->second;
}

bool fakePollEvent(DisplayEvent* event) {
    // Counted even when the queue is empty, and not logged. On an empty queue the caller's event
    // is left untouched.
    ++fakeDisplay.polls;
    if (fakeDisplay.events.empty()) return false;
    *event = fakeDisplay.events.front();
    fakeDisplay.events.pop_front();
    return true;
}

void fakePostQuit() {
    record("postQuit");
    // Goes to the back, so events already scripted are delivered before the quit.
    fakeDisplay.events.push_back(fakeEvent(DisplayEventKind::Quit));
}

bool fakeSwapWindow(PlatformWindow* window) {
    ++fakeDisplay.swaps;
    return window != nullptr;
}

bool fakeGetSwapInterval(int* interval) {
    if (!fakeDisplay.swapIntervalSupported) return false;
    *interval = fakeDisplay.swapIntervalValue;
    return true;
}

bool fakeSetSwapInterval(int interval) {
    // Counts attempts, including those refused for lack of support.
    ++fakeDisplay.setSwapIntervalCalls;
    if (!fakeDisplay.swapIntervalSupported) return false;
    fakeDisplay.swapIntervalValue = interval;
    return true;
}

// Throwing keeps the rule that this call does not return; the test catches FakeExit and reads the
// code. Standard output is flushed first, as the real exit does.
void fakeExitProcess(int code) {
    record("exitProcess " + std::to_string(code));
    std::fflush(stdout);
    throw FakeExit{code};
}

const char* fakeLastError() { return "refused by the fake display"; }

}  // namespace

// The null runLoop makes the shell call its passes back to back and then exitProcess(0), so a
// finished loop ends in a FakeExit with code 0. Designated initialisers must follow the order of
// the fields in DisplayBackend.
const DisplayBackend fakeDisplayBackend = {
    .name = "fake",
    .init = fakeInit,
    .currentMode = fakeCurrentMode,
    .createWindow = fakeCreateWindow,
    .destroyWindow = fakeDestroyWindow,
    .raiseWindow = fakeRaiseWindow,
    .showCursor = fakeShowCursor,
    .setFullScreen = fakeSetFullScreen,
    .drawableSize = fakeDrawableSize,
    .createContext = fakeCreateContext,
    .makeCurrent = fakeMakeCurrent,
    .currentContext = fakeCurrentContext,
    .deleteContext = fakeDeleteContext,
    .glExtensions = fakeGlExtensions,
    .glProcAddress = fakeGlProcAddress,
    .pollEvent = fakePollEvent,
    .postQuit = fakePostQuit,
    .swapWindow = fakeSwapWindow,
    .getSwapInterval = fakeGetSwapInterval,
    .setSwapInterval = fakeSetSwapInterval,
    .exitProcess = fakeExitProcess,
    .runLoop = nullptr,
    .lastError = fakeLastError,
};

// Replaces the whole state, so answers and events must be set after this call. Numbering starts
// again at w1 and c1.
void installFakeDisplay() { fakeDisplay = FakeDisplay{}; }

// Also lets go of the refusal callbacks, which may have captured a test's local variables.
void uninstallFakeDisplay() { fakeDisplay = FakeDisplay{}; }

// One is added because index 0 would otherwise become the null pointer, which means no window.
PlatformWindow* fakeWindowHandle(int index) {
    return reinterpret_cast<PlatformWindow*>(static_cast<uintptr_t>(index + 1));
}

PlatformContext* fakeContextHandle(int index) {
    return reinterpret_cast<PlatformContext*>(static_cast<uintptr_t>(index + 1));
}

// Flags appear only when set and the display only when it is not 0, for example "probe 1x1 colour
// 24 alpha 8 depth 24 stencil 0 double samples 1/4". This text becomes part of the log lines, so a
// change here alters them as well.
std::string describeWindow(const DisplayWindowDesc& desc) {
    const DisplayGlAttributes& gl = desc.gl;
    std::string text = desc.kind == DisplayWindowKind::Probe      ? "probe"
                       : desc.kind == DisplayWindowKind::Windowed ? "windowed"
                                                                  : "fullscreen";
    text += " " + std::to_string(desc.width) + "x" + std::to_string(desc.height);
    text += " colour " + std::to_string(gl.colorBits) + " alpha " + std::to_string(gl.alphaBits) + " depth " +
            std::to_string(gl.depthBits) + " stencil " + std::to_string(gl.stencilBits);
    if (gl.doubleBuffer) text += " double";
    if (gl.accelerated) text += " accelerated";
    text += " samples " + std::to_string(gl.sampleBuffers) + "/" + std::to_string(gl.samples);
    if (desc.display != 0) text += " display " + std::to_string(desc.display);
    return text;
}

DisplayEvent fakeKey(DisplayKey key, bool alt, bool shift, bool repeat) {
    // The empty braces zero the other fields, so button is Other and both sizes are 0.
    DisplayEvent event{};
    event.kind = DisplayEventKind::KeyDown;
    event.key = key;
    event.alt = alt;
    event.shift = shift;
    event.repeat = repeat;
    return event;
}

DisplayEvent fakeButton(DisplayButton button) {
    DisplayEvent event{};
    event.kind = DisplayEventKind::ButtonDown;
    event.button = button;
    return event;
}

// Sets the kind alone: a WindowResized event has size 0x0 until the caller fills in width and
// height.
DisplayEvent fakeEvent(DisplayEventKind kind) {
    DisplayEvent event{};
    event.kind = kind;
    return event;
}
