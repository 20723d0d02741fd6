// Images made inside the tests, an independent reference decoder (libpng) and
// a one-call walk through the imaging chain.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/imaging.h"

using Bytes = std::vector<unsigned char>;

Bytes readWholeFile(const std::string& path);

// An RGBA (straight alpha) PNG, top row first.
Bytes encodePngRgba(int width, int height, const std::vector<uint8_t>& rgba);
// An indexed PNG; entries with alpha below 255 give a transparency table.
Bytes encodePngPalette(int width, int height, const std::vector<std::array<uint8_t, 4>>& palette,
                       const std::vector<uint8_t>& indices);
// The PNG with another chunk inserted right after the header chunk.
Bytes insertPngChunkAfterHeader(const Bytes& png, const char type[4], const Bytes& data);
// The PNG with its header claiming another size (checksum kept valid).
Bytes withPngHeaderSize(const Bytes& png, uint32_t width, uint32_t height);

struct GifPicture {
    int width = 0;
    int height = 0;
    std::vector<std::array<uint8_t, 3>> colours;  // a power of two, at least 2
    std::vector<uint8_t> indices;                 // top row first
    int transparentIndex = -1;                    // -1: no graphics control block
    bool interlaced = false;
    // When smaller than colours.size(), the colour map is cut to this many
    // entries after encoding, so larger indices point outside it.
    int keptColours = 0;
};
Bytes encodeGif(const GifPicture& picture);

// libpng's reading of a PNG file, expanded to 8-bit RGBA without gamma
// handling, then premultiplied and reordered to BGRA by plain arithmetic.
struct ReferenceImage {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes bgra;
};
ReferenceImage referenceDecodePng(const Bytes& png);
Bytes premultipliedBgraFromRgba(const std::vector<uint8_t>& rgba);

// The whole memory chain with flip, as the loader walks it.
struct ChainResult {
    ImagingStatus status = imagingOk;
    // The step that failed, when status is not ok.
    ImagingStep failedStep = ImagingStep::createFactory;
    uint32_t width = 0;
    uint32_t height = 0;
    Bytes pixels;
};
ChainResult decodeThroughChain(const unsigned char* bytes, uint32_t size, bool flip);
ChainResult decodeFileThroughChain(const std::string& path, bool flip);
