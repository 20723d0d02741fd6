// Capturing the show to a video file (`demo --record=FILE`): every frame
// drawn offscreen at a fixed rate (multisampled, and drawn larger and
// filtered down when asked), the sound mixed offline by our audio library,
// both encoded and written by FFmpeg's libraries.
//
// Contract: runCapture refuses, before any work, settings it cannot honour
// (an unknown extension, --lossless outside .mkv, a bad size, rate, quality,
// sample count or stretch, a drawing size the GL cannot draw, an existing
// FILE without --force, a missing folder, no audio library) with one line on
// stderr and exit code 2. It then draws frame i at i/fps seconds, from the
// first frame at or after the start row up to the until row or up to and
// including the first frame whose scene is 777 or more, applies each frame's
// audio actions at the frame's first sample and mixes the frame's span of
// samples (frames before the start are mixed, not drawn, so that a stretch
// holds the very samples of the whole show), and writes everything to a
// temporary file beside FILE that is renamed to FILE only when complete. An
// interrupt (SIGINT, SIGTERM), a write error (a full disk) or an encoder
// error removes the temporary file, says what happened on stderr and returns
// 1 (130 for an interrupt). It prints what it records (size, rate, sample
// count, stretch) first, a progress line while it runs on a terminal and a
// summary line at the end, and returns 0.
#pragma once

#include <cstdint>
#include <string>

#include "audio/audio.h"
#include "audio/rates.h"

// The sample count the capture asks for when none is given: the show's own.
constexpr int captureDefaultSamples = -1;
constexpr int showSamples = 8;
constexpr int recordMaxSamples = 16;
constexpr int recordMaxSupersample = 4;

// What a capture is asked for (`demo --record=FILE` and its options).
struct CaptureSettings {
    std::string path;  // the video file; empty: no capture
    int width = 1920;  // picture size
    int height = 1080;
    int fps = 60;
    int quality = 18;       // H.264 constant rate factor, 0 (best) to recordMaxQuality
    bool lossless = false;  // FFV1 and FLAC in Matroska
    bool force = false;     // replace an existing file
    // Samples a pixel: captureDefaultSamples for the show's 8 or the most
    // the GL offers below that; 0 draws plain.
    int samples = captureDefaultSamples;
    int supersample = 1;     // each frame drawn this many times wider and higher, then filtered down
    double startRow = 0.0;   // the stretch: frames from this row...
    double untilRow = -1.0;  // ...up to this one (negative: to the show's end)
    std::string contentDir;  // --content=DIR: the pictures, font, music and stream from there
};

// The bounds of a capture's settings: the option parser and the capture
// itself hold to the same ones.
constexpr int recordMaxFps = 240;
constexpr int recordMaxQuality = 51;  // the largest H.264 constant rate factor
constexpr int recordMinSide = 16;
constexpr int recordMaxWidth = 7680;
constexpr int recordMaxHeight = 4320;
// The largest H.264 picture: what video sites take (--lossless goes further).
constexpr int recordMaxH264Width = 3840;
constexpr int recordMaxH264Height = 2160;

// Exit codes of a capture.
constexpr int captureRefused = 2;
constexpr int captureFailed = 1;
constexpr int captureInterrupted = 130;

// The sample rate of the mix: the live show's.
constexpr int captureSampleRate = int(outputSampleRate);

// What a capture writes, decided from the settings.
// A .png or .jpg file holds one picture: the frame at the start row, no sound.
enum class VideoKind { H264Aac, H264Flac, Ffv1Flac, PngStill, JpegStill };

// Checks the settings (not the file system nor the GL); "" when they can be
// honoured, else a one-line reason. `kind` receives the streams to write.
std::string checkCaptureSettings(const CaptureSettings& settings, VideoKind* kind = nullptr);

// Bounds for tests and benchmarks: at most `maxFrames` frames (0: to the
// stretch's end), and no lines at all when `quiet`; the fill savings off only
// to compare against and to measure.
struct CaptureLimits {
    int64_t maxFrames = 0;
    bool quiet = false;
    bool fillSavings = true;
    // Where the audio library is loaded from.
    AudioSettings audio;
};

int runCapture(const CaptureSettings& settings);
int runCapture(const CaptureSettings& settings, const CaptureLimits& limits);

// The module's entry point (capture_module.cpp): runCapture for the program.
constexpr char captureModuleEntry[] = "demoRunCapture";
using CaptureModuleEntry = int (*)(const CaptureSettings* settings);

// The clock of a capture: the row of frame i, and the first sample of frame
// i's span of the mix.
double captureRow(int64_t frame, int fps);
int64_t captureSample(int64_t frame, int fps);
// The first frame at or after `row`.
int64_t captureFrameAtRow(double row, int fps);
