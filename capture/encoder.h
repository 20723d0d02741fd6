// The encoder: one video and one audio stream into a file, over FFmpeg's
// libraries (libx264 or FFV1, AAC or FLAC, MP4 or Matroska), and a still
// picture as PNG.
//
// Contract: frames come in as BGRA, bottom row first (as GL reads them back),
// of the source size; they are filtered down to the picture's size when the
// source is larger (FFmpeg's area filter) and converted to the stream's
// pixels. Audio is 16-bit stereo at captureSampleRate. Every call returns
// false with a one-line reason in `error` once anything has failed; the file
// is then incomplete.
#pragma once

#include <cstdint>
#include <string>

#include "capture/capture.h"

struct Encoder;
struct EncoderSettings {
    std::string path;  // written as given (the temporary file)
    VideoKind kind = VideoKind::H264Aac;
    int width = 0;  // the picture in the file
    int height = 0;
    int sourceWidth = 0;  // the frames handed in; 0: the picture's size
    int sourceHeight = 0;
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

// One picture at `path`, PNG (RGB, 8 bits a channel) or JPEG (`kind`), from
// BGRA bottom row first of the source size, filtered down to width x height
// when the source is larger (the same area filter). False with a one-line
// reason.
bool writeStill(const std::string& path, VideoKind kind, const uint8_t* bgraBottomUp, int sourceWidth, int sourceHeight,
                int width, int height, std::string* error);

// The H.264 level for the size and rate (10 times the level: 31 is 3.1) and
// its buffer (the level's peak rate and coded picture buffer for the High
// profile, in kbit/s and kbit); 0 when no level holds the size and rate.
struct H264Level {
    int idc = 0;
    int maxRate = 0;
    int bufferSize = 0;
};
H264Level h264LevelFor(int width, int height, int fps);
