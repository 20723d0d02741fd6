// The texture loader: the 40 embedded images become GL textures 1 to 40.
//
// Contract: images decode from their embedded bytes; once one fails to, it
// and every later image go through the temporary file
// "temp_WinXPcompatibility.png" in the working directory, announced by the
// console line "written %d bytes.\n". A failing image gets no texture and the
// loop goes on; the caller learns of nothing. Memory-route textures clamp to
// the border, file-route textures repeat. The temporary file is never
// followed through a symbolic link and only ever a regular file; when it
// cannot be opened that way the image gets no texture. Needs the GL context
// current on the calling thread; decoding may run on worker threads, but
// every GL call, the console line and the file are made on the calling
// thread, in id order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/alpha_coverage.h"
#include "assets/imaging.h"
#include "platform/gl_functions.h"

// glGenerateMipmap as the context gives it (GlFunctions::generateMipmap).
using GenerateMipmapProc = PFNGLGENERATEMIPMAPPROC;

struct TextureSetDecoding;

// What an upload found in its picture (textureCoverage below).
struct TextureCoverage {
    AlphaCoverage alpha;
    bool repeats = false;
};

// A picture that went up inside a transparent texel of padding (see
// bindPicture): its size without the padding; 0 x 0 for one without.
struct TexturePadding {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The loader's state: the mipmap routine it is given (its presence says the
// driver keeps mipmap levels), the file route's flag, set for good once one
// image has taken that route, the embedded set's decoding when it was begun
// early, and what the uploads found in their pictures.
struct TextureLoader {
    GenerateMipmapProc generateMipmap = nullptr;  // null: no mipmaps
    bool textureFileFallback = false;
    TextureSetDecoding* embeddedDecoding = nullptr;
    std::vector<TextureCoverage> coverages;  // what was found in each uploaded picture, by texture id
    std::vector<char> covered;
    int borderClamp = -1;                 // whether the GL clamps to the border: -1 until asked
    std::vector<TexturePadding> padding;  // by texture id
    bool textureMatrixSet = false;        // bindPicture left a mapping in the texture matrix
    std::vector<uint32_t> names;          // by id: the GL name of a picture replaced in steps; 0: the id itself
    // Pictures from a content folder: one that fails to decode gets no
    // texture (its caller puts the built-in one in its place) instead of
    // sending it and every later one to the file route.
    bool noFileRoute = false;
};

// Binds picture `id` for drawing with texture coordinates over the unit
// square. Where the GL has no clamping to the border (WebGL), a picture that
// clamps to it went up with a transparent texel of padding on every side and
// clamps to that edge, which samples as the border does (the levels below
// level 0, never sampled, do not go up there); the texture matrix then maps
// the unit square onto the picture inside the padding. Elsewhere it is
// glBindTexture. Leaves the matrix mode GL_MODELVIEW.
void bindPicture(TextureLoader& loader, uint32_t id);

void loadEmbeddedTextures(TextureLoader& loader);
void loadTextureFromMemory(TextureLoader& loader, uint32_t id, const unsigned char* bytes, uint32_t size, int flip);
void loadTextureFromFile(TextureLoader& loader, uint32_t id, const char* path, int flip);

constexpr char textureTemporaryFileName[] = "temp_WinXPcompatibility.png";

// One encoded image and the texture name it goes to.
struct TextureSource {
    uint32_t id;
    const unsigned char* bytes;
    uint32_t size;
};

// Loads `count` images in the order given, with the same results as calling
// loadTextureFromMemory (id, bytes, size, 0) for each in turn. Up to
// `decodeWorkers` threads decode ahead while this thread uploads; 0 decodes
// everything on this thread.
void loadTextureSet(TextureLoader& loader, const TextureSource* images, int count, int decodeWorkers);
constexpr int textureDecodeWorkers = 2;

// The same in two halves, so that decoding can run while the display and the
// GL context are still being brought up: beginTextureSet needs no GL context
// and starts the workers, which decode up to `window` images ahead of the
// uploads (each with its mipmap levels when `levels` is set);
// finishTextureSet, on the thread with the GL context, uploads them in order
// with the same results as loadTextureSet (levels go up only where the
// driver offers mipmap generation) and releases the decoding. The images
// must stay in place until then.
TextureSetDecoding* beginTextureSet(const TextureLoader& loader, const TextureSource* images, int count,
                                    int decodeWorkers, int window, bool levels);
void finishTextureSet(TextureLoader& loader, TextureSetDecoding* decoding);

// Begins decoding the 40 embedded images, every one ahead, with their levels;
// loadEmbeddedTextures then finishes that decoding instead of starting its
// own.
void beginEmbeddedTextureDecoding(TextureLoader& loader);

// Mipmap levels, made on the decoding side instead of by the driver (whose
// generation draws with a shader that a software rasteriser compiles anew
// for every texture shape). Made only where the driver offers mipmap
// generation; the textures' minification filter stays GL_LINEAR, so they
// are never sampled, but each is a proper downscale of the one above: every
// texel the mean of a 2x2 box, the last column or row of an odd side folded
// into the box beside it (2x3, 3x2 or 3x3), rounded to nearest. Level sizes
// are GL's: each side halved and rounded down, never below 1, down to 1x1.
// Texels are premultiplied, so all four channels average alike.
uint32_t mipmapLevelSide(uint32_t side);
// Bytes of level 0 and every level below it, 4 a texel.
size_t mipmapChainBytes(uint32_t width, uint32_t height);
// Writes the level below `source` (width x height) to `target`.
void downscaleLevel(const unsigned char* source, uint32_t width, uint32_t height, unsigned char* target);
// Fills the levels after level 0 in a buffer of mipmapChainBytes, each
// directly after the one above.
void makeMipmapLevels(unsigned char* chain, uint32_t width, uint32_t height);
// The pixels the loader decodes and uploads: premultiplied RGBA, the order in
// which GL keeps an RGBA texture, so that the driver copies them as they are
// (from BGRA it swaps every texel, which made the upload half as long again).
constexpr ImagingPixelFormat textureUploadFormat = ImagingPixelFormat::rgba32Premultiplied;
// The loader's one upload into texture `id` (textureUploadFormat, GL_LINEAR,
// wrapping as `wrap` says): level 0 and, when `levels` is set, the levels
// below it that follow it in `pixels`. Needs the GL context; keeps nothing
// and frees nothing.
void uploadTextureLevels(uint32_t id, const unsigned char* pixels, uint32_t width, uint32_t height, int wrap,
                         bool levels);

// Replacing a picture that is shown (a content folder's save): decoded off
// the GL thread, with its levels when `levels` is set (textureLevelsKept),
// then uploaded as the memory route uploads (clamped to the transparent
// border, its coverage recorded).
struct DecodedPicture {
    unsigned char* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    AlphaCoverage coverage;
};
bool textureLevelsKept(const TextureLoader& loader);
// Needs no GL context; false, holding nothing, when the bytes are no picture
// the loader takes (cut off, broken, of an unknown kind).
bool decodePicture(uint32_t id, const unsigned char* bytes, uint32_t size, bool levels, DecodedPicture* picture);
// Needs the GL context; frees the pixels.
void replacePicture(TextureLoader& loader, uint32_t id, DecodedPicture& picture, bool levels);
void freeDecodedPicture(DecodedPicture& picture);

// The same in steps of a few rows, so that no frame takes a whole large
// picture's upload: the picture goes up into a GL name of its own while the
// old one is still drawn, and bindPicture binds it from the step that
// finishes it on (the old texture deleted then). Where the GL has no border
// clamping the picture goes up whole in the first step.
struct PictureUpload {
    uint32_t id = 0;
    uint32_t name = 0;  // the GL name it goes up into; 0 until the first step
    DecodedPicture picture;
    bool levels = false;
    uint32_t level = 0;  // the level and row the next step begins at
    uint32_t row = 0;
    size_t offset = 0;  // where that level begins in the pixels
};
// Takes the pixels over.
PictureUpload beginPictureUpload(uint32_t id, DecodedPicture& picture, bool levels);
// Uploads at least one row and at most about `bytes`; true once the picture
// is in place (its pixels freed). Needs the GL context.
bool continuePictureUpload(TextureLoader& loader, PictureUpload& upload, size_t bytes);
// Drops an upload not finished (a newer save of the same picture).
void abandonPictureUpload(PictureUpload& upload);

// The imaging layer's image tag (for its test hook) is the texture id on the
// memory route and the id with this bit on the file route.
constexpr uint32_t textureFileRouteTag = 0x80000000u;

// Where each uploaded picture has texels with alpha above 0, found from its
// pixels before they are freed, and whether its texture repeats (the file
// route) rather than clamping to the transparent border. Null for an id the
// loader has not uploaded.
const TextureCoverage* textureCoverage(const TextureLoader& loader, uint32_t id);
