#include "assets/imaging.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <gif_lib.h>
#include <spng.h>

#include "platform/files.h"

namespace {

// Ancillary chunks are small in real images; these bound what a hostile file
// can make the PNG decoder allocate besides the pixels.
constexpr size_t pngChunkLimit = size_t{8} << 20;
constexpr size_t pngChunkCacheLimit = size_t{32} << 20;

enum class Container { png, gif };

struct HookState {
    std::atomic<ImagingFaultHook> hook{nullptr};
};
HookState hookState;
thread_local uint32_t threadImageTag = 0;

ImagingStatus injectedFault(ImagingStep step) {
    ImagingFaultHook hook = hookState.hook.load(std::memory_order_acquire);
    return hook ? hook(step, threadImageTag) : imagingOk;
}

}  // namespace

struct ImagingFactory {
    int unused;
};

struct ImagingStream {
    const unsigned char* bytes;
    size_t size;
    bool initialized;
};

struct ImagingDecoder {
    Container container;
    const unsigned char* bytes;
    size_t size;
    unsigned char* ownedBytes;  // the file's contents on the file route
    spng_ctx* png;
    GifFileType* gif;
    size_t gifPosition;
    bool frameTaken;
};

struct ImagingFrame {
    ImagingDecoder* decoder;
    uint32_t width;
    uint32_t height;
    // GIF only: the transparent index (-1 for none) and the row order.
    int transparentIndex;
    bool interlaced;
    bool copied;
};

struct ImagingConverter {
    ImagingFrame* source;
    ImagingPixelFormat format;
};

struct ImagingFlipRotator {
    ImagingConverter* source;
    ImagingTransform transform;
    bool initialized;
};

namespace {

uint32_t readBigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool sizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width <= imagingMaxSide && height <= imagingMaxSide &&
           width * height * 4 <= imagingMaxDecodedBytes;
}

// Debian's libspng 0.7.3 reads past a zero-length eXIf chunk. Walk the chunk
// list first and refuse any eXIf too short to hold its byte-order mark.
bool pngChunksSafe(const unsigned char* bytes, size_t size) {
    size_t position = 8;
    while (size - position >= 8) {
        uint32_t length = readBigEndian32(bytes + position);
        const unsigned char* type = bytes + position + 4;
        if (std::memcmp(type, "eXIf", 4) == 0 && length < 4) return false;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        // Chunk lengths above 2^31-1 are invalid; the decoder rejects them.
        if (length > 0x7fffffffu || size - position - 8 < uint64_t{length} + 4) break;
        position += 12 + size_t{length};
    }
    return true;
}

ImagingStatus openPng(ImagingDecoder* decoder) {
    if (!pngChunksSafe(decoder->bytes, decoder->size)) return imagingBadImage;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return imagingOutOfMemory;
    spng_ihdr header{};
    size_t decodedBytes = 0;
    ImagingStatus status = imagingOk;
    if (spng_set_image_limits(ctx, imagingMaxSide, imagingMaxSide) != 0 ||
        spng_set_chunk_limits(ctx, pngChunkLimit, pngChunkCacheLimit) != 0 ||
        spng_set_png_buffer(ctx, decoder->bytes, decoder->size) != 0) {
        status = imagingBadImage;
    } else if (int error = spng_get_ihdr(ctx, &header); error != 0) {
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
    decoder->gifPosition = 0;
    GifFileType* gif = DGifOpen(decoder, gifRead, &error);
    if (!gif) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? imagingOutOfMemory : imagingBadImage;
    if (gif->SWidth < 0 || gif->SHeight < 0 || static_cast<uint32_t>(gif->SWidth) > imagingMaxSide ||
        static_cast<uint32_t>(gif->SHeight) > imagingMaxSide) {
        DGifCloseFile(gif, &error);
        return imagingTooLarge;
    }
    decoder->gif = gif;
    return imagingOk;
}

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

// Reads the records before the first image: the last graphics control block
// among them gives frame 0's transparent index.
ImagingStatus readGifFrameHeader(ImagingDecoder* decoder, ImagingFrame* frame) {
    GifFileType* gif = decoder->gif;
    frame->transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) != GIF_OK) return imagingBadImage;
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record != EXTENSION_RECORD_TYPE) return imagingBadImage;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK) return imagingBadImage;
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                frame->transparentIndex = control.TransparentColor;
            }
        }
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK) return imagingBadImage;
        }
    }
    if (DGifGetImageDesc(gif) != GIF_OK) return imagingBadImage;
    const GifImageDesc& image = gif->Image;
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
        uint32_t redBlue = (texel & 0x00ff00ffu) * a + 0x00800080u;
        redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
        uint32_t green = ((texel >> 8) & 0xffu) * a + 0x80u;
        green = ((green + (green >> 8)) >> 8) << 8;
        if constexpr (toBgra) redBlue = redBlue >> 16 | (redBlue & 0xffu) << 16;
        texel = redBlue | green | a << 24;
        std::memcpy(pixels, &texel, 4);
    }
}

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
    if (spng_decode_image(png, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE) != 0) {
        return imagingBadImage;
    }
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    int error = 0;
    do {
        spng_row_info row{};
        error = spng_get_row_info(png, &row);
        if (error != 0) break;
        if (row.row_num >= frame->height) return imagingBadImage;
        unsigned char* out = buffer + size_t{row.row_num} * stride;
        error = spng_decode_row(png, out, stride);
        if (!interlaced && (error == 0 || error == SPNG_EOI)) premultiplyInto(format, out, frame->width);
    } while (error == 0);
    if (error != SPNG_EOI) return imagingBadImage;
    if (interlaced) premultiplyInto(format, buffer, size_t{frame->width} * frame->height);
    return imagingOk;
}

ImagingStatus decodeGif(ImagingFrame* frame, ImagingPixelFormat format, unsigned char* buffer) {
    GifFileType* gif = frame->decoder->gif;
    const ColorMapObject* colours = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    int colourCount = colours ? colours->ColorCount : 0;
    std::vector<GifPixelType> line(frame->width);
    const int red = format == ImagingPixelFormat::bgra32Premultiplied ? 2 : 0;
    // Interlaced images store rows in four passes.
    static constexpr uint32_t passStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t passStep[4] = {8, 8, 4, 2};
    int passes = frame->interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t start = frame->interlaced ? passStart[pass] : 0;
        uint32_t step = frame->interlaced ? passStep[pass] : 1;
        for (uint32_t row = start; row < frame->height; row += step) {
            if (DGifGetLine(gif, line.data(), static_cast<int>(frame->width)) != GIF_OK) {
                return imagingBadImage;
            }
            unsigned char* out = buffer + size_t{row} * frame->width * 4;
            for (uint32_t x = 0; x < frame->width; ++x, out += 4) {
                int index = line[x];
                // Indices the colour map does not hold show nothing.
                if (index == frame->transparentIndex || index >= colourCount) {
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

ImagingStatus copyConverted(ImagingConverter* converter, uint32_t stride, size_t bufferSize, unsigned char* buffer) {
    if (!converter || !buffer) return imagingInvalidArgument;
    ImagingFrame* frame = converter->source;
    if (!frame) return imagingWrongState;
    if (stride != uint64_t{frame->width} * 4 || bufferSize < size_t{stride} * frame->height) {
        return imagingInvalidArgument;
    }
    if (frame->copied) return imagingWrongState;
    frame->copied = true;
    return frame->decoder->container == Container::png ? decodePng(frame, converter->format, buffer)
                                                       : decodeGif(frame, converter->format, buffer);
}

void flipRows(unsigned char* buffer, uint32_t stride, uint32_t height) {
    if (height < 2) return;
    for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(buffer + size_t{top} * stride, buffer + size_t{top + 1} * stride,
                         buffer + size_t{bottom} * stride);
    }
}

// Reads a whole regular file, refusing anything larger than a decoded image
// may be.
ImagingStatus readFile(const char* path, unsigned char** bytes, size_t* size) {
    std::vector<unsigned char> file;
    FileReadLimits limits;
    limits.maxBytes = imagingMaxDecodedBytes;
    switch (readRegularFile(path, limits, file)) {
        case FileReadStatus::ok: break;
        case FileReadStatus::tooLarge: return imagingTooLarge;
        case FileReadStatus::outOfMemory: return imagingOutOfMemory;
        case FileReadStatus::unreadable: return imagingFileError;
    }
    // The decoder owns a malloc'd copy, freed with it.
    *bytes = static_cast<unsigned char*>(std::malloc(file.empty() ? 1 : file.size()));
    if (!*bytes) return imagingOutOfMemory;
    if (!file.empty()) std::memcpy(*bytes, file.data(), file.size());
    *size = file.size();
    return imagingOk;
}

template <typename T>
T* newRecord() {
    return new (std::nothrow) T{};
}

}  // namespace

ImagingStatus imagingCreateFactory(ImagingFactory** factory) {
    if (!factory) return imagingInvalidArgument;
    *factory = nullptr;
    if (ImagingStatus fault = injectedFault(ImagingStep::createFactory)) return fault;
    *factory = newRecord<ImagingFactory>();
    return *factory ? imagingOk : imagingOutOfMemory;
}

ImagingStatus imagingCreateStream(ImagingFactory* factory, ImagingStream** stream) {
    if (!stream) return imagingInvalidArgument;
    *stream = nullptr;
    if (!factory) return imagingInvalidArgument;
    if (ImagingStatus fault = injectedFault(ImagingStep::createStream)) return fault;
    *stream = newRecord<ImagingStream>();
    return *stream ? imagingOk : imagingOutOfMemory;
}

ImagingStatus imagingInitializeStreamFromMemory(ImagingStream* stream, const unsigned char* bytes, uint32_t size) {
    if (!stream || (!bytes && size > 0)) return imagingInvalidArgument;
    if (stream->initialized) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::initializeStream)) return fault;
    stream->bytes = bytes;
    stream->size = size;
    stream->initialized = true;
    return imagingOk;
}

ImagingStatus imagingCreateDecoderFromStream(ImagingFactory* factory, ImagingStream* stream, ImagingDecoder** decoder) {
    if (!decoder) return imagingInvalidArgument;
    *decoder = nullptr;
    if (!factory || !stream) return imagingInvalidArgument;
    if (!stream->initialized) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::createDecoderFromStream)) return fault;
    ImagingDecoder* made = newRecord<ImagingDecoder>();
    if (!made) return imagingOutOfMemory;
    made->bytes = stream->bytes;
    made->size = stream->size;
    if (ImagingStatus status = openDecoder(made); status != imagingOk) {
        imagingRelease(made);
        return status;
    }
    *decoder = made;
    return imagingOk;
}

ImagingStatus imagingCreateDecoderFromFilename(ImagingFactory* factory, const char* path, ImagingDecoder** decoder) {
    if (!decoder) return imagingInvalidArgument;
    *decoder = nullptr;
    if (!factory || !path) return imagingInvalidArgument;
    if (ImagingStatus fault = injectedFault(ImagingStep::createDecoderFromFilename)) return fault;
    ImagingDecoder* made = newRecord<ImagingDecoder>();
    if (!made) return imagingOutOfMemory;
    ImagingStatus status = readFile(path, &made->ownedBytes, &made->size);
    if (status == imagingOk) {
        made->bytes = made->ownedBytes;
        status = openDecoder(made);
    }
    if (status != imagingOk) {
        imagingRelease(made);
        return status;
    }
    *decoder = made;
    return imagingOk;
}

ImagingStatus imagingGetFrame(ImagingDecoder* decoder, uint32_t index, ImagingFrame** frame) {
    if (!frame) return imagingInvalidArgument;
    *frame = nullptr;
    if (!decoder || index != 0) return imagingInvalidArgument;
    if (decoder->frameTaken) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::getFrame)) return fault;
    ImagingFrame* made = newRecord<ImagingFrame>();
    if (!made) return imagingOutOfMemory;
    made->decoder = decoder;
    ImagingStatus status = imagingOk;
    if (decoder->container == Container::png) {
        spng_ihdr header{};
        if (spng_get_ihdr(decoder->png, &header) != 0) {
            status = imagingBadImage;
        } else {
            made->width = header.width;
            made->height = header.height;
        }
    } else {
        status = readGifFrameHeader(decoder, made);
    }
    // A failed read leaves the decoder's stream part-way; no second try.
    decoder->frameTaken = true;
    if (status != imagingOk) {
        delete made;
        return status;
    }
    *frame = made;
    return imagingOk;
}

ImagingStatus imagingCreateFlipRotator(ImagingFactory* factory, ImagingFlipRotator** flip) {
    if (!flip) return imagingInvalidArgument;
    *flip = nullptr;
    if (!factory) return imagingInvalidArgument;
    if (ImagingStatus fault = injectedFault(ImagingStep::createFlipRotator)) return fault;
    *flip = newRecord<ImagingFlipRotator>();
    return *flip ? imagingOk : imagingOutOfMemory;
}

ImagingStatus imagingCreateFormatConverter(ImagingFactory* factory, ImagingConverter** converter) {
    if (!converter) return imagingInvalidArgument;
    *converter = nullptr;
    if (!factory) return imagingInvalidArgument;
    if (ImagingStatus fault = injectedFault(ImagingStep::createConverter)) return fault;
    *converter = newRecord<ImagingConverter>();
    return *converter ? imagingOk : imagingOutOfMemory;
}

ImagingStatus imagingInitializeConverter(ImagingConverter* converter, ImagingFrame* source, ImagingPixelFormat format) {
    if (!converter || !source) return imagingInvalidArgument;
    if (format != ImagingPixelFormat::bgra32Premultiplied && format != ImagingPixelFormat::rgba32Premultiplied)
        return imagingUnsupported;
    if (converter->source) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::initializeConverter)) return fault;
    converter->source = source;
    converter->format = format;
    return imagingOk;
}

ImagingStatus imagingInitializeFlipRotator(ImagingFlipRotator* flip, ImagingConverter* source,
                                           ImagingTransform transform) {
    if (!flip || !source) return imagingInvalidArgument;
    if (transform != ImagingTransform::none && transform != ImagingTransform::flipVertical) {
        return imagingUnsupported;
    }
    if (flip->initialized) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::initializeFlipRotator)) return fault;
    flip->source = source;
    flip->transform = transform;
    flip->initialized = true;
    return imagingOk;
}

ImagingStatus imagingGetSize(ImagingConverter* converter, uint32_t* width, uint32_t* height) {
    if (!converter || !width || !height) return imagingInvalidArgument;
    if (!converter->source) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::getSize)) return fault;
    *width = converter->source->width;
    *height = converter->source->height;
    return imagingOk;
}

ImagingStatus imagingCopyPixels(ImagingConverter* converter, uint32_t stride, size_t bufferSize,
                                unsigned char* buffer) {
    if (ImagingStatus fault = injectedFault(ImagingStep::copyPixels)) return fault;
    return copyConverted(converter, stride, bufferSize, buffer);
}

ImagingStatus imagingCopyPixelsFlipped(ImagingFlipRotator* flip, uint32_t stride, size_t bufferSize,
                                       unsigned char* buffer) {
    if (!flip) return imagingInvalidArgument;
    if (!flip->initialized) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::copyPixels)) return fault;
    ImagingStatus status = copyConverted(flip->source, stride, bufferSize, buffer);
    if (status == imagingOk && flip->transform == ImagingTransform::flipVertical) {
        flipRows(buffer, stride, flip->source->source->height);
    }
    return status;
}

bool imagingPeekSize(const unsigned char* bytes, size_t size, uint32_t* width, uint32_t* height) {
    if (!bytes || !width || !height) return false;
    ImagingDecoder* decoder = newRecord<ImagingDecoder>();
    if (!decoder) return false;
    decoder->bytes = bytes;
    decoder->size = size;
    bool known = false;
    if (openDecoder(decoder) == imagingOk) {
        if (decoder->container == Container::png) {
            spng_ihdr header{};
            known = spng_get_ihdr(decoder->png, &header) == 0;
            *width = header.width;
            *height = header.height;
        } else {
            known = true;
            *width = static_cast<uint32_t>(decoder->gif->SWidth);
            *height = static_cast<uint32_t>(decoder->gif->SHeight);
        }
    }
    imagingRelease(decoder);
    return known;
}

// Pixel buffers come from the C library's heap like any block: where the
// program shares one heap (shareOneHeap), a freed picture's pages are the
// ones the driver's next texture takes, already in memory.
unsigned char* imagingAllocatePixels(size_t bytes) {
    if (injectedFault(ImagingStep::allocatePixels) != imagingOk) return nullptr;
    return static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
}

void imagingFreePixels(unsigned char* pixels) { std::free(pixels); }

void imagingRelease(ImagingFactory* factory) { delete factory; }
void imagingRelease(ImagingStream* stream) { delete stream; }

void imagingRelease(ImagingDecoder* decoder) {
    if (!decoder) return;
    if (decoder->png) spng_ctx_free(decoder->png);
    if (decoder->gif) {
        int error = 0;
        DGifCloseFile(decoder->gif, &error);
    }
    std::free(decoder->ownedBytes);
    delete decoder;
}

void imagingRelease(ImagingFrame* frame) { delete frame; }
void imagingRelease(ImagingConverter* converter) { delete converter; }
void imagingRelease(ImagingFlipRotator* flip) { delete flip; }

void imagingSetFaultHook(ImagingFaultHook hook) { hookState.hook.store(hook, std::memory_order_release); }

void imagingSetImageTag(uint32_t tag) { threadImageTag = tag; }

namespace {

// Every object of one chain, released in reverse order of creation.
struct Chain {
    ImagingFactory* factory = nullptr;
    ImagingStream* stream = nullptr;
    ImagingDecoder* decoder = nullptr;
    ImagingFrame* frame = nullptr;
    ImagingFlipRotator* flip = nullptr;
    ImagingConverter* converter = nullptr;
    ~Chain() {
        imagingRelease(flip);
        imagingRelease(converter);
        imagingRelease(frame);
        imagingRelease(decoder);
        imagingRelease(stream);
        imagingRelease(factory);
    }
};

// Notes the first failure; true when this step failed.
bool failed(DecodedImage& result, ImagingStatus status, ImagingStep step) {
    if (status == imagingOk) return false;
    if (result.status == imagingOk) {
        result.status = status;
        result.failedStep = step;
    }
    return true;
}

}  // namespace

DecodedImage decodeImage(const ImagingSource& source, bool flip, DecodeUntil until, ImagingBufferBytes bufferBytes,
                         ImagingPixelFormat format) {
    using S = ImagingStep;
    DecodedImage result;
    Chain chain;
    if (failed(result, imagingCreateFactory(&chain.factory), S::createFactory)) return result;
    if (source.path != nullptr) {
        if (failed(result, imagingCreateDecoderFromFilename(chain.factory, source.path, &chain.decoder),
                   S::createDecoderFromFilename))
            return result;
    } else if (failed(result, imagingCreateStream(chain.factory, &chain.stream), S::createStream) ||
               failed(result, imagingInitializeStreamFromMemory(chain.stream, source.bytes, source.size),
                      S::initializeStream) ||
               failed(result, imagingCreateDecoderFromStream(chain.factory, chain.stream, &chain.decoder),
                      S::createDecoderFromStream)) {
        return result;
    }
    if (failed(result, imagingGetFrame(chain.decoder, 0, &chain.frame), S::getFrame) ||
        failed(result, imagingCreateFlipRotator(chain.factory, &chain.flip), S::createFlipRotator) ||
        failed(result, imagingCreateFormatConverter(chain.factory, &chain.converter), S::createConverter) ||
        failed(result, imagingInitializeConverter(chain.converter, chain.frame, format), S::initializeConverter) ||
        until == DecodeUntil::setUp)
        return result;
    if (flip)
        failed(result, imagingInitializeFlipRotator(chain.flip, chain.converter, ImagingTransform::flipVertical),
               S::initializeFlipRotator);
    uint32_t width = 0;
    uint32_t height = 0;
    if (failed(result, imagingGetSize(chain.converter, &width, &height), S::getSize)) return result;
    result.width = width;
    result.height = height;
    if (until == DecodeUntil::size) return result;
    const size_t bytes = size_t{width} * height * 4;
    unsigned char* pixels = imagingAllocatePixels(bufferBytes != nullptr ? bufferBytes(width, height) : bytes);
    if (pixels == nullptr) {
        failed(result, imagingOutOfMemory, S::allocatePixels);
        return result;
    }
    const uint32_t stride = width * 4;
    const ImagingStatus copied = flip ? imagingCopyPixelsFlipped(chain.flip, stride, bytes, pixels)
                                      : imagingCopyPixels(chain.converter, stride, bytes, pixels);
    if (failed(result, copied, S::copyPixels) || result.status != imagingOk) {
        imagingFreePixels(pixels);
        return result;
    }
    result.pixels = pixels;
    return result;
}

AlphaCoverage imagingAlphaCoverage(const unsigned char* pixels, uint32_t width, uint32_t height) {
    AlphaCoverage coverage;
    coverage.width = width;
    coverage.height = height;
    coverage.columns = (width + alphaCellSide - 1) / alphaCellSide;
    coverage.rows = (height + alphaCellSide - 1) / alphaCellSide;
    const size_t across = size_t{coverage.columns} + 1;
    coverage.cellSums.assign(across * (size_t{coverage.rows} + 1), 0);
    if (pixels == nullptr || width == 0 || height == 0) return coverage;
    std::vector<unsigned char> occupied(size_t{coverage.columns} * coverage.rows, 0);
    uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    bool opaque = true;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = pixels + size_t{y} * width * 4;
        unsigned char* cells = occupied.data() + size_t{y / alphaCellSide} * coverage.columns;
        for (uint32_t cell = 0; cell < coverage.columns; ++cell) {
            const uint32_t from = cell * alphaCellSide;
            const uint32_t to = std::min(width, from + alphaCellSide);
            // Whole texels as words, alpha in the top byte: a loop the
            // compiler runs over several texels at once.
            uint32_t any = 0, all = ~0u;
            for (uint32_t x = from; x < to; ++x) {
                uint32_t texel;
                std::memcpy(&texel, row + size_t{x} * 4, 4);
                any |= texel;
                all &= texel;
            }
            opaque = opaque && all >> 24 == 255;
            if (any >> 24 == 0) continue;
            cells[cell] = 1;
            // The texels that show at either end, looked for only where they
            // could widen the bounds.
            if (from < x0) {
                uint32_t first = from;
                while (row[first * 4 + 3] == 0) ++first;
                x0 = std::min(x0, first);
            }
            if (to > x1) {
                uint32_t last = to - 1;
                while (row[last * 4 + 3] == 0) --last;
                x1 = std::max(x1, last + 1);
            }
            y0 = std::min(y0, y);
            y1 = y + 1;
        }
    }
    coverage.opaque = opaque;
    if (x1 > x0) {
        coverage.x0 = x0;
        coverage.y0 = y0;
        coverage.x1 = x1;
        coverage.y1 = y1;
    }
    for (uint32_t r = 0; r < coverage.rows; ++r)
        for (uint32_t c = 0; c < coverage.columns; ++c)
            coverage.cellSums[(r + 1) * across + c + 1] =
                occupied[size_t{r} * coverage.columns + c] + coverage.cellSums[r * across + c + 1] +
                coverage.cellSums[(r + 1) * across + c] - coverage.cellSums[r * across + c];
    return coverage;
}

bool alphaCoverageAny(const AlphaCoverage& coverage, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    x0 = std::max<int64_t>(x0, coverage.x0);
    y0 = std::max<int64_t>(y0, coverage.y0);
    x1 = std::min<int64_t>(x1, coverage.x1);
    y1 = std::min<int64_t>(y1, coverage.y1);
    if (x0 >= x1 || y0 >= y1) return false;
    const size_t across = size_t{coverage.columns} + 1;
    const size_t c0 = size_t(x0 / alphaCellSide), c1 = size_t((x1 - 1) / alphaCellSide) + 1;
    const size_t r0 = size_t(y0 / alphaCellSide), r1 = size_t((y1 - 1) / alphaCellSide) + 1;
    const std::vector<uint32_t>& sums = coverage.cellSums;
    return sums[r1 * across + c1] - sums[r0 * across + c1] - sums[r1 * across + c0] + sums[r0 * across + c0] > 0;
}
