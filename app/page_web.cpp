#include <emscripten.h>

#include "app/options.h"
#include "app/page.h"
#include "editlink/show_link.h"
#include "platform/display_web.h"
#include "production/production.h"

namespace {

Show* pageShow = nullptr;

// An editor link waiting for the person's answer.
struct AskedEditor {
    ShowLink* showLink = nullptr;
    std::string host;
    int port = 0;
    std::string exportDir;
};
AskedEditor askedEditor;
// Whether the page holds the show because the tab is hidden (and the
// person had it playing).
bool heldWhileHidden = false;

}  // namespace

void attachPage(Show& show) { pageShow = &show; }

void reportFrame(const Show& show) {
    const ShowClock& clock = show.production.clock;
    const double row = clock.row(clock.user);
    const bool paused = clock.paused(clock.user);
    EM_ASM(
        {
            if (Module.onFrame) Module.onFrame($0, $1);
        },
        row, paused ? 1 : 0);
}

void endShowFromPage() {
    // The frame that ended the show was presented: the page hears of it
    // before it hears of the end.
    if (pageShow != nullptr) reportFrame(*pageShow);
    webExitProcess(0);
}

void startShowLinkFromPage(ShowLink& showLink, Show& show, const std::string& host, int port,
                           const std::string& exportDir) {
    if (loopbackHost(host)) {
        startShowLink(showLink, show.production, host, port, exportDir);
        return;
    }
    askedEditor = {&showLink, host, port, exportDir};
    // Nothing plays, and nothing is sent anywhere, until the answer.
    show.production.setup.startPaused = true;
    EM_ASM(
        {
            if (Module.onEditorQuestion) Module.onEditorQuestion(UTF8ToString($0), $1);
        },
        host.c_str(), port);
}

extern "C" {

// The person chose to connect to the editor the page asked about.
EMSCRIPTEN_KEEPALIVE void demo_connect_editor() {
    if (askedEditor.showLink == nullptr || pageShow == nullptr) return;
    ShowLink& showLink = *askedEditor.showLink;
    askedEditor.showLink = nullptr;
    startShowLink(showLink, pageShow->production, askedEditor.host, askedEditor.port, askedEditor.exportDir);
}

// ... or not: the show plays on its own tracks.
EMSCRIPTEN_KEEPALIVE void demo_decline_editor() { askedEditor = {}; }

// From the start, playing, as a fresh start shows it: every frame is drawn
// from its row alone, and a seek sets the sound as continuous play would.
EMSCRIPTEN_KEEPALIVE void demo_play_again() {
    if (pageShow == nullptr) return;
    ShowClock& clock = pageShow->production.clock;
    heldWhileHidden = false;
    clock.seek(clock.user, 0.0);
    clock.setPaused(clock.user, false);
    webResumeLoop();
}

// The page's click lets a show that stood on its first frame play.
EMSCRIPTEN_KEEPALIVE void demo_set_paused(int paused) {
    if (pageShow == nullptr) return;
    ShowClock& clock = pageShow->production.clock;
    clock.setPaused(clock.user, paused != 0);
}

// The page fetched the closing's stream into the program's files.
EMSCRIPTEN_KEEPALIVE int demo_stream_arrived() { return pageShow != nullptr && streamArrived(*pageShow) ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE void demo_page_hidden(int hidden) {
    if (pageShow == nullptr) return;
    ShowClock& clock = pageShow->production.clock;
    if (hidden != 0) {
        if (clock.paused(clock.user)) return;
        clock.setPaused(clock.user, true);
        heldWhileHidden = true;
    } else if (heldWhileHidden) {
        heldWhileHidden = false;
        clock.setPaused(clock.user, false);
    }
}
}
