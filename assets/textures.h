// The texture loader: the 40 embedded images become GL textures 1 to 40.
//
// Contract: images decode from their embedded bytes; once one fails to, it
// and every later image go through the temporary file
// "temp_WinXPcompatibility.png" in the working directory, announced by the
// console line "written %d bytes.\n". A failing image gets no texture and the
// loop goes on; the caller learns of nothing. Needs the GL context current.
#pragma once

#include <cstdint>

extern bool textureFileFallback;

void loadEmbeddedTextures();
void loadTextureFromMemory(uint32_t id, const unsigned char* bytes, uint32_t size, int flip);
void loadTextureFromFile(uint32_t id, const char* path, int flip);
