// The browser's side of the SDL2 display (display_sdl.cpp on emscripten): the
// run loop on the page's animation frames, and the end of the show, after
// which the page lives on and may play it again.
//
// Contract: webRunLoop tells the page the loop runs (Module.onRunLoop) and
// never returns (the browser's event loop takes over).
// webExitProcess stops the loop where it is, tells the page
// (Module.onShowEnded(code) when the page has it) and unwinds to the event
// loop; it does not return. webResumeLoop, called from the page's side once
// the show has been set where it should play from, draws again.
#pragma once

#include "platform/display.h"

[[noreturn]] void webRunLoop(LoopPass (*pass)(void* user), void* user);
[[noreturn]] void webExitProcess(int code);
void webResumeLoop();
