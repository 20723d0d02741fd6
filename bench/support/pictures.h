// For the benchmarks: the embedded pictures decoded ahead, as the texture
// loader's memory route decodes them (each with its mipmap levels made
// beside it), and their GL upload as the loader makes it (textures 1 to 40,
// the loader's parameters, the levels when a mipmap routine is given, level
// 0 alone otherwise), so that the upload can be timed apart from
// decoding.
//
// Contract: a picture that does not decode has null pixels (and, without its
// size, zero width and height); uploading skips nothing, so it uploads an
// empty texture. The upload needs a current GL context.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/textures.h"

struct EmbeddedImage;

// The pictures are the texture loader's DecodedPicture records (their
// coverage left empty).
// With `withPixels` false only the size is read.
DecodedPicture decodeEmbeddedPicture(const EmbeddedImage& image, bool withPixels = true);
std::vector<DecodedPicture> decodeEmbeddedPictures();
void uploadDecodedPictures(const std::vector<DecodedPicture>& pictures, GenerateMipmapProc generateMipmap);
void freeDecodedPictures(std::vector<DecodedPicture>& pictures);
