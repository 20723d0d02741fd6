// Capturing the show to a video file (`demo --record=FILE`): every frame
// drawn offscreen at a fixed rate, the sound mixed offline by our audio
// library, both encoded and written by FFmpeg's libraries.
//
// Contract: runCapture refuses, before any work, settings it cannot honour
// (an unknown extension, --lossless outside .mkv, a bad size, rate or
// quality, an existing FILE without --force, a missing folder, no audio
// library) with one line on stderr and exit code 2. It then draws frame i at
// i/fps seconds from row 0 up to and including the first frame whose scene is
// 777 or more, applies that frame's audio actions at the frame's first sample
// and mixes the frame's span of samples, and writes everything to a temporary
// file beside FILE that is renamed to FILE only when complete. An interrupt
// (SIGINT, SIGTERM), a write error (a full disk) or an encoder error removes
// the temporary file, says what happened on stderr and returns 1 (130 for an
// interrupt). On success it prints a summary line (and, on a terminal, a
// progress line while it runs) and returns 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/rates.h"

// What a capture is asked for (`demo --record=FILE` and its options).
struct CaptureSettings {
    std::string path;  // the video file; empty: no capture
    int width = 1920;  // picture size
    int height = 1080;
    int fps = 60;
    int quality = 18;       // H.264 constant rate factor, 0 (best) to recordMaxQuality
    bool lossless = false;  // FFV1 and FLAC in Matroska
    bool force = false;     // replace an existing file
};

// The bounds of a capture's settings: the option parser and the capture
// itself hold to the same ones.
constexpr int recordMaxFps = 240;
constexpr int recordMaxQuality = 51;  // the largest H.264 constant rate factor
constexpr int recordMinSide = 16;
constexpr int recordMaxWidth = 7680;
constexpr int recordMaxHeight = 4320;

// Exit codes of a capture.
constexpr int captureRefused = 2;
constexpr int captureFailed = 1;
constexpr int captureInterrupted = 130;

// The sample rate of the mix: the live show's.
constexpr int captureSampleRate = int(outputSampleRate);

// What a capture writes, decided from the settings.
enum class VideoKind { H264Aac, H264Flac, Ffv1Flac };

// Checks the settings (not the file system); "" when they can be honoured,
// else a one-line reason. `kind` receives the streams to write.
std::string checkCaptureSettings(const CaptureSettings& settings, VideoKind* kind = nullptr);

// Bounds for tests and benchmarks: at most `maxFrames` frames (0: to the
// show's end), and no progress or summary line when `quiet`; the fill
// savings off only to compare against and to measure.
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

// The encoder: one video and one audio stream into a file. Frames are BGRA,
// bottom row first (as GL reads them back); audio is 16-bit stereo at
// captureSampleRate. Every call returns false with a one-line reason in
// `error` once anything has failed; the file is then incomplete.
struct Encoder;
struct EncoderSettings {
    std::string path;  // written as given (the temporary file)
    VideoKind kind = VideoKind::H264Aac;
    int width = 0;
    int height = 0;
    int fps = 60;
    int quality = 18;  // H.264 CRF
};
Encoder* openEncoder(const EncoderSettings& settings, std::string* error);
bool encodeVideo(Encoder* encoder, const uint8_t* bgraBottomUp, std::string* error);
bool encodeAudio(Encoder* encoder, const int16_t* stereo, int frames, std::string* error);
// Drains the codecs and writes the file's end; closes the file.
bool finishEncoder(Encoder* encoder, std::string* error);
// Frees everything (closes the file when finishEncoder was not called).
void closeEncoder(Encoder* encoder);

// The show drawn offscreen for a capture: a GL context of the size, the
// default GL state, the start-up sequence with the audio library's output
// pulled, drawn with or without the fill savings. Null with a reason when any
// of it cannot be had.
struct CaptureShow;
CaptureShow* openCaptureShow(int width, int height, int fps, bool fillSavings, const AudioSettings& audio,
                             std::string* error);
void closeCaptureShow(CaptureShow* show);
// Frames from row 0 to the show's end at this rate (0 when the timeline
// never reaches its end within four hours).
int64_t captureFrameCount(const CaptureShow* show);
// Draws frame i (frames are drawn in order), mixes its span of the sound
// into `audio` (resized), and starts the read-back of its pixels into slot
// i % captureReadbackSlots. Returns the frame's scene.
constexpr int captureReadbackSlots = 3;
float drawCaptureFrame(CaptureShow* show, int64_t frame, std::vector<int16_t>* audio);
// The pixels of frame i once read back (BGRA, bottom row first); valid
// until releaseCapturePixels.
const uint8_t* captureFramePixels(CaptureShow* show, int64_t frame);
void releaseCapturePixels(CaptureShow* show);
