/*
 * Decodes one picture by linking small heap records, each holding a plain pointer to the one it
 * draws from: flip rotator to converter, converter to frame, frame to decoder, decoder to the
 * bytes. The create and initialize steps only check and link; pixels are produced when a copy step
 * reaches decodeFrame through copyConverted. Steps consult a process-wide fault hook, which also
 * gets the calling thread's image tag. decodeImage walks the whole chain, keeps the first failure
 * and releases the records on every return.
 */
#include "assets/imaging.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "assets/image_readers.h"
#include "assets/imaging_testing.h"
#include "platform/files.h"

namespace {

// Shared by all threads, hence atomic: a chain on one thread may read the hook while another
// thread sets it.
struct HookState {
    std::atomic<ImagingFaultHook> hook{nullptr};
};
HookState hookState;
// One tag per thread, so chains running side by side report their own image. It keeps its value
// until the thread sets it again.
thread_local uint32_t threadImageTag = 0;

// Loads the hook once into a local, so a hook cleared by another thread between the test and the
// call cannot turn into a call through null. The acquire load pairs with the release store in
// imagingSetFaultHook.
ImagingStatus injectedFault(ImagingStep step) {
    ImagingFaultHook hook = hookState.hook.load(std::memory_order_acquire);
    return hook ? hook(step, threadImageTag) : imagingOk;
}

}  // namespace

struct ImagingFactory {
    int unused;
};

// `initialized` is kept apart from the pointer because null bytes with size 0 are a valid set-up,
// which `bytes` alone could not tell from no set-up.
struct ImagingStream {
    const unsigned char* bytes;
    size_t size;
    bool initialized;
};

// A null `source` marks a converter not yet initialized; no separate flag is needed because set-up
// refuses a null source.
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

// The common end of both copy steps: checks the buffer against the frame's size, uses up the
// frame's single copy and decodes straight into the caller's buffer.
ImagingStatus copyConverted(ImagingConverter* converter, uint32_t stride, size_t bufferSize, unsigned char* buffer) {
    if (!converter || !buffer) return imagingInvalidArgument;
    ImagingFrame* frame = converter->source;
    if (!frame) return imagingWrongState;
    // The row size is computed in 64 bits because width x 4 could wrap in 32. A 3x2 picture needs
    // a stride of exactly 12 and at least 24 bytes; a larger buffer is accepted.
    if (stride != uint64_t{frame->width} * 4 || bufferSize < size_t{stride} * frame->height) {
        return imagingInvalidArgument;
    }
    // Tested after the arguments, so a call with a wrong stride or a short buffer does not use up
    // the copy. The flag is set before decoding, so a decode that fails does use it up.
    if (frame->copied) return imagingWrongState;
    frame->copied = true;
    return decodeFrame(frame, converter->format, buffer);
}

// Swaps rows in place from the outside in. With height 5, rows 0 and 4 swap, then 1 and 3, and row
// 2 stays.
void flipRows(unsigned char* buffer, uint32_t stride, uint32_t height) {
    // Height 0 must leave here: height - 1 would wrap to 4294967295 and the loop would run far
    // outside the buffer.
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
    // At least one byte is requested even for an empty file, so null here means only that memory
    // ran out.
    if (!*bytes) return imagingOutOfMemory;
    // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
    if (!file.empty()) std::memcpy(*bytes, file.data(), file.size());
    *size = file.size();
    return imagingOk;
}

// The braces zero the whole record: pointers start null and flags false. The state checks and the
// release of half-made objects rely on that. Failure gives null instead of an exception.
template <typename T>
T* newRecord() {
    return new (std::nothrow) T{};
}

}  // namespace

ImagingStatus imagingCreateFactory(ImagingFactory** factory) {
    if (!factory) return imagingInvalidArgument;
    *factory = nullptr;
    // Any non-zero answer counts as a fault, imagingFalse included. The hook is asked after the
    // out-parameter is nulled and before anything is allocated, so an injected fault leaves null
    // behind and leaks nothing; the other create steps keep this order.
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
    // A stream is set up once; pointing it at other bytes takes a new stream.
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
    // The decoder takes the pointer and size, not the stream itself. `ownedBytes` stays null, so
    // releasing the decoder does not free the caller's bytes.
    made->bytes = stream->bytes;
    made->size = stream->size;
    // On failure the decoder is released through closeDecoder, which therefore has to cope with a
    // decoder that was only partly opened.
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
    // The file's bytes go straight into the decoder record, so the one release below frees them
    // whether reading or opening failed. If reading failed early, the pointer is still null and
    // free ignores it.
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
    // A fault injected here returns before `frameTaken` is set, so the frame can still be asked
    // for; a real header failure below cannot be retried.
    if (ImagingStatus fault = injectedFault(ImagingStep::getFrame)) return fault;
    ImagingFrame* made = newRecord<ImagingFrame>();
    if (!made) return imagingOutOfMemory;
    made->decoder = decoder;
    ImagingStatus status = readFrameHeader(decoder, made);
    // A failed read leaves the decoder's stream part-way; no second try.
    decoder->frameTaken = true;
    if (status != imagingOk) {
        delete made;
        return status;
    }
    *frame = made;
    return imagingOk;
}

// Gives an unlinked record. It can be created before the converter exists, because the two are
// joined only in imagingInitializeFlipRotator.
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
    // An enum class with an int base can hold any int, so a cast value outside the two formats is
    // turned away here rather than reaching decodeFrame.
    if (format != ImagingPixelFormat::bgra32Premultiplied && format != ImagingPixelFormat::rgba32Premultiplied)
        return imagingUnsupported;
    if (converter->source) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::initializeConverter)) return fault;
    converter->source = source;
    converter->format = format;
    return imagingOk;
}

// The converter need not be initialized yet: only its pointer is stored, and a converter still
// without a frame shows up as imagingWrongState when pixels are copied.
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

// Returns the size stored in the frame, without decoding. It holds for the flipped copy too, since
// a vertical flip keeps both sides.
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
    // Here the hook comes before the argument checks, which are left to copyConverted.
    if (ImagingStatus fault = injectedFault(ImagingStep::copyPixels)) return fault;
    return copyConverted(converter, stride, bufferSize, buffer);
}

ImagingStatus imagingCopyPixelsFlipped(ImagingFlipRotator* flip, uint32_t stride, size_t bufferSize,
                                       unsigned char* buffer) {
    if (!flip) return imagingInvalidArgument;
    if (!flip->initialized) return imagingWrongState;
    if (ImagingStatus fault = injectedFault(ImagingStep::copyPixels)) return fault;
    ImagingStatus status = copyConverted(flip->source, stride, bufferSize, buffer);
    // Rows are flipped in place after the decode, and only when it succeeded. Success also proves
    // that the converter and its frame are not null, which the double dereference below depends
    // on.
    if (status == imagingOk && flip->transform == ImagingTransform::flipVertical) {
        flipRows(buffer, stride, flip->source->source->height);
    }
    return status;
}

bool imagingPeekSize(const unsigned char* bytes, size_t size, uint32_t* width, uint32_t* height) {
    if (!bytes || !width || !height) return false;
    // The decoder is filled in by hand because the create step would consult the fault hook. It
    // lives on the heap because imagingRelease deletes it.
    ImagingDecoder* decoder = newRecord<ImagingDecoder>();
    if (!decoder) return false;
    decoder->bytes = bytes;
    decoder->size = size;
    // The size is read only if opening worked; the decoder is released either way.
    const bool known = openDecoder(decoder) == imagingOk && readPictureSize(decoder, width, height);
    imagingRelease(decoder);
    return known;
}

// Pixel buffers come from the C library's heap like any block: where the
// program shares one heap (shareOneHeap), a freed picture's pages are the
// ones the driver's next texture takes, already in memory.
unsigned char* imagingAllocatePixels(size_t bytes) {
    // The hook's status is lost here, since the caller sees only null; decodeImage reports it as
    // imagingOutOfMemory.
    if (injectedFault(ImagingStep::allocatePixels) != imagingOk) return nullptr;
    // malloc(0) may return null, which callers would take for a lack of memory.
    return static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
}

void imagingFreePixels(unsigned char* pixels) { std::free(pixels); }

void imagingRelease(ImagingFactory* factory) { delete factory; }
void imagingRelease(ImagingStream* stream) { delete stream; }

// Unlike the other releases this one needs its own null test, as it reads the record before
// deleting it. The reader is closed before the bytes it was opened on are freed.
void imagingRelease(ImagingDecoder* decoder) {
    if (!decoder) return;
    closeDecoder(decoder);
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
    // Runs on every return from decodeImage; members never reached are still null. The flip
    // rotator goes before the converter, although it is created earlier, because it holds the
    // pointer to the converter.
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
    // Later failures are reported to the caller but not recorded. If flip set-up fails with -100,
    // the copy then fails with imagingWrongState, and the result still shows -100 and
    // initializeFlipRotator.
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
    // A path takes precedence: when it is set, `bytes` and `size` are ignored and no stream is
    // made.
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
    // The || operators run the steps in order and stop at the first failure. The `until` test
    // comes last, so a set-up-only call returns imagingOk with no pixels and a size of 0 x 0.
    if (failed(result, imagingGetFrame(chain.decoder, 0, &chain.frame), S::getFrame) ||
        failed(result, imagingCreateFlipRotator(chain.factory, &chain.flip), S::createFlipRotator) ||
        failed(result, imagingCreateFormatConverter(chain.factory, &chain.converter), S::createConverter) ||
        failed(result, imagingInitializeConverter(chain.converter, chain.frame, format), S::initializeConverter) ||
        until == DecodeUntil::setUp)
        return result;
    // The answer is dropped on purpose, so the size is still read and returned after a failed flip
    // set-up, with the failure kept in `result`.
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
    // `bufferBytes` must not return less than `bytes`, because the copy below is told `bytes` and
    // not the allocated size. For 4x2 with mipmap levels that is 32 bytes for the picture and 32 +
    // 8 + 4 = 44 allocated.
    unsigned char* pixels = imagingAllocatePixels(bufferBytes != nullptr ? bufferBytes(width, height) : bytes);
    if (pixels == nullptr) {
        failed(result, imagingOutOfMemory, S::allocatePixels);
        return result;
    }
    // Cannot wrap: a side is at most imagingMaxSide, and 16384 x 4 is 65536.
    const uint32_t stride = width * 4;
    const ImagingStatus copied = flip ? imagingCopyPixelsFlipped(chain.flip, stride, bytes, pixels)
                                      : imagingCopyPixels(chain.converter, stride, bytes, pixels);
    // The second test also covers a failure noted earlier, so pixels are handed out only with a
    // status of imagingOk.
    if (failed(result, copied, S::copyPixels) || result.status != imagingOk) {
        imagingFreePixels(pixels);
        return result;
    }
    // From here the caller owns the buffer; Chain does not hold it.
    result.pixels = pixels;
    return result;
}
