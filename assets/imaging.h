// The imaging layer: decodes PNG (libspng) and GIF (giflib) images into 32-bit
// premultiplied BGRA or RGBA, top row first, through the same chain of small steps the
// texture loader walks: factory, stream, stream from memory, decoder, frame 0,
// flip rotator, format converter, converter set-up, flip set-up, size, pixel
// copy; or a decoder straight from a file name.
//
// Contract: every step returns an ImagingStatus and only imagingOk (exactly 0)
// is success; a failing step leaves its out-parameter null and changes
// nothing else. The format is chosen from the content's first bytes. Any input
// is safe: malformed, truncated or hostile data makes a step fail, never
// crashes or reads outside the bytes given. Images wider or taller than
// imagingMaxSide or larger than imagingMaxDecodedBytes decoded are refused at
// the decoder or frame step. Objects are released in reverse order of
// creation (each borrows the ones it was made from): flip rotator and
// converter, frame, decoder, stream, factory. A chain is used by one thread at
// a time; separate chains run on separate threads freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using ImagingStatus = int32_t;

constexpr ImagingStatus imagingOk = 0;
// A success code that is not exactly ok; callers treat it as failure.
constexpr ImagingStatus imagingFalse = 1;
constexpr ImagingStatus imagingInvalidArgument = -1;
constexpr ImagingStatus imagingOutOfMemory = -2;
constexpr ImagingStatus imagingUnknownFormat = -3;
constexpr ImagingStatus imagingBadImage = -4;
constexpr ImagingStatus imagingTooLarge = -5;
constexpr ImagingStatus imagingWrongState = -6;
constexpr ImagingStatus imagingFileError = -7;
constexpr ImagingStatus imagingUnsupported = -8;

constexpr uint32_t imagingMaxSide = 16384;
constexpr size_t imagingMaxDecodedBytes = size_t{256} << 20;

// Every step of the chain, for the test hook.
enum class ImagingStep : int {
    createFactory,
    createStream,
    initializeStream,
    createDecoderFromStream,
    createDecoderFromFilename,
    getFrame,
    createFlipRotator,
    createConverter,
    initializeConverter,
    initializeFlipRotator,
    getSize,
    allocatePixels,
    copyPixels,
};
constexpr int imagingStepCount = 13;

// The pixel formats and transforms there are. The formats are premultiplied,
// 8 bits a channel, in memory order B, G, R, A or R, G, B, A.
enum class ImagingPixelFormat : int { bgra32Premultiplied, rgba32Premultiplied };
enum class ImagingTransform : int { none = 0, flipVertical = 16 };

struct ImagingFactory;
struct ImagingStream;
struct ImagingDecoder;
struct ImagingFrame;
struct ImagingConverter;
struct ImagingFlipRotator;

ImagingStatus imagingCreateFactory(ImagingFactory** factory);
ImagingStatus imagingCreateStream(ImagingFactory* factory, ImagingStream** stream);
// The stream reads the bytes where they lie; they must outlive the decoder.
ImagingStatus imagingInitializeStreamFromMemory(ImagingStream* stream, const unsigned char* bytes, uint32_t size);
ImagingStatus imagingCreateDecoderFromStream(ImagingFactory* factory, ImagingStream* stream, ImagingDecoder** decoder);
ImagingStatus imagingCreateDecoderFromFilename(ImagingFactory* factory, const char* path, ImagingDecoder** decoder);
// Only frame 0 exists.
ImagingStatus imagingGetFrame(ImagingDecoder* decoder, uint32_t index, ImagingFrame** frame);
ImagingStatus imagingCreateFlipRotator(ImagingFactory* factory, ImagingFlipRotator** flip);
ImagingStatus imagingCreateFormatConverter(ImagingFactory* factory, ImagingConverter** converter);
ImagingStatus imagingInitializeConverter(ImagingConverter* converter, ImagingFrame* source, ImagingPixelFormat format);
ImagingStatus imagingInitializeFlipRotator(ImagingFlipRotator* flip, ImagingConverter* source,
                                           ImagingTransform transform);
ImagingStatus imagingGetSize(ImagingConverter* converter, uint32_t* width, uint32_t* height);
// Decodes the whole frame into `buffer`: `stride` must be width x 4 and
// `bufferSize` at least width x height x 4. A frame's pixels can be copied
// once (the decoders stream).
ImagingStatus imagingCopyPixels(ImagingConverter* converter, uint32_t stride, size_t bufferSize, unsigned char* buffer);
ImagingStatus imagingCopyPixelsFlipped(ImagingFlipRotator* flip, uint32_t stride, size_t bufferSize,
                                       unsigned char* buffer);

// The size of the picture in `bytes` read from its header alone, for
// planning work; false when the bytes are not a picture this layer opens.
// Not one of the chain's steps: the test hook does not see it.
bool imagingPeekSize(const unsigned char* bytes, size_t size, uint32_t* width, uint32_t* height);

// Pixel buffers: null when the memory cannot be had (or the hook says so).
unsigned char* imagingAllocatePixels(size_t bytes);
void imagingFreePixels(unsigned char* pixels);

// Null is accepted by every release.
void imagingRelease(ImagingFactory* factory);
void imagingRelease(ImagingStream* stream);
void imagingRelease(ImagingDecoder* decoder);
void imagingRelease(ImagingFrame* frame);
void imagingRelease(ImagingConverter* converter);
void imagingRelease(ImagingFlipRotator* flip);

// The whole chain in one call, the one route every decoding takes (the
// texture loader's two routes, and the benchmarks', tests' and fuzzer's
// decodes): from memory (`bytes`, `size`) or, with `path`, from a file;
// factory, stream and stream from memory (or the decoder from the file name),
// decoder, frame 0, flip rotator, converter and its set-up; then, as far as
// `until` asks, flip set-up (with `flip`), size, pixel buffer and copy. The
// flip set-up's own result does not end the chain (a copy from a flip that
// was not set up fails instead), but is reported when it is the first
// failure. On failure `pixels` is null and `failedStep` names the first step
// that failed; the caller frees the pixels with imagingFreePixels. With
// `bufferBytes` the pixel buffer is that many bytes for the image's size (at
// least width x height x 4: room behind the image, for mipmap levels). The
// converter gives `format`.
struct ImagingSource {
    const unsigned char* bytes = nullptr;
    uint32_t size = 0;
    const char* path = nullptr;  // set: decode the file instead of the bytes
};
enum class DecodeUntil { setUp, size, pixels };
struct DecodedImage {
    ImagingStatus status = imagingOk;
    ImagingStep failedStep = ImagingStep::createFactory;  // meaningful when status is not imagingOk
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};
using ImagingBufferBytes = size_t (*)(uint32_t width, uint32_t height);
DecodedImage decodeImage(const ImagingSource& source, bool flip, DecodeUntil until,
                         ImagingBufferBytes bufferBytes = nullptr,
                         ImagingPixelFormat format = ImagingPixelFormat::bgra32Premultiplied);

// The tag the hook sees for chains run on the calling thread (the loader sets
// the texture id before each chain).
void imagingSetImageTag(uint32_t tag);
