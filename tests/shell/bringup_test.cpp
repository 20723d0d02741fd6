// Bring-up, run loop and input of the display shell, against the fake display.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/display_fake.h"
#include "shell/gl_window.h"
#include "tests/support/offscreen_gl.h"

namespace {

// Has no effect of its own; the tests compare its address with the entry point that bring-up
// stored.
void fakeGenerateMipmap(unsigned int) {}

// How a run ended: the exit code when the loop ended the process, -1 when
// run() returned.
// The window record of the test under way, fresh for each (ShellTest).
GlWindow glWindow{};

// The fake display turns the end of the process into a FakeExit exception, which is caught here,
// so a finished show does not take the test program with it. The record glWindow keeps what the
// run left in it, and the tests look at it afterwards.
int runShow(StartupRoutine startUp, FrameRoutine frame, LoaderRoutine loader = nullptr) {
    try {
        glWindow.run(startUp, frame, loader, &glWindow);
    } catch (const FakeExit& exit) {
        return exit.code;
    }
    return -1;
}

// The routines of the test write into the same list as the display's calls, so one comparison
// covers the order of both.
void note(const char* what) { fakeDisplay.calls.push_back(what); }

void startUpNoting(void*) { note("startUp"); }

// Ends the show from the first frame, the way a viewer would.
void frameThatQuits(void*) {
    // The key is only queued here. The loop finds it in its next pass, so a run with this routine
    // draws exactly one frame.
    note("frame");
    fakeDisplay.events.push_back(fakeKey(DisplayKey::Escape));
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool isWindowCreation(const std::string& call) { return call.rfind("createWindow", 0) == 0; }

// Plain windows ask for 0 samples and pass. The tests use it to refuse windows in some cases and
// contexts in others.
bool refuseMultisampled(const DisplayWindowDesc& desc) { return desc.gl.samples > 0; }

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The windows and contexts of the fake display are mere records, but bring-up also makes
        // real GL calls, such as setting the viewport, and those need a real current context.
        ASSERT_TRUE(offscreenGlCreate(64, 64, &why)) << why;
        installFakeDisplay();
        // Has to follow installFakeDisplay, which starts a new record. Tests that install the
        // display again lose this entry, and those do not check the mipmap entry point.
        fakeDisplay.procs["glGenerateMipmap"] = reinterpret_cast<void*>(&fakeGenerateMipmap);
        // Start from an empty record, so that no window, setup or failure text of an earlier test
        // remains; the backend is then connected again.
        glWindow = GlWindow{};
        glWindow.backend = &fakeDisplayBackend;
    }
    void TearDown() override {
        uninstallFakeDisplay();
        offscreenGlDestroy();
    }

    // Gives the creation attempts in order, refused ones included; the end of each entry says \"->
    // refused\" or names the window made.
    static std::vector<std::string> windowCreations() {
        std::vector<std::string> found;
        std::copy_if(fakeDisplay.calls.begin(), fakeDisplay.calls.end(), std::back_inserter(found), isWindowCreation);
        return found;
    }
    static bool called(const std::string& call) {
        return std::find(fakeDisplay.calls.begin(), fakeDisplay.calls.end(), call) != fakeDisplay.calls.end();
    }
};

// These texts have to match the fake display's wording to the letter. The second number after
// \"samples\" is the sample count.
const char* const probeWindow = "createWindow probe 1x1 colour 24 alpha 0 depth 16 stencil 0 double samples 0/0";
const char* const multisampleWindow =
    "createWindow fullscreen 1280x720 colour 24 alpha 8 depth 24 stencil 8 double accelerated samples 1/8";
// The plain window differs from the multisampled one in more than its samples: it asks for 32
// colour bits and no stencil. Only its depth varies from one attempt to the next.
std::string plainWindow(int depth) {
    return "createWindow fullscreen 1280x720 colour 32 alpha 8 depth " + std::to_string(depth) +
           " stencil 0 double samples 0/0";
}

TEST_F(ShellTest, MultisamplePathWhenOffered) {
    EXPECT_EQ(runShow(startUpNoting, frameThatQuits), 0);
    // The probe's context and window are gone before the final window is made; they serve only to
    // read the extension string.
    const std::vector<std::string> expected = {
        "init",
        "currentMode",
        std::string(probeWindow) + " -> w1",
        "createContext w1 -> c1",
        "makeCurrent w1 c1",
        "glExtensions",
        "deleteContext c1",
        "destroyWindow w1",
        std::string(multisampleWindow) + " -> w2",
        "raiseWindow w2",
        "createContext w2 -> c2",
        "makeCurrent w2 c2",
        "hideCursor",
        "glProcAddress glGenerateMipmap",
        "startUp",
        "frame",
        "postQuit",
        "exitProcess 0",
    };
    // The entry points past GL 1.1 are all looked up in the final context
    // before start-up; the mipmap generation stands for them here.
    std::vector<std::string> calls;
    // Drops the other lookups from the comparison, so that a new GL entry point does not break
    // this test.
    for (const std::string& call : fakeDisplay.calls)
        if (call.rfind("glProcAddress ", 0) != 0 || call == "glProcAddress glGenerateMipmap") calls.push_back(call);
    EXPECT_EQ(calls, expected);
    // The names in the call list count from 1 and the handle functions from 0, so w2 is
    // fakeWindowHandle(1) and c2 is fakeContextHandle(1).
    EXPECT_EQ(glWindow.window, fakeWindowHandle(1));
    EXPECT_EQ(glWindow.deviceContext, fakeWindowHandle(1));
    EXPECT_EQ(glWindow.renderContext, fakeContextHandle(1));
    EXPECT_EQ(glWindow.gl.generateMipmap, &fakeGenerateMipmap);
    EXPECT_EQ(glWindow.displayMode.dmPelsWidth, 1280);
    EXPECT_EQ(glWindow.displayMode.dmPelsHeight, 720);
    EXPECT_EQ(glWindow.displayMode.dmBitsPerPel, 24);
}

TEST_F(ShellTest, ProbeColourBitsFollowTheDesktop) {
    // Only the low eight bits of the desktop's depth reach the probe: 0x120 is 288, and its low
    // byte 0x20 is 32.
    const int32_t cases[][2] = {{32, 32}, {24, 24}, {16, 16}, {0x120, 0x20}};
    for (const auto& row : cases) {
        // A new record for each case, so that windows[0] is the probe of this run and not of the
        // first one.
        installFakeDisplay();
        fakeDisplay.mode.bitsPerPixel = row[0];
        runShow(nullptr, frameThatQuits);
        ASSERT_FALSE(fakeDisplay.windows.empty());
        EXPECT_EQ(fakeDisplay.windows[0].kind, DisplayWindowKind::Probe);
        EXPECT_EQ(fakeDisplay.windows[0].gl.colorBits, row[1]) << "desktop bits " << row[0];
        // The final surface does not follow the desktop.
        EXPECT_EQ(fakeDisplay.windows.back().gl.colorBits, 24) << "desktop bits " << row[0];
    }
}

TEST_F(ShellTest, MissingMipmapEntryPointLeavesItNone) {
    // With no entry point to be found the run still has to reach its normal end; the pointer just
    // stays null.
    fakeDisplay.procs.clear();
    EXPECT_EQ(runShow(startUpNoting, frameThatQuits), 0);
    EXPECT_EQ(glWindow.gl.generateMipmap, nullptr);
}

struct FallbackCase {
    const char* name;
    const char* extensions;  // null: the probe has no extension string
    bool refuseMultisampleWindow;
    bool refuseMultisampleContext;
    // An expected result and not a setting: whether a multisampled window is asked for before the
    // plain one.
    bool multisampleTried;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class FallbackTest : public ShellTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, TakesThePlainWindow) {
    const FallbackCase& c = GetParam();
    // Null and empty are different cases: without any extension string the multisampled window is
    // still tried, while an empty string rules it out.
    fakeDisplay.extensions = c.extensions;
    if (c.refuseMultisampleWindow) fakeDisplay.windowRefused = refuseMultisampled;
    if (c.refuseMultisampleContext) fakeDisplay.contextRefused = refuseMultisampled;
    EXPECT_EQ(runShow(startUpNoting, frameThatQuits), 0);

    std::vector<std::string> expected = {std::string(probeWindow) + " -> w1"};
    if (c.multisampleTried) {
        expected.push_back(std::string(multisampleWindow) + (c.refuseMultisampleWindow ? " -> refused" : " -> w2"));
    }
    // The probe is w1. A refused window uses up no number, so the plain one is then w2; when the
    // multisampled window was made and only its context refused, that window took w2 and the plain
    // one is w3.
    const int plainHandle = c.multisampleTried && !c.refuseMultisampleWindow ? 3 : 2;
    expected.push_back(plainWindow(32) + " -> w" + std::to_string(plainHandle));
    EXPECT_EQ(windowCreations(), expected);
    EXPECT_EQ(glWindow.window, fakeWindowHandle(plainHandle - 1));
    EXPECT_EQ(glWindow.deviceContext, glWindow.window);
    // The plain path makes no stacking-order call; the probe is gone before it.
    EXPECT_FALSE(called("raiseWindow w" + std::to_string(plainHandle)));
    EXPECT_TRUE(called("destroyWindow w1"));
    EXPECT_FALSE(fakeDisplay.cursorShown);
    // After a refused attempt, the context left current has to be the one of the plain window.
    EXPECT_EQ(fakeDisplay.current, glWindow.renderContext);
    EXPECT_EQ(glWindow.gl.generateMipmap, &fakeGenerateMipmap);
    EXPECT_TRUE(called("startUp"));
    EXPECT_TRUE(called("frame"));
}

INSTANTIATE_TEST_SUITE_P(
    WaysIn, FallbackTest,
    ::testing::Values(FallbackCase{"ExtensionMissing", "GL_ARB_texture_border_clamp GL_EXT_bgra", false, false, false},
                      FallbackCase{"EmptyExtensionString", "", false, false, false},
                      FallbackCase{"MultisampleWindowRefused", "GL_ARB_multisample", true, false, true},
                      FallbackCase{"NoExtensionStringAndWindowRefused", nullptr, true, false, true},
                      FallbackCase{"MultisampleContextRefused", "GL_ARB_multisample", false, true, true}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

// A plain substring search: any occurrence counts.
TEST_F(ShellTest, AnyOccurrenceOfTheExtensionNameOffersMultisampling) {
    for (const char* extensions : {"GL_ARB_multisample", "GL_ARB_multisample_extra", "xGL_ARB_multisampley"}) {
        installFakeDisplay();
        fakeDisplay.extensions = extensions;
        runShow(nullptr, frameThatQuits);
        // Two windows mean the probe and one more, so the multisampled window was taken at the
        // first attempt.
        EXPECT_EQ(windowCreations().size(), 2u) << extensions;
        EXPECT_EQ(fakeDisplay.windows.back().gl.samples, 8) << extensions;
    }
}

// The setup's sample count: the multisampled window asks for it (0: the
// show's 8), a negative one goes to the plain window at once, and a count not
// offered falls back to the plain window as 8 does.
TEST_F(ShellTest, TheSetupsSampleCountIsAskedForOrThePlainWindowTaken) {
    struct Row {
        int32_t setupSamples;
        bool refused;
        std::vector<std::string> windows;  // the samples of each window after the probe
    };
    // The fake display offers multisampling in all these rows, so with -1 it is the setup alone
    // that leads to the plain window.
    const Row rows[] = {
        {0, false, {"samples 1/8 -> w2"}},
        {4, false, {"samples 1/4 -> w2"}},
        {2, false, {"samples 1/2 -> w2"}},
        {-1, false, {"samples 0/0 -> w2"}},
        {4, true, {"samples 1/4 -> refused", "samples 0/0 -> w2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setupSamples);
        installFakeDisplay();
        if (row.refused) fakeDisplay.windowRefused = refuseMultisampled;
        // glWindow is not reset between the rows, so the setup is written anew for each.
        glWindow.setup.samples = row.setupSamples;
        EXPECT_EQ(runShow(nullptr, frameThatQuits), 0);
        const std::vector<std::string> made = windowCreations();
        // The extra window is the probe, which comes first and is left out of the rows; hence also
        // the i + 1 below.
        ASSERT_EQ(made.size(), row.windows.size() + 1);
        for (size_t i = 0; i < row.windows.size(); ++i)
            EXPECT_NE(made[i + 1].find(row.windows[i]), std::string::npos) << made[i + 1];
    }
}

TEST_F(ShellTest, FallbackTakesTheDeepestDepthOnOffer) {
    struct Row {
        int refusedAbove;  // depths above this are refused
        int chosen;
    };
    // The smallest limit is 16, the depth the probe asks for, so the probe itself is never
    // refused.
    for (const Row row : {Row{32, 32}, Row{24, 24}, Row{16, 16}}) {
        installFakeDisplay();
        // Without the extension no multisampled window is tried, and the attempts listed are those
        // of the plain path alone.
        fakeDisplay.extensions = "";
        const int limit = row.refusedAbove;
        static int currentLimit;
        // A static is initialised only once, so the limit is assigned in each pass; the lambda
        // reads it without capturing anything.
        currentLimit = limit;
        fakeDisplay.windowRefused = [](const DisplayWindowDesc& desc) { return desc.gl.depthBits > currentLimit; };
        EXPECT_EQ(runShow(nullptr, frameThatQuits), 0);
        ASSERT_FALSE(fakeDisplay.windows.empty());
        EXPECT_EQ(fakeDisplay.windows.back().gl.depthBits, row.chosen);
        EXPECT_EQ(fakeDisplay.windows.back().gl.stencilBits, 0);
        // Tried in order, deepest first.
        std::vector<std::string> expected = {std::string(probeWindow) + " -> w1"};
        // With a limit of 16, depths 32 and 24 are refused first and 16 becomes w2, as refused
        // attempts take no number.
        for (int depth : {32, 24, 16}) {
            if (depth > row.chosen) expected.push_back(plainWindow(depth) + " -> refused");
        }
        expected.push_back(plainWindow(row.chosen) + " -> w2");
        EXPECT_EQ(windowCreations(), expected);
    }
}

struct FailureCase {
    const char* name;
    bool initFails;
    bool refuseEveryWindow;
    bool refuseEveryContext;
    bool makeCurrentFails;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailureTest : public ShellTest, public ::testing::WithParamInterface<FailureCase> {};

// A failed bring-up returns from run() instead of ending the process, hence -1, and leaves its
// reason in failure. No poll means that the loop was never entered.
TEST_P(FailureTest, ReturnsAndSaysWhatFailed) {
    const FailureCase& c = GetParam();
    fakeDisplay.initFails = c.initFails;
    if (c.refuseEveryWindow) fakeDisplay.windowRefused = [](const DisplayWindowDesc&) { return true; };
    if (c.refuseEveryContext) fakeDisplay.contextRefused = [](const DisplayWindowDesc&) { return true; };
    fakeDisplay.makeCurrentFails = c.makeCurrentFails;
    EXPECT_EQ(runShow(startUpNoting, frameThatQuits), -1);
    // Only the beginning has to match, so the message may go on with details.
    EXPECT_EQ(std::string(glWindow.failure).rfind(c.message, 0), 0u) << glWindow.failure;
    EXPECT_FALSE(called("startUp"));
    EXPECT_FALSE(called("frame"));
    EXPECT_EQ(fakeDisplay.polls, 0);
}

// Each case switches on a single failure, so the message can come from that step only.
INSTANTIATE_TEST_SUITE_P(
    NothingCanBeMade, FailureTest,
    ::testing::Values(FailureCase{"NoDisplay", true, false, false, false, "cannot open the display"},
                      FailureCase{"NoWindow", false, true, false, false, "cannot create a window with a GL surface"},
                      FailureCase{"NoContext", false, false, true, false, "cannot create a GL context"},
                      FailureCase{"ContextCannotBeMadeCurrent", false, false, false, true,
                                  "cannot make the GL context current"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The state the start-up routine finds.
struct SeenAtStartUp {
    GLint viewport[4];
    GLboolean depthTest;
    GLint depthFunc;
    GLfloat depthRange[2];
    GLfloat clearDepth;
    GLint perspectiveHint;
    GLint matrixMode;
    // Copied from framesDrawn when start-up runs; anything but 0 would mean that a frame was drawn
    // first.
    int framesBefore;
};
SeenAtStartUp seen;
int framesDrawn;

// The state is read inside the routine, because what counts is what start-up finds and not what is
// left after the frames.
void startUpLooking(void*) {
    glGetIntegerv(GL_VIEWPORT, seen.viewport);
    seen.depthTest = glIsEnabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_DEPTH_FUNC, &seen.depthFunc);
    glGetFloatv(GL_DEPTH_RANGE, seen.depthRange);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &seen.clearDepth);
    glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &seen.perspectiveHint);
    glGetIntegerv(GL_MATRIX_MODE, &seen.matrixMode);
    seen.framesBefore = framesDrawn;
}

// Counts the frame and queues Escape, so a run draws one frame unless a quit is already waiting.
void frameCounting(void*) {
    ++framesDrawn;
    fakeDisplay.events.push_back(fakeKey(DisplayKey::Escape));
}

TEST_F(ShellTest, DefaultStateIsInPlaceBeforeStartUpOnBothPaths) {
    for (const char* extensions : {"GL_ARB_multisample", ""}) {
        // Both paths, multisampled and plain, run in the same real context, so the second would
        // inherit the first one's state if it were not disturbed again below.
        installFakeDisplay();
        fakeDisplay.extensions = extensions;
        fakeDisplay.mode = {1024, 768, 24, 60};
        // Something else than the defaults, so that bring-up has to set them.
        glClearDepth(0.25);
        glDepthFunc(GL_GREATER);
        glDisable(GL_DEPTH_TEST);
        glViewport(1, 2, 3, 4);
        glMatrixMode(GL_TEXTURE);
        // Zeroed for each path, so that the values of the first run cannot pass for those of the
        // second.
        seen = SeenAtStartUp{};
        framesDrawn = 0;
        EXPECT_EQ(runShow(startUpLooking, frameCounting), 0);
        EXPECT_EQ(seen.framesBefore, 0);
        EXPECT_EQ(framesDrawn, 1);
        // The picture is a 16 by 9 band over the full width: 1024 * 9 / 16 is 576 rows, and (768 -
        // 576) / 2 leaves 96 below and above.
        EXPECT_EQ(std::vector<GLint>(seen.viewport, seen.viewport + 4), (std::vector<GLint>{0, 96, 1024, 576}));
        EXPECT_TRUE(seen.depthTest);
        EXPECT_EQ(seen.depthFunc, GL_LEQUAL);
        EXPECT_EQ(seen.depthRange[0], 0.0f);
        EXPECT_EQ(seen.depthRange[1], 1.0f);
        EXPECT_EQ(seen.clearDepth, 1.0f);
        EXPECT_EQ(seen.perspectiveHint, GL_NICEST);
        EXPECT_EQ(seen.matrixMode, GL_MODELVIEW);
    }
}

TEST_F(ShellTest, FailedModeCaptureGivesAnEmptyViewport) {
    // A display mode that cannot be read does not stop the show: the size stays 0 x 0, start-up
    // and frame still run, and the exit code is 0.
    fakeDisplay.modeFails = true;
    seen = SeenAtStartUp{};
    framesDrawn = 0;
    EXPECT_EQ(runShow(startUpLooking, frameCounting), 0);
    EXPECT_EQ(glWindow.displayMode.dmPelsWidth, 0);
    EXPECT_EQ(glWindow.displayMode.dmPelsHeight, 0);
    EXPECT_EQ(std::vector<GLint>(seen.viewport, seen.viewport + 4), (std::vector<GLint>{0, 0, 0, 0}));
}

// The run loop: one event per pass, a frame only in a pass that finds none.
std::vector<size_t> waitingAtFrame;
void frameRecordingQueue(void*) {
    // Records how many events wait when a frame is drawn, which has to be 0 each time. The first
    // frame queues four events, the second none, so that the third follows directly, and the third
    // queues the quit.
    waitingAtFrame.push_back(fakeDisplay.events.size());
    if (waitingAtFrame.size() == 1) {
        for (int i = 0; i < 4; ++i) fakeDisplay.events.push_back(fakeEvent(DisplayEventKind::Other));
    } else if (waitingAtFrame.size() == 3) {
        fakeDisplay.events.push_back(fakeEvent(DisplayEventKind::Quit));
    }
}

TEST_F(ShellTest, LoopHandlesOneEventPerPassAndDrawsOnlyWhenTheQueueIsEmpty) {
    // These wait before the loop starts and have to be handled before the first frame.
    for (int i = 0; i < 3; ++i) fakeDisplay.events.push_back(fakeEvent(DisplayEventKind::Other));
    waitingAtFrame.clear();
    EXPECT_EQ(runShow(nullptr, frameRecordingQueue), 0);
    EXPECT_EQ(waitingAtFrame, (std::vector<size_t>{0, 0, 0}));
    // 3 + 4 events, 3 frames and the quit event: one poll each.
    EXPECT_EQ(fakeDisplay.polls, 3 + 4 + 3 + 1);
}

TEST_F(ShellTest, QuitWaitingBeforeTheLoopEndsItWithoutAFrame) {
    fakeDisplay.events.push_back(fakeEvent(DisplayEventKind::Other));
    fakeDisplay.events.push_back(fakeKey(DisplayKey::Escape));
    framesDrawn = 0;
    // Both events are handled ahead of any frame, so the loop ends while the count is still 0.
    EXPECT_EQ(runShow(startUpNoting, frameCounting), 0);
    EXPECT_EQ(framesDrawn, 0);
}

TEST_F(ShellTest, LoopWithoutAFrameRoutineStillEndsOnQuit) {
    fakeDisplay.events.push_back(fakeButton(DisplayButton::Right));
    // Both routines are null, so the loop has to skip the start-up and frame calls and still act
    // on the right button.
    EXPECT_EQ(runShow(nullptr, nullptr), 0);
    EXPECT_TRUE(called("exitProcess 0"));
}

struct InputCase {
    const char* name;
    DisplayEvent event;
    bool quits;
    // Whether vertical sync is expected to change; in the test the swap interval then goes from 0
    // to 1.
    bool toggles;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class InputTest : public ShellTest, public ::testing::WithParamInterface<InputCase> {};

// Hands the event straight to windowProc, with no run and no window. The number of calls is
// checked as well as the value, so setting the interval to the 0 it already has would not go
// unnoticed.
TEST_P(InputTest, ActsOnlyOnTheViewersInputs) {
    const InputCase& c = GetParam();
    fakeDisplay.swapIntervalValue = 0;
    windowProc(glWindow, c.event);
    EXPECT_EQ(called("postQuit"), c.quits);
    EXPECT_EQ(fakeDisplay.swapIntervalValue, c.toggles ? 1 : 0);
    EXPECT_EQ(fakeDisplay.setSwapIntervalCalls, c.toggles ? 1 : 0);
}

// Works on a copy. Anything that is not a key press becomes a button release, so it is meant for
// key and button presses only.
DisplayEvent released(DisplayEvent event) {
    event.kind = event.kind == DisplayEventKind::KeyDown ? DisplayEventKind::KeyUp : DisplayEventKind::ButtonUp;
    return event;
}

// After the key, fakeKey takes alt, shift and repeat, in that order. Alt takes the effect away
// from V and Escape, while shift and repeat leave V working; releases do nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, InputTest,
    ::testing::Values(InputCase{"Escape", fakeKey(DisplayKey::Escape), true, false},
                      InputCase{"RightButton", fakeButton(DisplayButton::Right), true, false},
                      InputCase{"WindowManagerClose", fakeEvent(DisplayEventKind::WindowClose), true, false},
                      InputCase{"V", fakeKey(DisplayKey::V), false, true},
                      InputCase{"ShiftV", fakeKey(DisplayKey::V, false, true), false, true},
                      InputCase{"VRepeated", fakeKey(DisplayKey::V, false, false, true), false, true},
                      InputCase{"AltV", fakeKey(DisplayKey::V, true), false, false},
                      InputCase{"AltShiftV", fakeKey(DisplayKey::V, true, true), false, false},
                      InputCase{"AltEscape", fakeKey(DisplayKey::Escape, true), false, false},
                      InputCase{"OtherKey", fakeKey(DisplayKey::Other), false, false},
                      InputCase{"VReleased", released(fakeKey(DisplayKey::V)), false, false},
                      InputCase{"EscapeReleased", released(fakeKey(DisplayKey::Escape)), false, false},
                      InputCase{"LeftButton", fakeButton(DisplayButton::Left), false, false},
                      InputCase{"MiddleButton", fakeButton(DisplayButton::Middle), false, false},
                      InputCase{"RightButtonReleased", released(fakeButton(DisplayButton::Right)), false, false},
                      InputCase{"OtherEvent", fakeEvent(DisplayEventKind::Other), false, false}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST_F(ShellTest, VerticalSyncToggleSwitchesOnlyFromZero) {
    struct Row {
        int before;
        int after;
    };
    // The toggle asks only whether the interval is 0: 0 becomes 1, and every other value tried, 2
    // and -1 included, becomes 0.
    for (const Row row : {Row{0, 1}, Row{1, 0}, Row{2, 0}, Row{-1, 0}}) {
        fakeDisplay.swapIntervalValue = row.before;
        windowProc(glWindow, fakeKey(DisplayKey::V));
        EXPECT_EQ(fakeDisplay.swapIntervalValue, row.after) << "from " << row.before;
    }
}

TEST_F(ShellTest, VerticalSyncToggleDoesNothingWhereUnsupported) {
    fakeDisplay.swapIntervalSupported = false;
    fakeDisplay.swapIntervalValue = 0;
    windowProc(glWindow, fakeKey(DisplayKey::V));
    EXPECT_EQ(fakeDisplay.swapIntervalValue, 0);
    // The interval read through the window has to agree with the display that nothing was switched
    // on.
    EXPECT_EQ(glWindow.swapInterval(), 0);
}

TEST_F(ShellTest, HeldVTogglesWithEveryRepeat) {
    fakeDisplay.swapIntervalValue = 0;
    std::vector<int> intervals;
    windowProc(glWindow, fakeKey(DisplayKey::V));
    intervals.push_back(glWindow.swapInterval());
    for (int i = 0; i < 3; ++i) {
        windowProc(glWindow, fakeKey(DisplayKey::V, false, false, true));
        intervals.push_back(glWindow.swapInterval());
    }
    // The first press and three repeats flip the interval four times from 0, so a held key ends
    // where it began.
    EXPECT_EQ(intervals, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ShellTest, SwapPresentsTheFinalWindow) {
    EXPECT_EQ(glWindow.swap(), 0);  // no window yet
    // The run ends by an exception, but glWindow still holds its final window, so the next swap
    // has something to present.
    runShow(nullptr, frameThatQuits);
    EXPECT_EQ(glWindow.swap(), 1);
    EXPECT_EQ(fakeDisplay.swaps, 2);
}

// The loader runs on its own thread with the second context.
std::mutex loaderMutex;
std::condition_variable loaderDone;
void* loaderReceived;
bool loaderRan;

// Both values are written under the lock before the notification, so a waiter that sees loaderRan
// also sees the context received.
int loaderNoting(void* sharedContext) {
    std::lock_guard<std::mutex> lock(loaderMutex);
    loaderReceived = sharedContext;
    loaderRan = true;
    loaderDone.notify_all();
    return 0;
}

TEST_F(ShellTest, LoaderGetsASharedContextBeforeStartUp) {
    // Needs no lock, as the loader's thread does not exist before runShow.
    loaderRan = false;
    loaderReceived = nullptr;
    EXPECT_EQ(runShow(startUpNoting, frameThatQuits, loaderNoting), 0);
    auto shared = std::find(fakeDisplay.calls.begin(), fakeDisplay.calls.end(), "createContext w2 sharing c2 -> c3");
    auto startUp = std::find(fakeDisplay.calls.begin(), fakeDisplay.calls.end(), "startUp");
    // Stops the test when the shared context was never made; otherwise the comparison of positions
    // would work with the end of the list.
    ASSERT_NE(shared, fakeDisplay.calls.end());
    EXPECT_LT(shared, startUp);
    // The final context stays current on the show's thread.
    EXPECT_EQ(fakeDisplay.current, fakeContextHandle(1));
    // The wait checks its predicate before it sleeps, so a loader that finished long ago is not
    // missed. The lock is still held when loaderReceived is read below.
    std::unique_lock<std::mutex> lock(loaderMutex);
    // Only a guard against a hang; the thread starts at once.
    ASSERT_TRUE(loaderDone.wait_for(lock, std::chrono::seconds(60), [] { return loaderRan; }));
    // The shared context is c3 in the call list, which is handle 2 when counted from 0.
    EXPECT_EQ(loaderReceived, static_cast<void*>(fakeContextHandle(2)));
}

}  // namespace

namespace {

std::vector<std::string> playerKeysSeen;
void recordPlayerKey(void*, DisplayKey key, bool shift) {
    // Any key beyond these three is recorded as \"other\", so one passed on by mistake would show
    // up in the comparison.
    const char* name = key == DisplayKey::Space   ? "space"
                       : key == DisplayKey::Left  ? "left"
                       : key == DisplayKey::Right ? "right"
                                                  : "other";
    playerKeysSeen.push_back(std::string(name) + (shift ? "+shift" : ""));
}

// Asks the real context, where windowProc's viewport call ends up.
std::vector<GLint> currentViewport() {
    std::vector<GLint> v(4);
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

}  // namespace

TEST_F(ShellTest, WindowedSetupMakesAWindowOfItsSizeOnTheChosenDisplayWithTheCursorShown) {
    fakeDisplay.displays = 2;
    // A window of 800 x 600 on display 1, with vertical sync off; the last 0 asks for the usual 8
    // samples.
    glWindow.setup = WindowSetup{true, 800, 600, 1, true, nullptr, 0};
    seen = SeenAtStartUp{};
    EXPECT_EQ(runShow(startUpLooking, frameCounting), 0);
    const std::vector<std::string> windows = windowCreations();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_NE(windows[0].find("probe 1x1"), std::string::npos);
    // The probe goes to the chosen display too, so what it reports belongs to the display the show
    // will use.
    EXPECT_NE(windows[0].find("display 1"), std::string::npos);
    EXPECT_EQ(windows[1],
              "createWindow windowed 800x600 colour 24 alpha 8 depth 24 stencil 8 double accelerated "
              "samples 1/8 display 1 -> w2");
    EXPECT_TRUE(called("currentMode 1"));
    EXPECT_FALSE(called("hideCursor"));
    EXPECT_FALSE(glWindow.fullScreen);
    // The window's own size decides the band, not the display's.
    EXPECT_EQ(std::vector<GLint>(seen.viewport, seen.viewport + 4), (std::vector<GLint>{0, 75, 800, 450}));
    EXPECT_EQ(fakeDisplay.swapIntervalValue, 0) << "--no-vsync";
    EXPECT_GE(fakeDisplay.setSwapIntervalCalls, 1);
}

TEST_F(ShellTest, AResizedWindowKeepsTheBand) {
    struct ResizeCase {
        int32_t width, height;
        std::vector<GLint> viewport;
    };
    // The band always takes the full width. At 2560 x 1080 it is 1440 high, so it starts at (1080
    // - 1440) / 2 = -180 and is cut at top and bottom. The last case depends on the one before it,
    // so the order matters.
    const ResizeCase cases[] = {
        {1280, 720, {0, 0, 1280, 720}},
        {1024, 768, {0, 96, 1024, 576}},
        {2560, 1080, {0, -180, 2560, 1440}},
        {0, 0, {0, -180, 2560, 1440}},  // a window shrunk to nothing keeps what it had
    };
    for (const ResizeCase& c : cases) {
        // The event carries the new size itself; the display's mode is not changed here.
        DisplayEvent resized = fakeEvent(DisplayEventKind::WindowResized);
        resized.width = c.width;
        resized.height = c.height;
        windowProc(glWindow, resized);
        EXPECT_EQ(currentViewport(), c.viewport) << c.width << "x" << c.height;
    }
}

TEST_F(ShellTest, PlayerKeysActOnlyWhenThePlayerTakesThem) {
    // The same six keys are sent twice, first with no player routine set and then with one, so the
    // difference comes from the setup alone.
    const DisplayEvent keys[] = {fakeKey(DisplayKey::Space),
                                 fakeKey(DisplayKey::Left, false, true),
                                 fakeKey(DisplayKey::Right, false, false, true),
                                 fakeKey(DisplayKey::Space, false, false, true),
                                 fakeKey(DisplayKey::Space, true),
                                 fakeKey(DisplayKey::F)};
    // The plain show: none of them does anything.
    playerKeysSeen.clear();
    for (const DisplayEvent& key : keys) windowProc(glWindow, key);
    EXPECT_TRUE(playerKeysSeen.empty());
    EXPECT_FALSE(called("windowed w1"));

    // A full-screen window is put together by hand instead of through a run: handle 0 is w1, and
    // the fake display gets a matching record for it.
    glWindow.setup.playerKey = recordPlayerKey;
    glWindow.window = fakeWindowHandle(0);
    glWindow.fullScreen = true;
    fakeDisplay.windows.push_back(DisplayWindowDesc{DisplayWindowKind::FullScreen, 1280, 720, {}, 0});
    for (const DisplayEvent& key : keys) windowProc(glWindow, key);
    // Arrows repeat while held; Space does not; Alt makes a system key.
    EXPECT_EQ(playerKeysSeen, (std::vector<std::string>{"space", "left+shift", "right"}));
    // F is not passed to the player: the shell acts on it, leaving full screen and showing the
    // cursor. The second F below undoes both.
    EXPECT_TRUE(called("windowed w1"));
    EXPECT_FALSE(glWindow.fullScreen);
    EXPECT_TRUE(fakeDisplay.cursorShown);
    windowProc(glWindow, fakeKey(DisplayKey::F));
    EXPECT_TRUE(called("fullScreen w1"));
    EXPECT_TRUE(glWindow.fullScreen);
    EXPECT_FALSE(fakeDisplay.cursorShown);
}

TEST_F(ShellTest, AMissingDisplayIsSaidAndNothingIsOpened) {
    // The display number is checked before anything is created, so not even the probe window
    // appears in the call list.
    glWindow.setup.display = 3;
    EXPECT_EQ(runShow(startUpNoting, frameThatQuits), -1);
    EXPECT_STREQ(glWindow.failure, "there is no display 3");
    EXPECT_TRUE(windowCreations().empty());
    EXPECT_FALSE(called("startUp"));
}
