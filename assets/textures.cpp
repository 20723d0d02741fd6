#include "assets/textures.h"

#include "assets/textures_testing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "assets/imaging.h"
#include "platform/files.h"

namespace {

// The mipmap routine itself is not called: its presence says the driver
// keeps mipmap levels, and the loader makes them itself.
bool driverKeepsLevels(const TextureLoader& loader) { return loader.generateMipmap != nullptr; }

// Ids beyond this are not the show's; their pictures go unexamined.
constexpr uint32_t coveredIds = 1024;

void recordCoverage(TextureLoader& loader, uint32_t id, AlphaCoverage& alpha, GLint wrap) {
    if (id >= coveredIds) return;
    if (id >= loader.coverages.size()) {
        loader.coverages.resize(size_t{id} + 1);
        loader.covered.resize(size_t{id} + 1, 0);
    }
    loader.coverages[id].alpha = std::move(alpha);
    loader.coverages[id].repeats = wrap == GL_REPEAT;
    loader.covered[id] = 1;
}

// What the memory route's chain came to, before the fallback flag is
// consulted. No factory or stream means no texture and no fallback; a
// failure from the stream's set-up to the converter's means fallback; the
// flip set-up, size, buffer or copy failing means no texture unless the flag
// sends the image to the file route anyway.
enum class MemoryOutcome { noImaging, chainFailed, copyFailed, decoded };

struct MemoryDecode {
    MemoryOutcome outcome = MemoryOutcome::noImaging;
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    AlphaCoverage coverage;  // of level 0, found where it was decoded
};

// Takes the pixels (level 0, followed by the levels below it when `levels`
// is set) and frees them once the driver has its copy; keeps their coverage.
// Asked once: WebGL refuses the border wrap mode.
bool borderClampOffered(TextureLoader& loader) {
    if (loader.borderClamp < 0) {
        // Errors left by earlier calls must not be taken for this one's; a
        // lost context answers with an error for ever, hence the bound.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glBindTexture(GL_TEXTURE_2D, probe);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        loader.borderClamp = glGetError() == GL_NO_ERROR ? 1 : 0;
        glDeleteTextures(1, &probe);
    }
    return loader.borderClamp == 1;
}

// Level 0 inside a transparent texel on every side, clamped to its edge.
void uploadPadded(TextureLoader& loader, uint32_t id, const unsigned char* pixels, uint32_t width, uint32_t height) {
    const uint32_t paddedWidth = width + 2;
    std::vector<unsigned char> padded(size_t{paddedWidth} * (height + 2) * 4, 0);
    if (pixels != nullptr) {
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&padded[(size_t{y + 1} * paddedWidth + 1) * 4], pixels + size_t{y} * width * 4,
                        size_t{width} * 4);
    }
    uploadTextureLevels(id, pixels != nullptr ? padded.data() : nullptr, paddedWidth, height + 2, GL_CLAMP_TO_EDGE,
                        false);
    if (id >= loader.padding.size()) loader.padding.resize(size_t{id} + 1);
    loader.padding[id] = TexturePadding{width, height};
}

void upload(TextureLoader& loader, uint32_t id, unsigned char*& pixels, uint32_t width, uint32_t height, GLint wrap,
            bool levels, AlphaCoverage& coverage) {
    recordCoverage(loader, id, coverage, wrap);
    if (wrap == GL_CLAMP_TO_BORDER && !borderClampOffered(loader)) {
        uploadPadded(loader, id, pixels, width, height);
    } else {
        if (id < loader.padding.size()) loader.padding[id] = TexturePadding{};
        uploadTextureLevels(id, pixels, width, height, wrap, levels);
    }
    imagingFreePixels(pixels);
    pixels = nullptr;
}

}  // namespace

void uploadTextureLevels(uint32_t id, const unsigned char* pixels, uint32_t width, uint32_t height, int wrap,
                         bool levels) {
    glBindTexture(GL_TEXTURE_2D, id);
    // A mipmap filter while level 0 goes up tells the driver that levels
    // follow, so it makes room for the whole chain at once; otherwise Mesa
    // sizes the storage for level 0 alone and, once level 1 arrives, holds
    // level 0 twice until the texture is first drawn. The filter is set to
    // GL_LINEAR below like every texture's.
    if (levels) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // GL_RGBA names the four components (the count 4 means the same to
    // desktop GL, and nothing to WebGL).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels);
    if (levels && pixels != nullptr) {
        const unsigned char* level = pixels + size_t{width} * height * 4;
        for (GLint n = 1; width > 1 || height > 1; ++n) {
            width = mipmapLevelSide(width);
            height = mipmapLevelSide(height);
            glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += size_t{width} * height * 4;
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

namespace {

// Room for the mipmap levels behind level 0.
size_t levelChainBytes(uint32_t width, uint32_t height) { return mipmapChainBytes(width, height); }

// One image through the imaging chain, with its mipmap levels made behind
// level 0 when `levels` is set.
DecodedImage decodeWithLevels(const ImagingSource& source, int flipRows, DecodeUntil until, bool levels) {
    DecodedImage decoded =
        decodeImage(source, flipRows != 0, until, levels ? levelChainBytes : nullptr, textureUploadFormat);
    if (levels && decoded.pixels) makeMipmapLevels(decoded.pixels, decoded.width, decoded.height);
    return decoded;
}

// The memory route's imaging chain for one image. With `chainOnly` (the flag
// is already set) it stops after the converter's set-up: the image goes to
// the file route whatever the copy would give.
MemoryDecode decodeFromMemory(uint32_t id, const unsigned char* bytes, uint32_t size, int flipRows, bool chainOnly,
                              bool levels) {
    imagingSetImageTag(id);
    const DecodedImage decoded = decodeWithLevels({bytes, size, nullptr}, flipRows,
                                                  chainOnly ? DecodeUntil::setUp : DecodeUntil::pixels, levels);
    MemoryDecode result;
    result.pixels = decoded.pixels;
    result.width = decoded.width;
    result.height = decoded.height;
    if (decoded.status == imagingOk) {
        result.outcome = chainOnly ? MemoryOutcome::copyFailed : MemoryOutcome::decoded;
        if (result.pixels) result.coverage = imagingAlphaCoverage(result.pixels, result.width, result.height);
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
                      MemoryDecode& decoded, bool levels) {
    switch (decoded.outcome) {
        case MemoryOutcome::noImaging: break;
        case MemoryOutcome::chainFailed:
            if (!loader.noFileRoute) takeFileRoute(loader, id, bytes, size, flipRows);
            break;
        case MemoryOutcome::copyFailed:
            if (loader.textureFileFallback && !loader.noFileRoute) takeFileRoute(loader, id, bytes, size, flipRows);
            break;
        case MemoryOutcome::decoded:
            if (loader.textureFileFallback) {
                takeFileRoute(loader, id, bytes, size, flipRows);
            } else {
                upload(loader, id, decoded.pixels, decoded.width, decoded.height, GL_CLAMP_TO_BORDER, levels,
                       decoded.coverage);
            }
            break;
    }
    imagingFreePixels(decoded.pixels);
    decoded.pixels = nullptr;
}

// Decoding ahead of the uploads, at most `window` images ahead of the last
// upload so the pixels held stay bounded. Until the uploads begin, workers
// take the costliest image nobody has taken yet: in id order the set's
// three large pictures came last, and the uploads waited for them. Once
// they begin, every thread takes the first image in id order that nobody
// has, the one needed soonest; the uploading thread, while the image it
// needs next is not ready, decodes one itself instead of waiting.
struct DecodePipeline {
    const TextureSource* images = nullptr;
    int count = 0;
    int window = 0;
    bool levels = false;      // mipmap levels made beside level 0
    std::vector<int> byCost;  // the images' indices, costliest first
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> taken;
    bool uploading = false;
    int uploaded = 0;
    bool stopped = false;
    std::vector<MemoryDecode> results;
    std::vector<char> ready;
};

// A decode's cost, in the time of one texel: every texel is unfiltered,
// converted and boxed into the levels, and every compressed byte inflated,
// which takes about as long as 25 texels (libspng over zlib, here). A
// picture whose header cannot be read counts by its bytes alone.
uint64_t decodeCost(const TextureSource& image) {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint64_t texels = imagingPeekSize(image.bytes, image.size, &width, &height) ? uint64_t{width} * height : 0;
    return texels + 25 * uint64_t{image.size};
}

void orderByCost(DecodePipeline& pipeline) {
    std::vector<uint64_t> costs(static_cast<size_t>(pipeline.count));
    for (int i = 0; i < pipeline.count; ++i) costs[size_t(i)] = decodeCost(pipeline.images[i]);
    pipeline.byCost.resize(static_cast<size_t>(pipeline.count));
    for (int i = 0; i < pipeline.count; ++i) pipeline.byCost[size_t(i)] = i;
    std::stable_sort(pipeline.byCost.begin(), pipeline.byCost.end(),
                     [&costs](int a, int b) { return costs[size_t(a)] > costs[size_t(b)]; });
}

bool withinWindow(const DecodePipeline& pipeline, int index) { return index < pipeline.uploaded + pipeline.window; }

// The image to decode next, within the window, that nobody has taken; -1
// for none.
int nextToTake(const DecodePipeline& pipeline) {
    if (pipeline.uploading) {
        for (int index = pipeline.uploaded; index < pipeline.count && withinWindow(pipeline, index); ++index)
            if (!pipeline.taken[size_t(index)]) return index;
        return -1;
    }
    for (int index : pipeline.byCost)
        if (!pipeline.taken[size_t(index)] && withinWindow(pipeline, index)) return index;
    return -1;
}

bool allTaken(const DecodePipeline& pipeline) {
    return std::all_of(pipeline.taken.begin(), pipeline.taken.end(), [](char t) { return t != 0; });
}

void decodeInto(DecodePipeline& pipeline, std::unique_lock<std::mutex>& held, int index) {
    const TextureSource& image = pipeline.images[index];
    pipeline.taken[size_t(index)] = 1;
    held.unlock();
    MemoryDecode decoded = decodeFromMemory(image.id, image.bytes, image.size, 0, false, pipeline.levels);
    held.lock();
    pipeline.results[index] = decoded;
    pipeline.ready[index] = 1;
    pipeline.changed.notify_all();
}

void decodeWorker(DecodePipeline* pipeline) {
    std::unique_lock<std::mutex> held(pipeline->lock);
    for (;;) {
        int next = -1;
        pipeline->changed.wait(held, [pipeline, &next] {
            next = nextToTake(*pipeline);
            return pipeline->stopped || next >= 0 || allTaken(*pipeline);
        });
        if (pipeline->stopped || next < 0) return;
        decodeInto(*pipeline, held, next);
    }
}

}  // namespace

uint32_t mipmapLevelSide(uint32_t side) { return side > 1 ? side / 2 : 1; }

size_t mipmapChainBytes(uint32_t width, uint32_t height) {
    size_t bytes = size_t{width} * height * 4;
    while (width > 1 || height > 1) {
        width = mipmapLevelSide(width);
        height = mipmapLevelSide(height);
        bytes += size_t{width} * height * 4;
    }
    return bytes;
}

namespace {

// One texel of the level below in general: the rounded mean of its box,
// 1 to 3 texels on each side.
void downscaleBox(const unsigned char* source, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                  unsigned char* out) {
    // Where a box starts on one axis and how many source texels it takes.
    auto span = [](uint32_t side, uint32_t i, uint32_t* first) -> uint32_t {
        if (side == 1) {
            *first = 0;
            return 1;
        }
        *first = 2 * i;
        return i + 1 == mipmapLevelSide(side) && side % 2 == 1 ? 3 : 2;
    };
    uint32_t top = 0, left = 0;
    const uint32_t rows = span(height, y, &top);
    const uint32_t columns = span(width, x, &left);
    const uint32_t count = rows * columns;
    uint32_t sum[4] = {0, 0, 0, 0};
    for (uint32_t r = 0; r < rows; ++r) {
        const unsigned char* texel = source + (size_t{top} + r) * width * 4 + size_t{left} * 4;
        for (uint32_t c = 0; c < columns; ++c, texel += 4)
            for (int k = 0; k < 4; ++k) sum[k] += texel[k];
    }
    for (int k = 0; k < 4; ++k) out[k] = static_cast<unsigned char>((sum[k] + count / 2) / count);
}

}  // namespace

void downscaleLevel(const unsigned char* source, uint32_t width, uint32_t height, unsigned char* target) {
    const uint32_t targetWidth = mipmapLevelSide(width);
    const uint32_t targetHeight = mipmapLevelSide(height);
    const size_t stride = size_t{width} * 4;
    // Almost every box is 2x2: those go straight, without a division; only an
    // odd side's last column or row, or a side of 1, takes the general way.
    const uint32_t plainRows = height < 2 ? 0 : targetHeight - height % 2;
    const uint32_t plainColumns = width < 2 ? 0 : targetWidth - width % 2;
    for (uint32_t y = 0; y < targetHeight; ++y) {
        unsigned char* out = target + size_t{y} * targetWidth * 4;
        uint32_t x = 0;
        if (y < plainRows) {
            const unsigned char* upper = source + size_t{2 * y} * stride;
            const unsigned char* lower = upper + stride;
            // Four texels as 32-bit words; the even and the odd channels
            // summed apart in 16-bit lanes, rounded and halved twice.
            for (; x < plainColumns; ++x, upper += 8, lower += 8, out += 4) {
                uint32_t texels[4];
                std::memcpy(texels, upper, 8);
                std::memcpy(texels + 2, lower, 8);
                uint32_t even = 0x00020002u, odd = 0x00020002u;
                for (uint32_t texel : texels) {
                    even += texel & 0x00ff00ffu;
                    odd += (texel >> 8) & 0x00ff00ffu;
                }
                const uint32_t mean = ((even >> 2) & 0x00ff00ffu) | ((odd >> 2) & 0x00ff00ffu) << 8;
                std::memcpy(out, &mean, 4);
            }
        }
        for (; x < targetWidth; ++x, out += 4) downscaleBox(source, width, height, x, y, out);
    }
}

void makeMipmapLevels(unsigned char* chain, uint32_t width, uint32_t height) {
    unsigned char* level = chain;
    while (width > 1 || height > 1) {
        unsigned char* next = level + size_t{width} * height * 4;
        downscaleLevel(level, width, height, next);
        width = mipmapLevelSide(width);
        height = mipmapLevelSide(height);
        level = next;
    }
}

void bindPicture(TextureLoader& loader, uint32_t id) {
    glBindTexture(GL_TEXTURE_2D, id < loader.names.size() && loader.names[id] != 0 ? loader.names[id] : id);
    const TexturePadding padding = id < loader.padding.size() ? loader.padding[id] : TexturePadding{};
    if (padding.width == 0 && !loader.textureMatrixSet) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    loader.textureMatrixSet = padding.width != 0;
    if (loader.textureMatrixSet) {
        // s' = (s * width + 1) / (width + 2): the unit square onto the
        // texels inside the padding.
        const double paddedWidth = double(padding.width) + 2.0;
        const double paddedHeight = double(padding.height) + 2.0;
        glTranslated(1.0 / paddedWidth, 1.0 / paddedHeight, 0.0);
        glScaled(double(padding.width) / paddedWidth, double(padding.height) / paddedHeight, 1.0);
    }
    glMatrixMode(GL_MODELVIEW);
}

const TextureCoverage* textureCoverage(const TextureLoader& loader, uint32_t id) {
    return id < loader.covered.size() && loader.covered[id] ? &loader.coverages[id] : nullptr;
}

void forgetTextureCoverage(TextureLoader& loader) {
    loader.coverages.clear();
    loader.covered.clear();
}

bool textureLevelsKept(const TextureLoader& loader) { return driverKeepsLevels(loader); }

bool decodePicture(uint32_t id, const unsigned char* bytes, uint32_t size, bool levels, DecodedPicture* picture) {
    MemoryDecode decoded = decodeFromMemory(id, bytes, size, 0, false, levels);
    if (decoded.outcome != MemoryOutcome::decoded || decoded.pixels == nullptr) {
        imagingFreePixels(decoded.pixels);
        return false;
    }
    picture->pixels = decoded.pixels;
    picture->width = decoded.width;
    picture->height = decoded.height;
    picture->coverage = std::move(decoded.coverage);
    return true;
}

void replacePicture(TextureLoader& loader, uint32_t id, DecodedPicture& picture, bool levels) {
    if (picture.pixels == nullptr) return;
    upload(loader, id, picture.pixels, picture.width, picture.height, GL_CLAMP_TO_BORDER, levels, picture.coverage);
}

namespace {

// The GL name picture `id` is drawn from now, and the name it takes from now on.
GLuint pictureName(const TextureLoader& loader, uint32_t id) {
    return id < loader.names.size() && loader.names[id] != 0 ? loader.names[id] : id;
}

void takePictureName(TextureLoader& loader, uint32_t id, GLuint name) {
    const GLuint old = pictureName(loader, id);
    if (id >= loader.names.size()) loader.names.resize(size_t{id} + 1, 0);
    loader.names[id] = name;
    if (old != name) glDeleteTextures(1, &old);
}

}  // namespace

PictureUpload beginPictureUpload(uint32_t id, DecodedPicture& picture, bool levels) {
    PictureUpload upload;
    upload.id = id;
    upload.picture = std::move(picture);
    picture.pixels = nullptr;
    upload.levels = levels;
    return upload;
}

bool continuePictureUpload(TextureLoader& loader, PictureUpload& upload, size_t bytes) {
    DecodedPicture& picture = upload.picture;
    if (picture.pixels == nullptr) return true;
    if (upload.name == 0) {
        if (!borderClampOffered(loader)) {
            // Padded pictures go up whole, into the name the id is drawn from.
            replacePicture(loader, upload.id, picture, upload.levels);
            return true;
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        upload.name = name;
        // Room for every level at once, nothing in it yet; the mipmap filter
        // while level 0 is made tells the driver that levels follow (see
        // uploadTextureLevels).
        glBindTexture(GL_TEXTURE_2D, name);
        if (upload.levels) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        uint32_t width = picture.width, height = picture.height;
        for (GLint n = 0;; ++n) {
            glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            if (!upload.levels || (width == 1 && height == 1)) break;
            width = mipmapLevelSide(width);
            height = mipmapLevelSide(height);
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    }
    glBindTexture(GL_TEXTURE_2D, upload.name);
    size_t spent = 0;
    for (;;) {
        uint32_t width = picture.width, height = picture.height;
        for (uint32_t n = 0; n < upload.level; ++n) {
            width = mipmapLevelSide(width);
            height = mipmapLevelSide(height);
        }
        const size_t rowBytes = size_t{width} * 4;
        uint32_t rows = uint32_t(std::max<size_t>(1, (bytes > spent ? bytes - spent : 0) / rowBytes));
        if (spent > 0 && spent + rowBytes > bytes) break;
        rows = std::min(rows, height - upload.row);
        glTexSubImage2D(GL_TEXTURE_2D, GLint(upload.level), 0, GLint(upload.row), GLsizei(width), GLsizei(rows),
                        GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels + upload.offset + size_t{upload.row} * rowBytes);
        spent += size_t{rows} * rowBytes;
        upload.row += rows;
        if (upload.row < height) continue;
        upload.offset += size_t{height} * rowBytes;
        upload.row = 0;
        ++upload.level;
        if (!upload.levels || (width == 1 && height == 1)) break;
    }
    const bool finished =
        upload.row == 0 &&
        (!upload.levels ? upload.level == 1 : upload.offset == mipmapChainBytes(picture.width, picture.height));
    if (!finished) return false;
    recordCoverage(loader, upload.id, picture.coverage, GL_CLAMP_TO_BORDER);
    if (upload.id < loader.padding.size()) loader.padding[upload.id] = TexturePadding{};
    takePictureName(loader, upload.id, upload.name);
    upload.name = 0;
    freeDecodedPicture(picture);
    return true;
}

void abandonPictureUpload(PictureUpload& upload) {
    if (upload.name != 0) {
        const GLuint name = upload.name;
        glDeleteTextures(1, &name);
        upload.name = 0;
    }
    freeDecodedPicture(upload.picture);
}

void freeDecodedPicture(DecodedPicture& picture) {
    imagingFreePixels(picture.pixels);
    picture.pixels = nullptr;
}

void loadTextureFromMemory(TextureLoader& loader, uint32_t id, const unsigned char* bytes, uint32_t size, int flip) {
    const bool levels = driverKeepsLevels(loader);
    MemoryDecode decoded = decodeFromMemory(id, bytes, size, flip, loader.textureFileFallback, levels);
    finishMemoryLoad(loader, id, bytes, size, flip, decoded, levels);
}

void loadTextureFromFile(TextureLoader& loader, uint32_t id, const char* path, int flip) {
    imagingSetImageTag(id | textureFileRouteTag);
    const bool levels = driverKeepsLevels(loader);
    DecodedImage decoded = decodeWithLevels({nullptr, 0, path}, flip, DecodeUntil::pixels, levels);
    if (decoded.pixels) {
        AlphaCoverage coverage = imagingAlphaCoverage(decoded.pixels, decoded.width, decoded.height);
        upload(loader, id, decoded.pixels, decoded.width, decoded.height, GL_REPEAT, levels, coverage);
    }
    imagingFreePixels(decoded.pixels);
}

// Decoding of a set, begun on worker threads and finished (uploaded) on the
// GL thread.
struct TextureSetDecoding {
    DecodePipeline pipeline;
    std::vector<std::thread> workers;
};

TextureSetDecoding* beginTextureSet(const TextureLoader& loader, const TextureSource* images, int count,
                                    int decodeWorkers, int window, bool levels) {
    auto* decoding = new TextureSetDecoding;
    DecodePipeline& pipeline = decoding->pipeline;
    pipeline.images = images;
    pipeline.count = count > 0 ? count : 0;
    pipeline.window = window;
    pipeline.levels = levels;
    pipeline.results.resize(static_cast<size_t>(pipeline.count));
    pipeline.ready.assign(static_cast<size_t>(pipeline.count), 0);
    pipeline.taken.assign(static_cast<size_t>(pipeline.count), 0);
    orderByCost(pipeline);
    // Once the flag is set, every image takes the file route on the GL
    // thread and decoding ahead is wasted.
    if (!loader.textureFileFallback) {
        for (int i = 0; i < decodeWorkers && i < pipeline.count; ++i) {
            try {
                decoding->workers.emplace_back(decodeWorker, &pipeline);
            } catch (const std::system_error&) {
                break;  // fewer helpers; the GL thread decodes what nobody takes
            }
        }
    }
    return decoding;
}

void finishTextureSet(TextureLoader& loader, TextureSetDecoding* decoding) {
    DecodePipeline& pipeline = decoding->pipeline;
    // Levels made ahead go up only where the driver keeps them.
    const bool uploadLevels = pipeline.levels && driverKeepsLevels(loader);
    {
        std::lock_guard<std::mutex> held(pipeline.lock);
        pipeline.uploading = true;
    }
    for (int index = 0; index < pipeline.count; ++index) {
        const TextureSource& image = pipeline.images[index];
        if (loader.textureFileFallback) {
            loadTextureFromMemory(loader, image.id, image.bytes, image.size, 0);
            continue;
        }
        std::unique_lock<std::mutex> held(pipeline.lock);
        while (!pipeline.ready[static_cast<size_t>(index)]) {
            const int next = nextToTake(pipeline);
            if (next >= 0) {
                decodeInto(pipeline, held, next);
            } else {
                pipeline.changed.wait(held);
            }
        }
        MemoryDecode decoded = pipeline.results[static_cast<size_t>(index)];
        pipeline.results[static_cast<size_t>(index)].pixels = nullptr;
        held.unlock();
        // The pixels freed here stay in the heap for the driver's next
        // texture; what is left over goes back once start-up is done.
        finishMemoryLoad(loader, image.id, image.bytes, image.size, 0, decoded, uploadLevels);
        held.lock();
        pipeline.uploaded = index + 1;
        if (loader.textureFileFallback) pipeline.stopped = true;
        pipeline.changed.notify_all();
    }
    for (std::thread& worker : decoding->workers) worker.join();
    // Images decoded ahead of a fallback are not used.
    for (MemoryDecode& left : pipeline.results) imagingFreePixels(left.pixels);
    delete decoding;
}

void loadTextureSet(TextureLoader& loader, const TextureSource* images, int count, int decodeWorkers) {
    if (count <= 0) return;
    finishTextureSet(
        loader, beginTextureSet(loader, images, count, decodeWorkers, decodeWorkers + 2, driverKeepsLevels(loader)));
}
