// Offscreen GL for tests: the program's offscreen context (platform/), read
// back as RGB images, PNG files and image comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/offscreen_gl.h"

// The colour buffer as RGB, top row first (GL's rows are flipped).
std::vector<uint8_t> offscreenGlReadRgb(int width, int height);

// An RGB image, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

bool writePngRgb(const std::string& path, const RgbImage& image);
bool readPngRgb(const std::string& path, RgbImage* image);

// Compares two images channel by channel. A pixel differs when any channel is
// off by more than `tolerance`; the images match when at most
// `maxDifferentFraction` of the pixels differ. On a mismatch writes
// `<stem>.actual.png`, `<stem>.expected.png` and `<stem>.diff.png` and returns
// a description; returns "" on a match.
std::string compareImages(const RgbImage& actual, const RgbImage& expected, int tolerance, double maxDifferentFraction,
                          const std::string& stem);
