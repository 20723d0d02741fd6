#include "bench/support/pictures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "assets/embedded.h"
#include "assets/imaging.h"
#include "assets/textures.h"
#include "shell/gl_window.h"

DecodedPicture decodeEmbeddedPicture(const EmbeddedImage& image, bool withPixels) {
    DecodedPicture out;
    ImagingFactory* factory = nullptr;
    ImagingStream* stream = nullptr;
    ImagingDecoder* decoder = nullptr;
    ImagingFrame* frame = nullptr;
    ImagingConverter* converter = nullptr;
    if (imagingCreateFactory(&factory) == imagingOk && imagingCreateStream(factory, &stream) == imagingOk &&
        imagingInitializeStreamFromMemory(stream, image.blob.data, embeddedLength(image.blob)) == imagingOk &&
        imagingCreateDecoderFromStream(factory, stream, &decoder) == imagingOk &&
        imagingGetFrame(decoder, 0, &frame) == imagingOk &&
        imagingCreateFormatConverter(factory, &converter) == imagingOk &&
        imagingInitializeConverter(converter, frame, ImagingPixelFormat::bgra32Premultiplied) == imagingOk &&
        imagingGetSize(converter, &out.width, &out.height) == imagingOk && withPixels) {
        const size_t bytes = size_t{out.width} * out.height * 4;
        out.pixels = imagingAllocatePixels(mipmapChainBytes(out.width, out.height));
        if (out.pixels && imagingCopyPixels(converter, out.width * 4, bytes, out.pixels) != imagingOk) {
            imagingFreePixels(out.pixels);
            out.pixels = nullptr;
        }
        if (out.pixels) makeMipmapLevels(out.pixels, out.width, out.height);
    }
    imagingRelease(converter);
    imagingRelease(frame);
    imagingRelease(decoder);
    imagingRelease(stream);
    imagingRelease(factory);
    return out;
}

std::vector<DecodedPicture> decodeEmbeddedPictures() {
    std::vector<DecodedPicture> all;
    for (const EmbeddedImage& image : embeddedImages) all.push_back(decodeEmbeddedPicture(image));
    return all;
}

void uploadDecodedPictures(const std::vector<DecodedPicture>& pictures) {
    for (size_t i = 0; i < pictures.size() && i < size_t{embeddedImageCount}; ++i) {
        const DecodedPicture& p = pictures[i];
        glBindTexture(GL_TEXTURE_2D, embeddedImages[i].id);
        if (glWindow.generateMipmap) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, GLsizei(p.width), GLsizei(p.height), 0, GL_BGRA, GL_UNSIGNED_BYTE, p.pixels);
        const unsigned char* level = p.pixels;
        for (GLint n = 1, w = GLint(p.width), h = GLint(p.height); glWindow.generateMipmap && level && (w > 1 || h > 1);
             ++n) {
            level += size_t(w) * size_t(h) * 4;
            w = GLint(mipmapLevelSide(uint32_t(w)));
            h = GLint(mipmapLevelSide(uint32_t(h)));
            glTexImage2D(GL_TEXTURE_2D, n, 4, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, level);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    }
}

void freeDecodedPictures(std::vector<DecodedPicture>& pictures) {
    for (DecodedPicture& p : pictures) imagingFreePixels(p.pixels);
    pictures.clear();
}
