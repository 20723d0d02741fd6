// An offscreen GL context: a desktop compatibility-profile context on Mesa's
// EGL surfaceless platform, drawing into a pbuffer (RGBA8, depth 24,
// stencil 8). Needs no display server. Its pixels equal those of a real
// window, so the frame tests and the video capture draw through it.
//
// Contract: one context per process at a time. offscreenGlCreate makes it
// current and sets the viewport to the whole pbuffer; false, with a reason in
// `why`, when EGL, a matching config, the pbuffer (too large a size, say) or
// the context cannot be had, and nothing is left behind.
#pragma once

#include <string>

bool offscreenGlCreate(int width, int height, std::string* why = nullptr);
void offscreenGlDestroy();
// A GL entry point of the context's driver by name, or null.
void* offscreenGlProc(const char* name);
