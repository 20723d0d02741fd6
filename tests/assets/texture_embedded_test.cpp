// The 40 embedded images through loadEmbeddedTextures under an offscreen GL
// context: textures 1 to 40 at the catalogue's sizes, all from memory, and
// every texel equal to the decoded pixel; the same when their decoding was
// begun before the context existed, with mipmap levels only where the driver
// offers mipmap generation.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "assets/embedded.h"
#include "assets/imaging.h"
#include "assets/textures.h"
#include "platform/gl_functions.h"
#include "tests/assets/imaging_fixtures.h"
#include "tests/support/offscreen_gl.h"

namespace {

namespace fs = std::filesystem;

// Loads the embedded images once per parameter case and compares what GL then holds with a table
// of sizes and with a separate decoding of the same bytes. A case sets whether decoding starts
// before the context exists and whether the loader gets the mipmap entry point. The load runs in a
// fresh temporary directory with stdout captured, so a detour through the file route would show as
// output, a set flag or a file left behind.
struct CatalogueSize {
    int width;
    int height;
};

// Ids 1 to 40.
constexpr CatalogueSize catalogue[embeddedImageCount] = {
    {1024, 1024}, {1024, 1024}, {256, 256}, {1024, 1024}, {259, 256}, {256, 256},   {259, 256},   {259, 256},
    {1024, 1024}, {266, 320},   {256, 256}, {193, 275},   {442, 668}, {362, 433},   {372, 498},   {314, 464},
    {198, 252},   {256, 256},   {196, 256}, {256, 256},   {256, 256}, {256, 256},   {256, 256},   {256, 256},
    {256, 256},   {256, 256},   {256, 256}, {256, 256},   {630, 512}, {630, 512},   {630, 512},   {630, 512},
    {630, 512},   {630, 512},   {630, 512}, {512, 512},   {256, 256}, {1024, 1024}, {1024, 1024}, {1024, 1024},
};

struct LoadCase {
    const char* name;
    bool begunEarly;  // decoding begun before the GL context exists
    bool mipmaps;     // the driver offers mipmap generation
};

class EmbeddedTexturesTest : public testing::TestWithParam<LoadCase> {};

TEST_P(EmbeddedTexturesTest, FortyTexturesFromMemoryWithTheirPixels) {
    const LoadCase& c = GetParam();
    TextureLoader loader;
    if (c.begunEarly) beginEmbeddedTextureDecoding(loader);
    std::string why;
    ASSERT_TRUE(offscreenGlCreate(16, 16, &why)) << why;
    fs::path previous = fs::current_path();
    char pattern[] = "/tmp/texture_embedded_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::current_path(pattern);
    // Looked up only once the context exists, so in the early cases decoding has begun before the
    // loader is given this pointer.
    loader.generateMipmap =
        c.mipmaps ? loadGlFunctions(offscreenGlProc).generateMipmap : nullptr;
    if (c.mipmaps) {
        ASSERT_NE(loader.generateMipmap, nullptr);
    }

    testing::internal::CaptureStdout();
    loadEmbeddedTextures(loader);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(loader.textureFileFallback);
    EXPECT_FALSE(fs::exists(textureTemporaryFileName));

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const EmbeddedImage& image : embeddedImages) {
        SCOPED_TRACE("texture " + std::to_string(image.id));
        // Ids start at 1 and the table at 0: id 5 reads catalogue[4], 259x256.
        const CatalogueSize& expected = catalogue[image.id - 1];
        glBindTexture(GL_TEXTURE_2D, image.id);
        GLint width = 0, height = 0, wrapS = 0, wrapT = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        EXPECT_EQ(width, expected.width);
        EXPECT_EQ(height, expected.height);
        EXPECT_EQ(wrapS, GL_CLAMP_TO_BORDER);
        EXPECT_EQ(wrapT, GL_CLAMP_TO_BORDER);
        GLint lastLevelWidth = 0, belowLastWidth = -1;
        // The level at which the longer side reaches 1: log2(630) is about 9.3, cut to 9, and 630
        // >> 9 is 1. A shorter side stays at 1 once it gets there, so the width there is 1 for
        // tall pictures too, such as 193x275 at level 8.
        const GLint lastLevel = GLint(std::log2(double(std::max(width, height))));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, lastLevel, GL_TEXTURE_WIDTH, &lastLevelWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, lastLevel + 1, GL_TEXTURE_WIDTH, &belowLastWidth);
        EXPECT_EQ(lastLevelWidth, c.mipmaps ? 1 : 0);
        EXPECT_EQ(belowLastWidth, 0);
        // The wrong size is already reported, and the texel comparison could only fail along with
        // it.
        if (width != expected.width || height != expected.height) continue;
        ChainResult decoded = decodeThroughChain(image.blob.data, embeddedLength(image.blob), false);
        ASSERT_EQ(decoded.status, imagingOk);
        Bytes texels(static_cast<size_t>(width) * height * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // Compared as a bool, so a mismatch prints no texel values.
        EXPECT_TRUE(texels == decoded.pixels);
    }

    // The working directory is left before it is removed; mkdtemp has put the real name into
    // pattern.
    fs::current_path(previous);
    fs::remove_all(pattern);
    offscreenGlDestroy();
}

INSTANTIATE_TEST_SUITE_P(Loads, EmbeddedTexturesTest,
                         testing::Values(LoadCase{"Plain", false, false},
                                         LoadCase{"BegunBeforeTheContext", true, false},
                                         LoadCase{"BegunBeforeTheContextWithMipmaps", true, true}),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

}  // namespace
