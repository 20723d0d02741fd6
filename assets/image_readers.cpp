/*
 * Turns PNG or GIF bytes held in memory into premultiplied 32-bit rows, taking the first image of
 * a GIF. The signature decides the library, whose handle stays in the decoder until it is closed.
 * A frame's header is read before its pixels, because the pixel step relies on the size and
 * transparency found there. For a GIF that order is strict: the library reads forward through the
 * bytes, and each step leaves the position where the next one starts.
 */
#include "assets/image_readers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Ancillary chunks are small in real images; these bound what a hostile file
// can make the PNG decoder allocate besides the pixels.
constexpr size_t pngChunkLimit = size_t{8} << 20;
constexpr size_t pngChunkCacheLimit = size_t{32} << 20;

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Both sides are checked before the product, which is taken in 64 bits, so it cannot overflow.
bool sizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= imagingMaxSide && height <= imagingMaxSide &&
           width * height * 4 <= imagingMaxDecodedBytes;
}

// Debian's libspng 0.7.3 reads past a zero-length eXIf chunk. Walk the chunk
// list first and refuse any eXIf too short to hold its byte-order mark.
bool pngChunksSafe(const unsigned char* bytes, size_t size) {
    // Starts behind the 8-byte signature. The caller has checked that at least 8 bytes exist, so
    // the unsigned size - position cannot wrap.
    size_t position = 8;
    while (size - position >= 8) {
        uint32_t length = readBigEndian32(bytes + position);
        const unsigned char* type = bytes + position + 4;
        if (std::memcmp(type, "eXIf", 4) == 0 && length < 4) return false;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        // Chunk lengths above 2^31-1 are invalid; the decoder rejects them.
        if (length > 0x7fffffffu || size - position - 8 < uint64_t{length} + 4) break;
        // A chunk is its length, type and checksum (12 bytes) plus its data: a 13-byte IHDR moves
        // the position from 8 to 33. The test above keeps the position within size. A list that
        // breaks off still returns true and is left to the decoder to judge.
        position += 12 + size_t{length};
    }
    return true;
}

// The context passes to the decoder only on success; on failure it is freed here and decoder->png
// is not touched.
ImagingStatus openPng(ImagingDecoder* decoder) {
    if (!pngChunksSafe(decoder->bytes, decoder->size)) return imagingBadImage;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return imagingOutOfMemory;
    spng_ihdr header{};
    size_t decodedBytes = 0;
    ImagingStatus status = imagingOk;
    // The limits are set before the header is read, so that they already apply to that read.
    if (spng_set_image_limits(ctx, imagingMaxSide, imagingMaxSide) != 0 ||
        spng_set_chunk_limits(ctx, pngChunkLimit, pngChunkCacheLimit) != 0 ||
        spng_set_png_buffer(ctx, decoder->bytes, decoder->size) != 0) {
        status = imagingBadImage;
    } else if (int error = spng_get_ihdr(ctx, &header); error != 0) {
        // A side over the limit is reported as too large rather than as a damaged file.
        status = error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT ? imagingTooLarge : imagingBadImage;
    } else if (!sizeAllowed(header.width, header.height) ||
               spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &decodedBytes) != 0 ||
               decodedBytes > imagingMaxDecodedBytes) {
        status = imagingTooLarge;
    }
    if (status != imagingOk) {
        spng_ctx_free(ctx);
        return status;
    }
    decoder->png = ctx;
    return imagingOk;
}

// The GIF library's read callback. It hands over at most what is left, so gifPosition never passes
// size; at the end it returns a short count or 0, which the library takes as a failed read.
int gifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* decoder = static_cast<ImagingDecoder*>(gif->UserData);
    if (length <= 0) return 0;
    size_t count = std::min(decoder->size - decoder->gifPosition, static_cast<size_t>(length));
    std::memcpy(out, decoder->bytes + decoder->gifPosition, count);
    decoder->gifPosition += count;
    return static_cast<int>(count);
}

ImagingStatus openGif(ImagingDecoder* decoder) {
    int error = 0;
    // DGifOpen reads the file header through gifRead before it returns, so the position, bytes and
    // size must be set by then.
    decoder->gifPosition = 0;
    GifFileType* gif = DGifOpen(decoder, gifRead, &error);
    if (!gif) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? imagingOutOfMemory : imagingBadImage;
    // Negative sides are ruled out before the casts. This checks the logical screen; the image
    // inside it has its own size, checked when its header is read.
    if (gif->SWidth < 0 || gif->SHeight < 0 || static_cast<uint32_t>(gif->SWidth) > imagingMaxSide ||
        static_cast<uint32_t>(gif->SHeight) > imagingMaxSide) {
        DGifCloseFile(gif, &error);
        return imagingTooLarge;
    }
    decoder->gif = gif;
    return imagingOk;
}

}  // namespace

// Expects bytes and size to be filled in. Each signature is compared only after the size shows
// that there are enough bytes for it.
ImagingStatus openDecoder(ImagingDecoder* decoder) {
    static constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (decoder->size >= 8 && std::memcmp(decoder->bytes, pngSignature, 8) == 0) {
        decoder->container = Container::png;
        return openPng(decoder);
    }
    if (decoder->size >= 6 &&
        (std::memcmp(decoder->bytes, "GIF87a", 6) == 0 || std::memcmp(decoder->bytes, "GIF89a", 6) == 0)) {
        decoder->container = Container::gif;
        return openGif(decoder);
    }
    return imagingUnknownFormat;
}

namespace {

// Reads the records before the first image: the last graphics control block
// among them gives frame 0's transparent index.
ImagingStatus readGifFrameHeader(ImagingDecoder* decoder, ImagingFrame* frame) {
    GifFileType* gif = decoder->gif;
    // This is -1, which no colour index equals, so without a control block no index is treated as
    // transparent.
    frame->transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return imagingBadImage;
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        // Besides extensions, anything that comes before an image, such as the end of the file,
        // means there is no frame to decode.
        if (record != EXTENSION_RECORD_TYPE) return imagingBadImage;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return imagingBadImage;
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control{};
            // The first byte of an extension block is its length; the data starts one byte later.
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                frame->transparentIndex = control.TransparentColor;
            }
        }
        // An extension has to be read through to its null block, or the next record type would be
        // read from the middle of its data.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return imagingBadImage;
        }
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return imagingBadImage;
    const GifImageDesc& image = gif->Image;
    // Tested apart from sizeAllowed, which also refuses zero but would have it reported as too
    // large.
    if (image.Width <= 0 || image.Height <= 0) return imagingBadImage;
    if (!sizeAllowed(static_cast<uint64_t>(image.Width), static_cast<uint64_t>(image.Height))) {
        return imagingTooLarge;
    }
    frame->width = static_cast<uint32_t>(image.Width);
    frame->height = static_cast<uint32_t>(image.Height);
    frame->interlaced = image.Interlace;
    return imagingOk;
}

// Colour times alpha over 255, rounded to nearest, without a division:
// t = c * a + 128, then (t + (t >> 8)) >> 8. A texel at a time as one 32-bit
// word, red and blue side by side in 16-bit lanes (the products fit), and
// without a branch on alpha (the formula gives c for a = 255): a loop the
// compiler can run over several texels at once. Red and blue trade places for
// BGRA.
template <bool toBgra>
void premultiplyRgba(unsigned char* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        uint32_t texel;
        std::memcpy(&texel, pixels, 4);
        const uint32_t a = texel >> 24;
        // A lane reaches at most 255 * 255 + 128 = 65153, and 65407 after the next step's
        // addition, so red never carries into blue. For c = 200 and a = 128: 25728, then 25728 +
        // 100 = 25828, and 25828 >> 8 = 100.
        uint32_t redBlue = (texel & 0x00ff00ffu) * a + 0x00800080u;
        redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
        uint32_t green = ((texel >> 8) & 0xffu) * a + 0x80u;
        // The last two shifts drop the fraction and put green back in bits 8 to 15.
        green = ((green + (green >> 8)) >> 8) << 8;
        if constexpr (toBgra) redBlue = redBlue >> 16 | (redBlue & 0xffu) << 16;
        texel = redBlue | green | a << 24;
        std::memcpy(pixels, &texel, 4);
    }
}

// The format is chosen once per call, which keeps the test out of the texel loop.
void premultiplyInto(ImagingPixelFormat format, unsigned char* pixels, size_t count) {
    if (format == ImagingPixelFormat::bgra32Premultiplied) {
        premultiplyRgba<true>(pixels, count);
    } else {
        premultiplyRgba<false>(pixels, count);
    }
}

// Row by row, each row converted while it is still in the cache; an
// interlaced image fills its rows in passes, so it is converted at the end.
ImagingStatus decodePng(ImagingFrame* frame, ImagingPixelFormat format, unsigned char* buffer) {
    spng_ctx* png = frame->decoder->png;
    spng_ihdr header{};
    if (spng_get_ihdr(png, &header) != 0) return imagingBadImage;
    const size_t stride = size_t{frame->width} * 4;
    // In progressive mode this call only prepares the decoding, hence the null buffer; the rows
    // come from spng_decode_row. The TRNS flag turns a tRNS chunk into alpha.
    if (spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
        return imagingBadImage;
    }
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    int error = 0;
    do {
        spng_row_info row{};
        error = spng_get_row_info(png, &row);
        if (error != 0) break;
        // Guards the write below: the buffer is taken to hold width * height * 4 bytes.
        if (row.row_num >= frame->height) return imagingBadImage;
        unsigned char* out = buffer + size_t{row.row_num} * stride;
        error = spng_decode_row(png, out, stride);
        // The last row arrives together with SPNG_EOI, so that code has to be converted too.
        if (!interlaced && (error == 0 || error == SPNG_EOI)) premultiplyInto(format, out, frame->width);
    } while (error == 0);
    // The loop ends on the first nonzero code, and only SPNG_EOI means that the image is complete.
    if (error != SPNG_EOI) return imagingBadImage;
    // Converting during the passes would multiply texels from earlier passes again each time their
    // row came back.
    if (interlaced) premultiplyInto(format, buffer, size_t{frame->width} * frame->height);
    return imagingOk;
}

ImagingStatus decodeGif(ImagingFrame* frame, ImagingPixelFormat format, unsigned char* buffer) {
    GifFileType* gif = frame->decoder->gif;
    // The image's own colour map goes before the screen's. With neither, the count is 0 and each
    // texel comes out transparent.
    const ColorMapObject* colours = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    int colourCount = colours ? colours->ColorCount : 0;
    std::vector<GifPixelType> line(frame->width);
    // Byte offset of red; blue goes to 2 - red, so the two swap places between the formats.
    const int red = format == ImagingPixelFormat::bgra32Premultiplied ? 2 : 0;
    // Interlaced images store rows in four passes.
    static constexpr uint32_t passStart[4] = {0, 4, 2, 1};
    // With 10 rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9. A pass
    // that starts beyond the height reads no line.
    static constexpr uint32_t passStep[4] = {8, 8, 4, 2};
    int passes = frame->interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t start = frame->interlaced ? passStart[pass] : 0;
        uint32_t step = frame->interlaced ? passStep[pass] : 1;
        for (uint32_t row = start; row < frame->height; row += step) {
            // Lines come in stored order; row only says where this one belongs in the picture.
            if (DGifGetLine(gif, line.data(), static_cast<int>(frame->width)) != GIF_OK) {
                return imagingBadImage;
            }
            unsigned char* out = buffer + size_t{row} * frame->width * 4;
            for (uint32_t x = 0; x < frame->width; ++x, out += 4) {
                int index = line[x];
                // Indices the colour map does not hold show nothing.
                if (index == frame->transparentIndex || index >= colourCount) {
                    // Alpha here is either 0 with zero colour or 255 with full colour, so the
                    // output is already premultiplied.
                    std::memset(out, 0, 4);
                } else {
                    const GifColorType& c = colours->Colors[index];
                    out[red] = c.Red;
                    out[1] = c.Green;
                    out[2 - red] = c.Blue;
                    out[3] = 255;
                }
            }
        }
    }
    return imagingOk;
}

}  // namespace

// For a GIF this is the logical screen, which can differ from the frame size that readFrameHeader
// gives.
bool readPictureSize(ImagingDecoder* decoder, uint32_t* width, uint32_t* height) {
    if (decoder->container == Container::png) {
        spng_ihdr header{};
        const bool known = spng_get_ihdr(decoder->png, &header) == 0;
        *width = header.width;
        *height = header.height;
        return known;
    }
    *width = static_cast<uint32_t>(decoder->gif->SWidth);
    *height = static_cast<uint32_t>(decoder->gif->SHeight);
    return true;
}

// A GIF can go through here once, since its records are consumed on the way. For a PNG,
// transparentIndex and interlaced are left as they were; decodePng does not use them.
ImagingStatus readFrameHeader(ImagingDecoder* decoder, ImagingFrame* frame) {
    if (decoder->container == Container::gif) return readGifFrameHeader(decoder, frame);
    spng_ihdr header{};
    if (spng_get_ihdr(decoder->png, &header) != 0) return imagingBadImage;
    frame->width = header.width;
    frame->height = header.height;
    return imagingOk;
}

// The caller must have set frame->decoder, as readFrameHeader does not, and the frame's size must
// come from that call.
ImagingStatus decodeFrame(ImagingFrame* frame, ImagingPixelFormat format, unsigned char* buffer) {
    return frame->decoder->container == Container::png ? decodePng(frame, format, buffer)
                                                       : decodeGif(frame, format, buffer);
}

// Tests the handles rather than the container, since a failed open sets the container but stores
// no handle. The pointers are not cleared, so a decoder is closed once.
void closeDecoder(ImagingDecoder* decoder) {
    if (decoder->png) spng_ctx_free(decoder->png);
    if (decoder->gif) {
        int error = 0;
        DGifCloseFile(decoder->gif, &error);
    }
}
