#include "assets/textures.h"

#include <GL/gl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>


#include "assets/imaging.h"
#include "platform/files.h"
#include "platform/pages.h"

namespace {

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
void upload(const TextureLoader& loader, uint32_t id, unsigned char*& pixels, uint32_t width, uint32_t height, GLint wrap) {
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    imagingFreePixels(pixels);
    pixels = nullptr;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (loader.generateMipmap) loader.generateMipmap(GL_TEXTURE_2D);
}

// The memory route's imaging chain for one image. With `chainOnly` (the flag
// is already set) it stops after the converter's set-up: the image goes to
// the file route whatever the copy would give.
MemoryDecode decodeFromMemory(uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows,
                              bool chainOnly) {
    imagingSetImageTag(id);
    const DecodedImage decoded =
        decodeImage({bytes, size, nullptr}, flipRows != 0, chainOnly ? DecodeUntil::setUp : DecodeUntil::pixels);
    MemoryDecode result;
    result.pixels = decoded.pixels;
    result.width = decoded.width;
    result.height = decoded.height;
    if (decoded.status == imagingOk) {
        result.outcome = chainOnly ? MemoryOutcome::copyFailed : MemoryOutcome::decoded;
        return result;
    }
    switch (decoded.failedStep) {
        case ImagingStep::createFactory:
        case ImagingStep::createStream: result.outcome = MemoryOutcome::noImaging; break;
        case ImagingStep::initializeFlipRotator:
        case ImagingStep::getSize:
        case ImagingStep::allocatePixels:
        case ImagingStep::copyPixels: result.outcome = MemoryOutcome::copyFailed; break;
        default: result.outcome = MemoryOutcome::chainFailed; break;
    }
    return result;
}

// The fallback: the bytes go to the temporary file, the console says so, and
// the file route decodes them.
void takeFileRoute(TextureLoader& loader, uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows) {
    loader.textureFileFallback = true;
    // Not through a link planted under the name, and only into a regular
    // file with no other name.
    if (!writeOwnFile(textureTemporaryFileName, bytes, size)) return;
    std::printf("written %d bytes.\n", static_cast<int>(size));
    std::fflush(stdout);
    loadTextureFromFile(loader, id, textureTemporaryFileName, flipRows);
}

// Turns a chain's outcome into the texture, the fallback or nothing, as the
// flag stands now. Frees the pixels.
void finishMemoryLoad(TextureLoader& loader, uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows,
                      MemoryDecode& decoded) {
    switch (decoded.outcome) {
        case MemoryOutcome::noImaging:
            break;
        case MemoryOutcome::chainFailed:
            takeFileRoute(loader, id, bytes, size, flipRows);
            break;
        case MemoryOutcome::copyFailed:
            if (loader.textureFileFallback) takeFileRoute(loader, id, bytes, size, flipRows);
            break;
        case MemoryOutcome::decoded:
            if (loader.textureFileFallback) {
                takeFileRoute(loader, id, bytes, size, flipRows);
            } else {
                upload(loader, id, decoded.pixels, decoded.width, decoded.height, GL_CLAMP_TO_BORDER);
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
    if (uploadIndex % 8 == 7) returnFreedHeapMemory();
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

void loadTextureFromMemory(TextureLoader& loader, uint32_t id, const unsigned char* bytes, uint32_t size, int flip) {
    MemoryDecode decoded = decodeFromMemory(id, bytes, size, flip, loader.textureFileFallback);
    finishMemoryLoad(loader, id, bytes, size, flip, decoded);
}

void loadTextureFromFile(TextureLoader& loader, uint32_t id, const char* path, int flip) {
    imagingSetImageTag(id | textureFileRouteTag);
    DecodedImage decoded = decodeImage({nullptr, 0, path}, flip != 0, DecodeUntil::pixels);
    if (decoded.pixels) upload(loader, id, decoded.pixels, decoded.width, decoded.height, GL_REPEAT);
    imagingFreePixels(decoded.pixels);
}

void loadTextureSet(TextureLoader& loader, const TextureSource* images, int count, int decodeWorkers) {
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
    if (!loader.textureFileFallback) {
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
        if (loader.textureFileFallback) {
            loadTextureFromMemory(loader, image.id, image.bytes, image.size, 0);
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
        finishMemoryLoad(loader, image.id, image.bytes, image.size, 0, decoded);
        returnFreedMemory(index);
        held.lock();
        pipeline.uploaded = index + 1;
        if (loader.textureFileFallback) pipeline.stopped = true;
        pipeline.changed.notify_all();
    }
    for (std::thread& worker : workers) worker.join();
    // Images decoded ahead of a fallback are not used.
    for (MemoryDecode& left : pipeline.results) imagingFreePixels(left.pixels);
}
