#include "assets/textures.h"

#include <GL/gl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "assets/imaging.h"
#include "platform/files.h"
#include "shell/gl_window.h"

bool textureFileFallback = false;

namespace {

// What was found in each uploaded picture, by texture id.
std::vector<TextureCoverage> coverages;
std::vector<char> covered;

// Ids beyond this are not the show's; their pictures go unexamined.
constexpr uint32_t coveredIds = 1024;

void recordCoverage(uint32_t id, const unsigned char* pixels, uint32_t width, uint32_t height, GLint wrap) {
    if (id >= coveredIds) return;
    if (id >= coverages.size()) {
        coverages.resize(size_t{id} + 1);
        covered.resize(size_t{id} + 1, 0);
    }
    coverages[id].alpha = imagingAlphaCoverage(pixels, width, height);
    coverages[id].repeats = wrap == GL_REPEAT;
    covered[id] = 1;
}

// The one place the loader reads the window record.
GenerateMipmapProc mipmapEntry() { return glWindow.generateMipmap; }

// What the memory route's chain came to, before the fallback flag is
// consulted. Steps 1-2 failing means no texture and no fallback; steps 3-8
// failing means fallback; the size, buffer or copy failing means no texture
// unless the flag sends the image to the file route anyway.
enum class MemoryOutcome { noImaging, chainFailed, copyFailed, decoded };

struct MemoryDecode {
    MemoryOutcome outcome = MemoryOutcome::noImaging;
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Takes the pixels: the driver has its own copy once level 0 is uploaded, so
// they are freed before the mipmaps are made, which is when the process holds
// the most (the texture, its levels and the pictures decoded ahead).
void upload(uint32_t id, unsigned char*& pixels, uint32_t width, uint32_t height, GLint wrap) {
    recordCoverage(id, pixels, width, height, wrap);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    imagingFreePixels(pixels);
    pixels = nullptr;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (GenerateMipmapProc generate = mipmapEntry()) generate(GL_TEXTURE_2D);
}

// Flip set-up (its result is not examined), size, buffer and copy: shared by
// both routes. Returns the buffer, or null with nothing left allocated.
unsigned char* copyOut(ImagingConverter* converter, ImagingFlipRotator* flip, int flipRows,
                       uint32_t* width, uint32_t* height) {
    if (flipRows) imagingInitializeFlipRotator(flip, converter, ImagingTransform::flipVertical);
    if (imagingGetSize(converter, width, height) != imagingOk) return nullptr;
    size_t bytes = size_t{*width} * *height * 4;
    unsigned char* pixels = imagingAllocatePixels(bytes);
    if (!pixels) return nullptr;
    uint32_t stride = *width * 4;
    ImagingStatus copied = flipRows ? imagingCopyPixelsFlipped(flip, stride, bytes, pixels)
                                    : imagingCopyPixels(converter, stride, bytes, pixels);
    if (copied != imagingOk) {
        imagingFreePixels(pixels);
        return nullptr;
    }
    return pixels;
}

// The memory route's imaging chain for one image. With `chainOnly` (the flag
// is already set) it stops after the converter's set-up: the image goes to
// the file route whatever the copy would give.
MemoryDecode decodeFromMemory(uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows,
                              bool chainOnly) {
    imagingSetImageTag(id);
    MemoryDecode result;
    ImagingFactory* factory = nullptr;
    ImagingStream* stream = nullptr;
    ImagingDecoder* decoder = nullptr;
    ImagingFrame* frame = nullptr;
    ImagingFlipRotator* flip = nullptr;
    ImagingConverter* converter = nullptr;
    if (imagingCreateFactory(&factory) != imagingOk) return result;
    if (imagingCreateStream(factory, &stream) != imagingOk) {
        imagingRelease(factory);
        return result;
    }
    bool chained = imagingInitializeStreamFromMemory(stream, bytes, size) == imagingOk &&
                   imagingCreateDecoderFromStream(factory, stream, &decoder) == imagingOk &&
                   imagingGetFrame(decoder, 0, &frame) == imagingOk &&
                   imagingCreateFlipRotator(factory, &flip) == imagingOk &&
                   imagingCreateFormatConverter(factory, &converter) == imagingOk &&
                   imagingInitializeConverter(converter, frame,
                                              ImagingPixelFormat::bgra32Premultiplied) == imagingOk;
    if (!chained) {
        result.outcome = MemoryOutcome::chainFailed;
    } else if (chainOnly) {
        result.outcome = MemoryOutcome::copyFailed;
    } else {
        result.pixels = copyOut(converter, flip, flipRows, &result.width, &result.height);
        result.outcome = result.pixels ? MemoryOutcome::decoded : MemoryOutcome::copyFailed;
    }
    imagingRelease(flip);
    imagingRelease(converter);
    imagingRelease(frame);
    imagingRelease(decoder);
    imagingRelease(stream);
    imagingRelease(factory);
    return result;
}

// The fallback: the bytes go to the temporary file, the console says so, and
// the file route decodes them.
void takeFileRoute(uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows) {
    textureFileFallback = true;
    // Not through a link planted under the name, and only into a regular
    // file with no other name.
    if (!writeOwnFile(textureTemporaryFileName, bytes, size)) return;
    std::printf("written %d bytes.\n", static_cast<int>(size));
    std::fflush(stdout);
    loadTextureFromFile(id, textureTemporaryFileName, flipRows);
}

// Turns a chain's outcome into the texture, the fallback or nothing, as the
// flag stands now. Frees the pixels.
void finishMemoryLoad(uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows,
                      MemoryDecode& decoded) {
    switch (decoded.outcome) {
        case MemoryOutcome::noImaging:
            break;
        case MemoryOutcome::chainFailed:
            takeFileRoute(id, bytes, size, flipRows);
            break;
        case MemoryOutcome::copyFailed:
            if (textureFileFallback) takeFileRoute(id, bytes, size, flipRows);
            break;
        case MemoryOutcome::decoded:
            if (textureFileFallback) {
                takeFileRoute(id, bytes, size, flipRows);
            } else {
                upload(id, decoded.pixels, decoded.width, decoded.height, GL_CLAMP_TO_BORDER);
            }
            break;
    }
    imagingFreePixels(decoded.pixels);
    decoded.pixels = nullptr;
}

// Decoding ahead of the uploads. Workers take images in order, at most
// `window` ahead of the last upload so the pixels held stay bounded; the
// uploading thread decodes an image itself when no worker has taken it.
struct DecodePipeline {
    const TextureSource* images = nullptr;
    int count = 0;
    int window = 0;
    std::mutex lock;
    std::condition_variable changed;
    int nextClaim = 0;
    int uploaded = 0;
    bool stopped = false;
    std::vector<MemoryDecode> results;
    std::vector<char> ready;
};

// Every eighth upload, the free pages of the heaps go back to the system:
// what the driver and the decoders freed would otherwise pile up until the
// set is loaded and make the process's peak (by about 6 MiB at 1920x1080).
void returnFreedMemory(int uploadIndex) {
#if defined(__GLIBC__)
    if (uploadIndex % 8 == 7) malloc_trim(0);
#else
    (void)uploadIndex;
#endif
}

void decodeInto(DecodePipeline& pipeline, std::unique_lock<std::mutex>& held, int index) {
    const TextureSource& image = pipeline.images[index];
    held.unlock();
    MemoryDecode decoded = decodeFromMemory(image.id, image.bytes, image.size, 0, false);
    held.lock();
    pipeline.results[index] = decoded;
    pipeline.ready[index] = 1;
    pipeline.changed.notify_all();
}

void decodeWorker(DecodePipeline* pipeline) {
    std::unique_lock<std::mutex> held(pipeline->lock);
    for (;;) {
        pipeline->changed.wait(held, [pipeline] {
            return pipeline->stopped || pipeline->nextClaim >= pipeline->count ||
                   pipeline->nextClaim < pipeline->uploaded + pipeline->window;
        });
        if (pipeline->stopped || pipeline->nextClaim >= pipeline->count) return;
        decodeInto(*pipeline, held, pipeline->nextClaim++);
    }
}

}  // namespace

const TextureCoverage* textureCoverage(uint32_t id) {
    return id < covered.size() && covered[id] ? &coverages[id] : nullptr;
}

void forgetTextureCoverage() {
    coverages.clear();
    covered.clear();
}

void loadTextureFromMemory(uint32_t id, const unsigned char* bytes, uint32_t size, int flip) {
    MemoryDecode decoded = decodeFromMemory(id, bytes, size, flip, textureFileFallback);
    finishMemoryLoad(id, bytes, size, flip, decoded);
}

void loadTextureFromFile(uint32_t id, const char* path, int flip) {
    imagingSetImageTag(id | textureFileRouteTag);
    ImagingFactory* factory = nullptr;
    ImagingDecoder* decoder = nullptr;
    ImagingFrame* frame = nullptr;
    ImagingFlipRotator* flipper = nullptr;
    ImagingConverter* converter = nullptr;
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    if (imagingCreateFactory(&factory) == imagingOk &&
        imagingCreateDecoderFromFilename(factory, path, &decoder) == imagingOk &&
        imagingGetFrame(decoder, 0, &frame) == imagingOk &&
        imagingCreateFlipRotator(factory, &flipper) == imagingOk &&
        imagingCreateFormatConverter(factory, &converter) == imagingOk &&
        imagingInitializeConverter(converter, frame, ImagingPixelFormat::bgra32Premultiplied) ==
            imagingOk) {
        pixels = copyOut(converter, flipper, flip, &width, &height);
    }
    if (pixels) upload(id, pixels, width, height, GL_REPEAT);
    imagingFreePixels(pixels);
    imagingRelease(flipper);
    imagingRelease(converter);
    imagingRelease(frame);
    imagingRelease(decoder);
    imagingRelease(factory);
}

void loadTextureSet(const TextureSource* images, int count, int decodeWorkers) {
    if (count <= 0) return;
    DecodePipeline pipeline;
    pipeline.images = images;
    pipeline.count = count;
    pipeline.window = decodeWorkers + 2;
    pipeline.results.resize(static_cast<size_t>(count));
    pipeline.ready.assign(static_cast<size_t>(count), 0);
    std::vector<std::thread> workers;
    // Once the flag is set, every image takes the file route on this thread
    // and decoding ahead is wasted.
    if (!textureFileFallback) {
        for (int i = 0; i < decodeWorkers && i < count; ++i) {
            try {
                workers.emplace_back(decodeWorker, &pipeline);
            } catch (const std::system_error&) {
                break;  // fewer helpers; this thread decodes what nobody takes
            }
        }
    }
    for (int index = 0; index < count; ++index) {
        const TextureSource& image = images[index];
        if (textureFileFallback) {
            loadTextureFromMemory(image.id, image.bytes, image.size, 0);
            continue;
        }
        std::unique_lock<std::mutex> held(pipeline.lock);
        while (!pipeline.ready[static_cast<size_t>(index)]) {
            if (pipeline.nextClaim == index) {
                decodeInto(pipeline, held, pipeline.nextClaim++);
            } else {
                pipeline.changed.wait(held);
            }
        }
        MemoryDecode decoded = pipeline.results[static_cast<size_t>(index)];
        pipeline.results[static_cast<size_t>(index)].pixels = nullptr;
        held.unlock();
        finishMemoryLoad(image.id, image.bytes, image.size, 0, decoded);
        returnFreedMemory(index);
        held.lock();
        pipeline.uploaded = index + 1;
        if (textureFileFallback) pipeline.stopped = true;
        pipeline.changed.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    // Images decoded ahead of a fallback are not used.
    for (MemoryDecode& left : pipeline.results) imagingFreePixels(left.pixels);
}
