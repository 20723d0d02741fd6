/*
 * Decodes the embedded images into pixel buffers that have room for their mipmap levels, then
 * uploads them by position: the picture at index i goes to the texture id of embeddedImages[i].
 * The vector therefore has to keep the order of embeddedImages between decoding and upload, and
 * its buffers live until freeDecodedPictures releases them.
 */
#include "bench/support/pictures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "assets/embedded.h"
#include "assets/imaging.h"
#include "assets/textures.h"

namespace {
size_t withLevels(uint32_t width, uint32_t height) { return mipmapChainBytes(width, height); }
}  // namespace

DecodedPicture decodeEmbeddedPicture(const EmbeddedImage& image, bool withPixels) {
    const DecodedImage decoded =
        decodeImage({image.blob.data, embeddedLength(image.blob), nullptr}, false,
                    withPixels ? DecodeUntil::pixels : DecodeUntil::size, withLevels, textureUploadFormat);
    // Null pixels, after a failed or size-only decode, have no levels to fill.
    if (decoded.pixels) makeMipmapLevels(decoded.pixels, decoded.width, decoded.height);
    DecodedPicture picture;
    picture.pixels = decoded.pixels;
    picture.width = decoded.width;
    picture.height = decoded.height;
    return picture;
}

std::vector<DecodedPicture> decodeEmbeddedPictures() {
    std::vector<DecodedPicture> all;
    for (const EmbeddedImage& image : embeddedImages) all.push_back(decodeEmbeddedPicture(image));
    return all;
}

void uploadDecodedPictures(const std::vector<DecodedPicture>& pictures, GenerateMipmapProc generateMipmap) {
    for (size_t i = 0; i < pictures.size() && i < size_t{embeddedImageCount}; ++i) {
        const DecodedPicture& p = pictures[i];
        uploadTextureLevels(embeddedImages[i].id, p.pixels, p.width, p.height, GL_CLAMP_TO_BORDER,
                            generateMipmap != nullptr);
    }
}

void freeDecodedPictures(std::vector<DecodedPicture>& pictures) {
    for (DecodedPicture& p : pictures) imagingFreePixels(p.pixels);
    // Drops the freed pointers, so a second call finds nothing to free.
    pictures.clear();
}
