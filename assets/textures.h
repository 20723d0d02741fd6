// The texture loader: the 40 embedded images become GL textures 1 to 40.
//
// Contract: images decode from their embedded bytes; once one fails to, it
// and every later image go through the temporary file
// "temp_WinXPcompatibility.png" in the working directory, announced by the
// console line "written %d bytes.\n". A failing image gets no texture and the
// loop goes on; the caller learns of nothing. Memory-route textures clamp to
// the border, file-route textures repeat. The temporary file is never
// followed through a symbolic link and only ever a regular file; when it
// cannot be opened that way the image gets no texture. Needs the GL context
// current on the calling thread; decoding may run on worker threads, but
// every GL call, the console line and the file are made on the calling
// thread, in id order.
#pragma once

#include <cstdint>

#include "assets/imaging.h"

extern bool textureFileFallback;

void loadEmbeddedTextures();
void loadTextureFromMemory(uint32_t id, const unsigned char* bytes, uint32_t size, int flip);
void loadTextureFromFile(uint32_t id, const char* path, int flip);

constexpr char textureTemporaryFileName[] = "temp_WinXPcompatibility.png";

// One encoded image and the texture name it goes to.
struct TextureSource {
    uint32_t id;
    const unsigned char* bytes;
    uint32_t size;
};

// Loads `count` images in the order given, with the same results as calling
// loadTextureFromMemory (id, bytes, size, 0) for each in turn. Up to
// `decodeWorkers` threads decode ahead while this thread uploads; 0 decodes
// everything on this thread.
void loadTextureSet(const TextureSource* images, int count, int decodeWorkers);
constexpr int textureDecodeWorkers = 2;

// The imaging layer's image tag (for its test hook) is the texture id on the
// memory route and the id with this bit on the file route.
constexpr uint32_t textureFileRouteTag = 0x80000000u;

// Where each uploaded picture has texels with alpha above 0, found from its
// pixels before they are freed, and whether its texture repeats (the file
// route) rather than clamping to the transparent border. Null for an id the
// loader has not uploaded; whoever replaces a texture another way forgets
// what was found.
struct TextureCoverage {
    AlphaCoverage alpha;
    bool repeats = false;
};
const TextureCoverage* textureCoverage(uint32_t id);
void forgetTextureCoverage();
