// A display backend for tests: records every call in order, can be told to
// fail any of them, feeds scripted events and leaves exitProcess by throwing
// FakeExit, so that code which ends the process can be run inside a test.
//
// Contract: a window record given fakeDisplayBackend runs on it; install()
// and uninstall() start and end a test with a fresh record of calls. Windows
// and contexts are numbered handles that are never dereferenced.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"

struct FakeExit {
    int code;
};

struct FakeDisplay {
    // What the fake answers.
    bool initFails = false;
    bool modeFails = false;
    DisplayModeInfo mode = {1280, 720, 24, 0};
    int displays = 1;  // how many displays there are (all of `mode`)
    // Asked at every window creation; true refuses it.
    std::function<bool(const DisplayWindowDesc&)> windowRefused;
    // Asked at every context creation with the window's description.
    std::function<bool(const DisplayWindowDesc&)> contextRefused;
    bool makeCurrentFails = false;
    const char* extensions = "GL_ARB_texture_border_clamp GL_ARB_multisample GL_EXT_bgra";
    std::map<std::string, void*> procs;
    bool swapIntervalSupported = true;
    int swapIntervalValue = 0;
    std::deque<DisplayEvent> events;

    // What happened, in order: one line per call.
    std::vector<std::string> calls;
    std::vector<DisplayWindowDesc> windows;  // every window made, by handle - 1
    std::vector<int> contextWindows;         // window handle of every context made
    PlatformContext* current = nullptr;
    bool cursorShown = true;
    int swaps = 0;
    int polls = 0;
    int setSwapIntervalCalls = 0;
};

extern FakeDisplay fakeDisplay;
extern const DisplayBackend fakeDisplayBackend;

void installFakeDisplay();
void uninstallFakeDisplay();

// Handles of the fake, for comparison in tests.
PlatformWindow* fakeWindowHandle(int index);
PlatformContext* fakeContextHandle(int index);

// One line for a window description, as it appears in `calls`.
std::string describeWindow(const DisplayWindowDesc& desc);

// Events for scripts.
DisplayEvent fakeKey(DisplayKey key, bool alt = false, bool shift = false, bool repeat = false);
DisplayEvent fakeButton(DisplayButton button);
DisplayEvent fakeEvent(DisplayEventKind kind);
