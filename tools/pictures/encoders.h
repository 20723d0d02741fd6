// File writers for the generated pictures: PNG through libpng (fixed zlib
// level, no time or text chunks, never interlaced, 8 bits per sample) and
// GIF89a through giflib (one frame covering the logical screen, a global
// colour table of the requested size, a transparent index in the graphic
// control block). Palette reduction is a deterministic median cut.
//
// Contract: every writer returns the encoded bytes, empty on an encoder
// failure; the same input always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba8Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, rows top first
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> palette;  // RGBA entries
    std::vector<uint8_t> indexes;
};

// Reduces to at most maxColours entries. With keepAlpha false every pixel is
// treated as opaque; otherwise alpha takes part in the reduction and a fully
// transparent pixel always maps to an entry of alpha 0.
IndexedImage quantize(const Rgba8Image& image, int maxColours, bool keepAlpha);

// GIF sprite: pixels with alpha below half become the transparent index 0,
// the rest share the other colourCount - 1 entries of a colourCount-entry table.
std::vector<uint8_t> encodeGif(const Rgba8Image& image, int colourCount);

enum class PngKind { Palette, PaletteAlpha, Rgb, Rgba };
std::vector<uint8_t> encodePng(const Rgba8Image& image, PngKind kind);

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
