/*
 * Turns what GL has drawn into RGB bytes, stores and loads such images as PNG files, and judges
 * whether two of them are close enough. Pixels are packed three bytes each without row padding,
 * top row first, and the reading, the file code and the comparison all rely on that layout. A
 * comparison that fails leaves pictures on disk through the same PNG writer, named after the
 * caller's stem. The read-back needs a current GL context; the rest works on plain memory.
 */
#include "tests/support/offscreen_gl.h"

#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

std::vector<uint8_t> offscreenGlReadRgb(int width, int height) {
    std::vector<uint8_t> bottomUp(size_t(width) * height * 3);
    glFinish();
    // GL pads rows to four bytes by default. At width 5 a row of 15 bytes would take 16, which
    // would skew the picture and run past the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t stride = size_t(width) * 3;
    // GL hands over the bottom row first. With height 3, output row 0 is taken from row 2 and
    // output row 2 from row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[size_t(height - 1 - y) * stride], stride, &topDown[size_t(y) * stride]);
    return topDown;
}

bool writePngRgb(const std::string& path, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are tightly packed, so the pixel vector must
    // hold width * height * 3 bytes.
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

bool readPngRgb(const std::string& path, RgbImage* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // The format is set between the two reading steps: libpng then converts whatever the file
    // holds to 8-bit RGB, and PNG_IMAGE_SIZE below computes the buffer from it.
    png.format = PNG_FORMAT_RGB;
    image->width = int(png.width);
    image->height = int(png.height);
    image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

std::string compareImages(const RgbImage& actual, const RgbImage& expected, int tolerance, double maxDifferentFraction,
                          const std::string& stem) {
    char text[256];
    // The pixel loop indexes both images by the actual one's size, so images of different size
    // must leave here. The picture that was drawn is kept for a look.
    if (actual.width != expected.width || actual.height != expected.height) {
        std::snprintf(text, sizeof text, "size %dx%d, expected %dx%d", actual.width, actual.height, expected.width,
                      expected.height);
        writePngRgb(stem + ".actual.png", actual);
        return text;
    }
    RgbImage diff{actual.width, actual.height, std::vector<uint8_t>(actual.pixels.size(), 0)};
    size_t different = 0;
    int worst = 0;
    const size_t pixels = size_t(actual.width) * actual.height;
    for (size_t i = 0; i < pixels; ++i) {
        int largest = 0;
        for (int c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(int(actual.pixels[i * 3 + c]) - int(expected.pixels[i * 3 + c])));
        worst = std::max(worst, largest);
        if (largest > tolerance) {
            ++different;
            // The diff starts black, so setting the first channel alone gives full red.
            diff.pixels[i * 3] = 255;
        } else {
            // Faint copy of the picture, so the differences can be placed.
            for (int c = 0; c < 3; ++c) diff.pixels[i * 3 + c] = uint8_t(actual.pixels[i * 3 + c] / 4);
        }
    }
    // The limit is inclusive: with 1000 pixels and a fraction of 0.01, 10 differing pixels still
    // match and 11 do not. Two images without pixels match, as 0 <= 0.
    if (double(different) <= maxDifferentFraction * double(pixels)) return "";
    writePngRgb(stem + ".actual.png", actual);
    writePngRgb(stem + ".expected.png", expected);
    writePngRgb(stem + ".diff.png", diff);
    std::snprintf(text, sizeof text, "%zu of %zu pixels differ by more than %d (worst %d); see %s.*.png", different,
                  pixels, tolerance, worst, stem.c_str());
    return text;
}
