// The program's entry: reads the options into the settings record, registers
// the embedded name table, hands the settings to the display shell and the
// production, and brings up the display. With no option it is the plain
// show: full screen, from the start, ending by itself.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/library_loader.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "shell/options.h"

#ifdef DEMO_EMBEDDED_CONTENT
#include "assets/embedded.h"
#endif
#ifdef DEMO_PRODUCTION
#include "assets/textures.h"
#endif
#ifdef DEMO_EDITLINK
#include "editlink/show_link.h"
#endif
#ifdef DEMO_CAPTURE
#include "capture/capture.h"
#endif

namespace {

#ifdef DEMO_PRODUCTION
// While paused the picture stands still: a frame now and then keeps the
// window answering without spinning a core.
constexpr auto pausedFrameInterval = std::chrono::milliseconds(15);

void playerFrame() {
    drawFrame();
    if (production.clock.paused(production.clock.user)) std::this_thread::sleep_for(pausedFrameInterval);
}

#ifdef DEMO_EDITLINK
// With the editor: its commands land before the frame is drawn, so an edit
// or a cursor move shows in this very frame.
void editFrame() {
    updateShowLink();
    playerFrame();
}
#endif

void onPlayerKey(DisplayKey key, bool shift) {
    switch (key) {
        case DisplayKey::Space: playerKey(PlayerKey::Pause, shift); break;
        case DisplayKey::Left: playerKey(PlayerKey::Back, shift); break;
        case DisplayKey::Right: playerKey(PlayerKey::Forward, shift); break;
        default: break;
    }
}

void applySettings(const ShowSettings& settings) {
    WindowSetup& setup = glWindow.setup;
    setup.windowed = settings.windowed;
    setup.width = settings.window.width;
    setup.height = settings.window.height;
    setup.display = settings.display < 0 ? 0 : settings.display;
    setup.noVsync = !settings.vsync;
    setup.playerKey = settings.playerKeys() ? onPlayerKey : nullptr;

    production.audioDevice = settings.mute ? 0 : -1;
    production.startRow = settings.startGiven ? settings.startRow : 0.0;
    production.startPaused = settings.paused;
    production.atEnd = settings.edit ? ShowEnd::Hold : settings.loop ? ShowEnd::Loop : ShowEnd::Exit;
    production.tracksFolder = settings.tracksDir.empty() ? nullptr : settings.tracksDir.c_str();
}

FrameRoutine frameRoutine(const ShowSettings& settings) {
#ifdef DEMO_EDITLINK
    if (settings.edit) {
        startShowLink(settings.editHost, settings.editPort, settings.exportDir);
        return editFrame;
    }
#endif
    return settings.playerKeys() ? playerFrame : drawFrame;
}
#else
// A build without the production shows the stand-in's empty frame.
void applySettings(const ShowSettings& settings) {
    glWindow.setup.windowed = settings.windowed;
    glWindow.setup.width = settings.window.width;
    glWindow.setup.height = settings.window.height;
}
FrameRoutine frameRoutine(const ShowSettings&) { return drawFrame; }
#endif

#ifdef DEMO_CAPTURE
// The capture lives in a module of its own, loaded only now: its video
// libraries stay out of every plain show's start and memory.
int runCaptureModule(const ShowSettings& settings) {
    LoadedLibrary* module = openLibrary(DEMO_CAPTURE_MODULE, programLibraryFolders());
    auto entry = module != nullptr
                     ? reinterpret_cast<CaptureModuleEntry>(findLibrarySymbol(module, captureModuleEntry))
                     : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "demo: cannot load the video capture (%s): %s\n", DEMO_CAPTURE_MODULE,
                     libraryLoadError());
        return 1;
    }
    return entry(&settings);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = parseOptions(argc, argv);
    const std::string program = programName(argc > 0 ? argv[0] : nullptr);
    switch (parsed.outcome) {
        case OptionsOutcome::Help: std::fputs(usageText(program).c_str(), stdout); return 0;
        case OptionsOutcome::Version: std::fputs(versionText(program).c_str(), stdout); return 0;
        case OptionsOutcome::UsageError:
            std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                         parsed.error.c_str(), program.c_str());
            return 2;
        case OptionsOutcome::Run: break;
    }
    const ShowSettings& settings = parsed.settings;
#ifdef DEMO_EMBEDDED_CONTENT
    registerExeresTable(exeresTable);
#endif
    applySettings(settings);
#ifdef DEMO_CAPTURE
    // A capture renders offscreen: no display is opened.
    if (!settings.recordPath.empty()) return runCaptureModule(settings);
#else
    if (!settings.recordPath.empty()) {
        std::fprintf(stderr, "demo: this build has no video capture\n");
        return 1;
    }
#endif
#ifndef DEMO_EDITLINK
    if (settings.edit) {
        std::fprintf(stderr, "demo: this build has no editor link\n");
        return 1;
    }
#endif
#ifdef DEMO_PRODUCTION
    // The pictures decode while the display comes up; start-up uploads them.
    beginEmbeddedTextureDecoding();
#endif
    glWindow.run(startUp, frameRoutine(settings), nullptr);
    // Only reached when the show could not be brought up at all.
    std::fprintf(stderr, "demo: %s\n", glWindow.failure[0] != '\0' ? glWindow.failure : "cannot bring up the display");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}
