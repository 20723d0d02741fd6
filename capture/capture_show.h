// The show drawn offscreen for a capture: a GL context, a multisampled
// framebuffer resolved each frame when samples are asked for (else the
// context's own pbuffer), the default GL state, the start-up sequence with
// the audio library's output pulled, drawn with or without the fill savings,
// and pixel buffers that read each frame back while the next ones draw.
//
// Contract: openCaptureShow gives null and a one-line reason when any of it
// cannot be had: no audio library, no offscreen GL, a drawing size (the
// picture times the supersampling) above what the GL draws, framebuffers or
// pixel buffers missing. A sample count above what the GL offers is lowered
// to the most it offers (`samples` then tells, beside what was asked for).
// One capture show per process at a time (one offscreen context).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "capture/capture.h"

struct CaptureShowSetup {
    int width = 0;  // the picture
    int height = 0;
    int fps = 60;
    int samples = captureDefaultSamples;
    int supersample = 1;
    bool fillSavings = true;
    AudioSettings audio;
    std::string contentFolder;  // the pictures, font, music and stream from here; empty: the built-in ones
};

struct CaptureShow;
CaptureShow* openCaptureShow(const CaptureShowSetup& setup, std::string* error);
void closeCaptureShow(CaptureShow* show);

// What the show draws with: the drawing's size (the picture's times the
// supersampling), the samples a pixel (0: plain) and the most the GL offers.
struct CaptureDrawing {
    int width = 0;
    int height = 0;
    int samples = 0;
    int offeredSamples = 0;
};
CaptureDrawing captureDrawing(const CaptureShow* show);

// Frames from row 0 to the show's end at this rate (0 when the timeline
// never reaches its end within four hours).
int64_t captureFrameCount(const CaptureShow* show);
// Frame i's audio actions and its span of the sound, without drawing it:
// the frames before a stretch, so that the stretch's sound is the show's.
void mixCaptureFrame(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio);
// Draws frame i (frames are drawn in order), mixes its span of the sound
// into `audio` (resized), and starts the read-back of its pixels into slot
// i % captureReadbackSlots. Returns the frame's scene.
constexpr int captureReadbackSlots = 3;
float drawCaptureFrame(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio);
// The pixels of frame i once read back (BGRA, bottom row first, the
// drawing's size); valid until releaseCapturePixels.
const uint8_t* captureFramePixels(CaptureShow* show, int64_t frame);
void releaseCapturePixels(CaptureShow* show);
