#include "platform/display_web.h"

#include <emscripten.h>

#include <cstdio>

namespace {

struct WebLoop {
    LoopPass (*pass)(void*) = nullptr;
    void* user = nullptr;
};
WebLoop loop;

void animationFrame(void* data) {
    auto* state = static_cast<WebLoop*>(data);
    // Every waiting event, then one frame: a frame per animation frame.
    for (;;) {
        const LoopPass done = state->pass(state->user);
        if (done == LoopPass::Quit) webExitProcess(0);
        if (done == LoopPass::Frame) return;
    }
}

}  // namespace

void webRunLoop(LoopPass (*pass)(void* user), void* user) {
    loop = WebLoop{pass, user};
    EM_ASM({
        if (Module.onRunLoop) Module.onRunLoop();
    });
    // The browser's own pacing (requestAnimationFrame); the call unwinds to
    // the event loop and never returns, which keeps the caller's locals alive.
    emscripten_set_main_loop_arg(animationFrame, &loop, 0, 1);
    __builtin_unreachable();
}

void webExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    emscripten_pause_main_loop();
    EM_ASM(
        {
            if (Module.onShowEnded) Module.onShowEnded($0);
        },
        code);
    emscripten_exit_with_live_runtime();
    __builtin_unreachable();
}

void webResumeLoop() { emscripten_resume_main_loop(); }
