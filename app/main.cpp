// The program's entry: reads the options into the settings record, registers
// the embedded name table, hands the settings to the display shell and the
// production, and brings up the display. With no option it is the plain
// show: full screen, from the start, ending by itself.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/options.h"
#if defined(__EMSCRIPTEN__)
#include "app/page.h"
#include "audiolib/bass_linked.h"
#include "platform/canvas_web.h"
#endif
#include "assets/embedded.h"
#include "assets/textures.h"
#include "capture/capture.h"
#include "editlink/show_link.h"
#include "platform/library_loader.h"
#include "platform/heap.h"
#include "production/content.h"
#include "production/production.h"
#include "shell/gl_window.h"

namespace {

// The program's context, owned here for as long as the process lives and
// handed to the display shell's routines: the show and its editor link.
struct Program {
    Show show{};
    ShowLink showLink;
};

Program& programOf(void* user) { return *static_cast<Program*>(user); }

void startUpRoutine(void* user) { startUp(programOf(user).show); }
void drawFrameRoutine(void* user) { drawFrame(programOf(user).show); }

void playerFrame(void* user) {
    Show& show = programOf(user).show;
    drawFrame(show);
#if defined(__EMSCRIPTEN__)
    // The page paces the frames itself (a wait would stall it), and is told
    // of each.
    reportFrame(show);
#else
    // While paused the picture stands still: a frame now and then keeps the
    // window answering without spinning a core.
    const ShowClock& clock = show.production.clock;
    if (clock.paused(clock.user)) std::this_thread::sleep_for(std::chrono::milliseconds(15));
#endif
}

// With the editor: its commands land before the frame is drawn, so an edit
// or a cursor move shows in this very frame.
void editFrame(void* user) {
    updateShowLink(programOf(user).showLink);
    playerFrame(user);
}

void onPlayerKey(void* user, DisplayKey key, bool shift) {
    Production& production = programOf(user).show.production;
    switch (key) {
        case DisplayKey::Space: playerKey(production, PlayerKey::Pause, shift); break;
        case DisplayKey::Left: playerKey(production, PlayerKey::Back, shift); break;
        case DisplayKey::Right: playerKey(production, PlayerKey::Forward, shift); break;
        default: break;
    }
}

void applySettings(const ShowSettings& settings, Show& show) {
    WindowSetup& setup = show.glWindow.setup;
    setup.windowed = settings.windowed;
    setup.width = settings.window.width;
    setup.height = settings.window.height;
    setup.display = settings.display < 0 ? 0 : settings.display;
    setup.noVsync = !settings.vsync;
    setup.playerKey = settings.playerKeys() ? onPlayerKey : nullptr;
    setup.samples = settings.samples == captureDefaultSamples ? 0 : settings.samples == 0 ? -1 : settings.samples;
#if defined(__EMSCRIPTEN__)
    // The canvas is never multisampled itself; the page draws multisampled
    // into a framebuffer of its own, by choice where no count was asked for.
    const bool automatic = settings.samples == captureDefaultSamples;
    webCanvasSampling(automatic ? showSamples : settings.samples, automatic);
    setup.samples = -1;
#endif

    ProductionSetup& play = show.production.setup;
    play.soundOutput = settings.mute ? SoundOutput::NullSink : SoundOutput::DefaultDevice;
    play.startRow = settings.startGiven ? settings.startRow : 0.0;
    play.startPaused = settings.paused;
    play.atEnd = settings.edit ? ShowEnd::Hold : settings.loop ? ShowEnd::Loop : ShowEnd::Exit;
    play.tracksFolder = settings.tracksDir.empty() ? nullptr : settings.tracksDir.c_str();
    play.contentFolder = settings.contentDir.empty() ? nullptr : settings.contentDir.c_str();
#if defined(__EMSCRIPTEN__)
    // The page fetches the stream while the opening plays.
    play.streamLater = true;
#endif
    // The show's end leaves as a quit does: through the display, which in
    // the browser hands the end to the page.
#if defined(__EMSCRIPTEN__)
    play.endShow = endShowFromPage;
#else
    play.endShow = [] { sdlDisplayBackend.exitProcess(0); };
#endif
}

FrameRoutine frameRoutine(const ShowSettings& settings, Program& program) {
    if (settings.edit) {
#if defined(__EMSCRIPTEN__)
        // The host came in a link: the page asks before it links elsewhere.
        startShowLinkFromPage(program.showLink, program.show, settings.editHost, settings.editPort,
                              settings.exportDir);
#else
        startShowLink(program.showLink, program.show.production, settings.editHost, settings.editPort,
                      settings.exportDir);
#endif
        return editFrame;
    }
    return settings.playerKeys() ? playerFrame : drawFrameRoutine;
}

// The release's portable Linux program has no capture: it says where it is.
#ifdef DEMO_PORTABLE
constexpr const char* captureElsewhere = " (--record needs the installed program, from the Debian package, or one "
                                         "built from the sources)";
#else
constexpr const char* captureElsewhere = "";
#endif

// The capture lives in a module of its own, loaded only now: its video
// libraries stay out of every plain show's start and memory.
int runCaptureModule(const CaptureSettings& settings) {
    if (DEMO_CAPTURE_MODULE[0] == '\0') {
        std::fprintf(stderr, "demo: this build has no video capture%s\n", captureElsewhere);
        return 1;
    }
    LoadedLibrary* module = openLibrary(DEMO_CAPTURE_MODULE, programLibraryFolders());
    auto entry = module != nullptr ? reinterpret_cast<CaptureModuleEntry>(findLibrarySymbol(module, captureModuleEntry))
                                   : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "demo: cannot load the video capture (%s): %s\n", DEMO_CAPTURE_MODULE, libraryLoadError());
        return 1;
    }
    return entry(&settings);
}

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
    registerExeresTable(exeresTable);
#if defined(__EMSCRIPTEN__)
    registerLinkedLibrary(audioLibraryName, bassLinkedSymbols);
#endif
    Program context;
    context.show.glWindow.backend = &sdlDisplayBackend;
    applySettings(settings, context.show);
    // A capture renders offscreen: no display is opened.
    if (!settings.record.path.empty()) return runCaptureModule(settings.record);
    // One heap for every thread, holding blocks the size of a picture with
    // its levels (at most 5.3 MiB): the pages of each picture freed after its
    // upload go to the driver's copy of the next.
    shareOneHeap(size_t{8} << 20);
    // The pictures decode and the sound device opens while the display comes
    // up; start-up uploads the pictures and starts the music.
    if (context.show.production.setup.contentFolder != nullptr) beginContent(context.show.production);
    else beginEmbeddedTextureDecoding(context.show.production.textures);
    beginAudioSetUp(context.show);
    GlWindow& window = context.show.glWindow;
#if defined(__EMSCRIPTEN__)
    attachPage(context.show);
#endif
    window.run(startUpRoutine, frameRoutine(settings, context), nullptr, &context);
    // Only reached when the show could not be brought up at all.
    std::fprintf(stderr, "demo: %s\n", window.failure[0] != '\0' ? window.failure : "cannot bring up the display");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}
