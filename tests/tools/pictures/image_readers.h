// Readers the picture tests use to check the generator's files without the
// encoders that wrote them: PNG through libspng (the generator writes with
// libpng) and GIF through a small decoder of our own (the generator writes
// with giflib).
//
// Contract: each reader returns a record whose `error` is empty on success
// and names the first problem otherwise; it never reads outside the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngInfo {
    std::string error;
    uint32_t width = 0, height = 0;
    int colourType = -1, bitDepth = 0, interlace = -1;
    bool hasTransparencyTable = false;
    int paletteEntries = 0;
    std::vector<uint8_t> rgba;  // straight alpha, transparency table applied
};

PngInfo readPng(const std::vector<uint8_t>& bytes);

struct GifInfo {
    std::string error;
    std::string version;  // "87a" or "89a"
    int screenWidth = 0, screenHeight = 0;
    int globalColours = 0;  // entries in the global colour table, 0 if none
    bool hasControlBlock = false;
    bool hasTransparency = false;
    int transparentIndex = -1;
    int frames = 0;
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    bool localColourTable = false;
    std::vector<uint8_t> indexes;  // frame 0
    std::vector<uint8_t> rgba;     // frame 0 through the global table, transparent index clear
};

GifInfo readGif(const std::vector<uint8_t>& bytes);

std::vector<uint8_t> readFileBytes(const std::string& path);
