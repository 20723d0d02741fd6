// The page's canvas drawn multisampled: WebGL 2 offers no multisampled
// canvas that a program can copy from, so the frame is drawn into a
// multisampled framebuffer of the canvas's size and resolved into the canvas
// when it is presented.
//
// The count is the program's `--samples` (the page's `samples=N`), lowered
// to the most WebGL offers for the canvas's pixels; 0 draws plain. Without
// one given the choice is automatic: the first frames are drawn plain to
// learn the display's pace, then multisampled; the frames stay multisampled
// only while they keep that pace (within a quarter), and go plain for good
// once they do not (also later, where a busy part of the show falls behind).
// The page hears each choice (Module.onSampling(samples, automatic)).
//
// Contract: webCanvasSampling is called once before the display comes up;
// webCanvasBegin once the canvas's context is current, webCanvasResize when
// the canvas's drawable changes size, webCanvasPresent as each frame is
// presented. Whatever WebGL refuses (no framebuffer of that size, a resolve
// it cannot do) leaves the canvas drawn plain; nothing fails.
#pragma once

#include <cstdint>

// `samples`: the count asked for (0 plain); `automatic`: none was asked for,
// and `samples` is the count tried.
void webCanvasSampling(int32_t samples, bool automatic);
void webCanvasBegin(int32_t width, int32_t height);
void webCanvasResize(int32_t width, int32_t height);
void webCanvasPresent();
