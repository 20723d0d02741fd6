// Decoding through the imaging chain: real PNG files against libpng, hostile
// files, GIFs made here, malformed and oversized inputs, the flip and the
// fault hook.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "assets/alpha_coverage.h"
#include "assets/imaging.h"
#include "assets/imaging_testing.h"
#include "tests/assets/imaging_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The error_code overload turns a folder that cannot be opened into an empty list instead of an
// exception thrown while tests are being registered. Directory order is unspecified, so the sort
// keeps the test cases in the same order from run to run.
std::vector<std::string> pngFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// googletest wants parameter names made of letters, digits and underscores, and wants them unique.
// Two files that differ only in punctuation, such as a-b.png and a_b.png, would both become a_b
// and clash.
std::string testName(const testing::TestParamInfo<std::string>& info) {
    std::string name = fs::path(info.param).stem().string();
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char from a non-ASCII file name
        // can have, hence the cast.
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Row y lands at row height - 1 - y. With width 2 and height 3 the stride is 8 bytes, so row 0
// moves to byte 16 and row 1 stays at byte 8. The rows must be tightly packed, with no padding
// between them.
Bytes reversedRows(const Bytes& pixels, uint32_t width, uint32_t height) {
    Bytes out(pixels.size());
    size_t stride = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
        std::copy_n(pixels.begin() + static_cast<long>(y * stride), stride,
                    out.begin() + static_cast<long>((height - 1 - y) * stride));
    }
    return out;
}

// The same texels with red and blue trading places (BGRA to RGBA).
Bytes swappedRedAndBlue(Bytes pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

// The image decoded into premultiplied RGBA through the whole chain.
Bytes decodedAsRgba(const Bytes& file) {
    // The null third member selects the memory route; decodeFileThroughChain fills that member
    // with a path instead.
    const DecodedImage decoded = decodeImage({file.data(), static_cast<uint32_t>(file.size()), nullptr}, false,
                                             DecodeUntil::pixels, nullptr, ImagingPixelFormat::rgba32Premultiplied);
    // A failed decode becomes an empty vector. The callers compare it with the pixels of a decode
    // that already succeeded, so the failure shows up as a mismatch.
    if (decoded.pixels == nullptr) return {};
    Bytes pixels(decoded.pixels, decoded.pixels + size_t{decoded.width} * decoded.height * 4);
    // The buffer belongs to the caller once decodeImage returns it, so it is released here, after
    // the copy has been taken.
    imagingFreePixels(decoded.pixels);
    return pixels;
}

// --- The PNG suite: every colour type and depth, interlaced or not. ---

class PngSuiteTest : public testing::TestWithParam<std::string> {};

// Two separate readings of one file must agree byte for byte, with no tolerance. The chain's
// premultiplied values therefore have to round to the nearest integer, as
// premultipliedBgraFromRgba does for the reference.
TEST_P(PngSuiteTest, DecodesToLibpngPixelsPremultipliedAsBgra) {
    Bytes file = readWholeFile(std::string(DEMO_PNGSUITE_DIR) + "/" + GetParam());
    ASSERT_FALSE(file.empty());
    ReferenceImage reference = referenceDecodePng(file);
    ASSERT_TRUE(reference.ok);
    ChainResult decoded = decodeThroughChain(file.data(), static_cast<uint32_t>(file.size()), false);
    ASSERT_EQ(decoded.status, imagingOk) << "failed at step " << static_cast<int>(decoded.failedStep);
    EXPECT_EQ(decoded.width, reference.width);
    EXPECT_EQ(decoded.height, reference.height);
    // The header alone gives the same size.
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_TRUE(imagingPeekSize(file.data(), file.size(), &width, &height));
    EXPECT_EQ(width, reference.width);
    EXPECT_EQ(height, reference.height);
    // Equal sizes are asserted first because the loop below indexes both buffers with one counter.
    ASSERT_EQ(decoded.pixels.size(), reference.bgra.size());
    // Ends as the index of the first mismatch, or as the buffer size when there is none, so a
    // failure prints one offset and not two whole images. In a picture 32 wide, offset 130 is row
    // 1 (128 bytes a row), column 0, byte 2, which is red in BGRA.
    size_t firstDifference = 0;
    while (firstDifference < decoded.pixels.size() &&
           decoded.pixels[firstDifference] == reference.bgra[firstDifference]) {
        ++firstDifference;
    }
    EXPECT_EQ(firstDifference, decoded.pixels.size()) << "first differing byte";
    // The converter's other order holds the same texels.
    EXPECT_TRUE(decodedAsRgba(file) == swappedRedAndBlue(reference.bgra)) << "as premultiplied RGBA";
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuiteTest, testing::ValuesIn(pngFilesIn(DEMO_PNGSUITE_DIR)), testName);

// --- Hostile files: decode or fail at a decoding step, never crash. ---

class PngCrasherTest : public testing::TestWithParam<std::string> {};

// The steps that may reject a file because of its contents. A failure at another step, such as
// createConverter or allocatePixels, counts as a test failure even though the file is damaged.
bool isDecodingStep(ImagingStep step) {
    return step == ImagingStep::createDecoderFromStream || step == ImagingStep::createDecoderFromFilename ||
           step == ImagingStep::getFrame || step == ImagingStep::copyPixels;
}

TEST_P(PngCrasherTest, DecodesOrFailsAtADecodingStep) {
    std::string path = std::string(DEMO_PNG_CRASHERS_DIR) + "/" + GetParam();
    // An exactly sized heap block, so the sanitizers see any read past it.
    Bytes file = readWholeFile(path);
    ChainResult fromMemory = decodeThroughChain(file.data(), static_cast<uint32_t>(file.size()), false);
    // Both outcomes are accepted, since these files need not be decodable. What is checked is that
    // a failure names a decoding step and that a success delivers exactly width * height * 4
    // bytes.
    if (fromMemory.status != imagingOk) {
        EXPECT_TRUE(isDecodingStep(fromMemory.failedStep)) << static_cast<int>(fromMemory.failedStep);
    } else {
        EXPECT_EQ(fromMemory.pixels.size(), size_t{fromMemory.width} * fromMemory.height * 4);
    }
    ChainResult fromFile = decodeFileThroughChain(path, false);
    // The two routes must agree on whether the file decodes. The failing steps are not compared,
    // because the routes open their decoders through different steps.
    EXPECT_EQ(fromFile.status == imagingOk, fromMemory.status == imagingOk);
    uint32_t width = 0;
    uint32_t height = 0;
    // The peek may succeed on a file whose pixels then fail to decode, so its result is checked
    // only when the whole decode succeeded.
    const bool peeked = imagingPeekSize(file.data(), file.size(), &width, &height);
    if (fromMemory.status == imagingOk) {
        EXPECT_TRUE(peeked);
        EXPECT_EQ(width, fromMemory.width);
        EXPECT_EQ(height, fromMemory.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PngCrasherTest, testing::ValuesIn(pngFilesIn(DEMO_PNG_CRASHERS_DIR)), testName);

// --- GIFs made here. ---

struct GifCase {
    const char* name;
    GifPicture picture;
};

// The first three cases share one 4 x 3 pattern that uses all four indices. They differ in index 2
// being transparent, in nothing being transparent, and in the map being cut to two colours so that
// indices 2 and 3 point past its end.
std::vector<GifCase> gifCases() {
    std::vector<std::array<uint8_t, 3>> four = {{{10, 20, 30}}, {{200, 100, 50}}, {{0, 255, 0}}, {{1, 2, 3}}};
    std::vector<uint8_t> pattern = {0, 1, 2, 3, 3, 2, 1, 0, 2, 2, 1, 1};
    std::vector<uint8_t> rows;  // one index per row, eleven rows of three
    // Eleven rows give each of the four interlace passes something to carry: rows 0 and 8, then 4,
    // then 2, 6 and 10, then the odd rows. Neighbouring rows have different indices, so rows left
    // in file order show up as wrong colours.
    for (int y = 0; y < 11; ++y) rows.insert(rows.end(), 3, static_cast<uint8_t>(y % 4));
    return {
        {"TransparentIndex", {4, 3, four, pattern, 2, false, 0}},
        {"NoTransparency", {4, 3, four, pattern, -1, false, 0}},
        {"IndexOutsideColourMap", {4, 3, four, pattern, -1, false, 2}},
        {"Interlaced", {3, 11, four, rows, 1, true, 0}},
    };
}

// googletest finds this by argument-dependent lookup and prints the case name in failures; without
// it the raw bytes of the struct would be printed.
void PrintTo(const GifCase& c, std::ostream* out) { *out << c.name; }

class GifDecodeTest : public testing::TestWithParam<GifCase> {};

TEST_P(GifDecodeTest, IndicesBecomeColoursOrTransparentBlack) {
    const GifPicture& picture = GetParam().picture;
    Bytes gif = encodeGif(picture);
    ASSERT_FALSE(gif.empty());
    ChainResult decoded = decodeThroughChain(gif.data(), static_cast<uint32_t>(gif.size()), false);
    ASSERT_EQ(decoded.status, imagingOk) << static_cast<int>(decoded.failedStep);
    ASSERT_EQ(decoded.width, static_cast<uint32_t>(picture.width));
    ASSERT_EQ(decoded.height, static_cast<uint32_t>(picture.height));
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_TRUE(imagingPeekSize(gif.data(), gif.size(), &width, &height));
    EXPECT_EQ(width, decoded.width);
    EXPECT_EQ(height, decoded.height);
    // A keptColours of 0 means the map was not cut, so the full palette size applies.
    int mapSize = picture.keptColours ? picture.keptColours : static_cast<int>(picture.colours.size());
    for (size_t i = 0; i < picture.indices.size(); ++i) {
        int index = picture.indices[i];
        const unsigned char* got = decoded.pixels.data() + i * 4;
        // Transparent black is the expectation both for the transparent index and for an index
        // past the map. Otherwise the colour is reordered to BGRA: index 1, {200, 100, 50}, must
        // come out as 50, 100, 200, 255. A transparentIndex of -1 matches no pixel, since indices
        // are unsigned bytes.
        std::array<int, 4> expected{0, 0, 0, 0};
        if (index != picture.transparentIndex && index < mapSize) {
            expected = {picture.colours[index][2], picture.colours[index][1], picture.colours[index][0], 255};
        }
        EXPECT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}), expected) << "pixel " << i;
    }
    // The BGRA pixels were checked one by one above, so they can serve as the reference for the
    // RGBA order.
    EXPECT_TRUE(decodedAsRgba(gif) == swappedRedAndBlue(decoded.pixels)) << "as premultiplied RGBA";
}

INSTANTIATE_TEST_SUITE_P(Made, GifDecodeTest, testing::ValuesIn(gifCases()),
                         [](const testing::TestParamInfo<GifCase>& info) { return info.param.name; });

// --- Premultiplication, with figures worked out by hand. ---

TEST(PremultiplyTest, PartlyTransparentPixelsCarryColourTimesAlpha) {
    struct Case {
        std::array<uint8_t, 4> rgba;
        std::array<uint8_t, 4> bgra;
    };
    // Each channel is colour * alpha / 255, rounded to nearest, then stored as BGRA. In the first
    // case 200 * 128 / 255 = 100.4 gives 100. In the last, 127 * 127 / 255 = 63.3 gives 63, and 1
    // * 127 / 255 = 0.498 gives 0. An alpha of 0 wipes the colour, and 255 leaves it unchanged.
    const Case cases[] = {
        {{200, 100, 50, 128}, {25, 50, 100, 128}}, {{255, 255, 255, 1}, {1, 1, 1, 1}},
        {{255, 0, 128, 0}, {0, 0, 0, 0}},          {{1, 2, 3, 255}, {3, 2, 1, 255}},
        {{255, 127, 1, 127}, {0, 63, 127, 127}},
    };
    std::vector<uint8_t> rgba;
    for (const Case& c : cases) rgba.insert(rgba.end(), c.rgba.begin(), c.rgba.end());
    int count = static_cast<int>(std::size(cases));
    // The cases become one row of pixels, so pixel i of the decoded image belongs to cases[i].
    Bytes png = encodePngRgba(count, 1, rgba);
    ChainResult decoded = decodeThroughChain(png.data(), static_cast<uint32_t>(png.size()), false);
    ASSERT_EQ(decoded.status, imagingOk);
    for (int i = 0; i < count; ++i) {
        const unsigned char* got = decoded.pixels.data() + i * 4;
        EXPECT_EQ((std::array<uint8_t, 4>{got[0], got[1], got[2], got[3]}), cases[i].bgra) << "pixel " << i;
    }
}

TEST(PremultiplyTest, PaletteTransparencyTableBecomesAlpha) {
    Bytes png = encodePngPalette(3, 1, {{{255, 0, 0, 255}}, {{0, 255, 0, 0}}, {{100, 200, 50, 51}}}, {0, 1, 2});
    ChainResult decoded = decodeThroughChain(png.data(), static_cast<uint32_t>(png.size()), false);
    ASSERT_EQ(decoded.status, imagingOk);
    // The third entry has alpha 51, a fifth of 255, so 100, 200, 50 becomes 20, 40, 10 and is
    // stored as 10, 40, 20, 51. The second entry is fully transparent and loses its green.
    EXPECT_EQ(decoded.pixels, (Bytes{0, 0, 255, 255, 0, 0, 0, 0, 10, 40, 20, 51}));
}

// --- The flip reverses the rows. ---

TEST(FlipTest, FlippedCopyHoldsTheRowsBottomUp) {
    std::vector<uint8_t> rgba;
    // Red and green rise with i, so all twenty pixels differ and no two rows are alike.
    for (int i = 0; i < 5 * 4; ++i) rgba.insert(rgba.end(), {uint8_t(i * 10), uint8_t(i), 7, 255});
    // The rows are {0, 1}, {1, 1} and {0, 0}: the top and bottom differ, which a flip of an odd
    // number of rows needs in order to be visible.
    GifPicture gifPicture{2, 3, {{{1, 1, 1}}, {{2, 2, 2}}}, {0, 1, 1, 1, 0, 0}, -1, false, 0};
    const Bytes images[] = {encodePngRgba(5, 4, rgba), encodeGif(gifPicture)};
    for (const Bytes& image : images) {
        ChainResult upright = decodeThroughChain(image.data(), static_cast<uint32_t>(image.size()), false);
        ChainResult flipped = decodeThroughChain(image.data(), static_cast<uint32_t>(image.size()), true);
        ASSERT_EQ(upright.status, imagingOk);
        ASSERT_EQ(flipped.status, imagingOk);
        // Guards the next check: for a picture that is symmetric top to bottom, the reversed rows
        // would match even if the flip did nothing.
        EXPECT_NE(flipped.pixels, upright.pixels);
        EXPECT_EQ(flipped.pixels, reversedRows(upright.pixels, upright.width, upright.height));
    }
}

// --- Malformed and oversized inputs fail at a known step. ---

struct BadInputCase {
    const char* name;
    Bytes bytes;
    // The exact step expected in failedStep. A case that fails with the right status but at
    // another step still fails the test.
    ImagingStep step;
    ImagingStatus status;
};

// length must not exceed the size of bytes, since the end iterator is computed without a check.
Bytes truncated(const Bytes& bytes, size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

// A GIF whose screen and image descriptor claim another size.
Bytes gifClaimingSize(uint16_t screenWidth, uint16_t screenHeight, uint16_t width, uint16_t height) {
    // With no transparent index, encodeGif writes no graphics control block. The image descriptor
    // therefore follows the colour table directly, which the offset computed below relies on.
    Bytes gif = encodeGif({1, 1, {{{0, 0, 0}}, {{9, 9, 9}}}, {1}, -1, false, 0});
    // GIF stores 16-bit numbers low byte first, the reverse of PNG: 16385 is 0x4001 and is written
    // as 1, 64.
    auto put16 = [&gif](size_t at, uint16_t value) {
        gif[at] = static_cast<unsigned char>(value);
        gif[at + 1] = static_cast<unsigned char>(value >> 8);
    };
    put16(6, screenWidth);
    put16(8, screenHeight);
    // Signature and screen descriptor take 13 bytes and the two colours 6, so the image descriptor
    // starts at byte 19. Its separator, left and top take 5 bytes, which puts the width at byte 24
    // and the height at 26.
    size_t descriptor = 13 + 3 * 2;
    put16(descriptor + 5, width);
    put16(descriptor + 7, height);
    return gif;
}

std::vector<BadInputCase> badInputs() {
    std::vector<uint8_t> rgba(16 * 16 * 4, 200);
    Bytes png = encodePngRgba(16, 16, rgba);
    // Index 0 is transparent here, so a graphics control block stands between the colour table and
    // the image. The cut at 13 + 6 bytes ends right after the table, before that block.
    Bytes gif = encodeGif({16, 16, {{{0, 0, 0}}, {{9, 9, 9}}}, Bytes(256, 1), 0, false, 0});
    using S = ImagingStep;
    // The cuts follow the file layouts. 20 bytes of PNG are the signature, the chunk length and
    // type, and the width, so the height is missing. Dropping 6 bytes of GIF removes the trailer,
    // the block terminator and the last 4 bytes of pixel data. 8193 x 8192 texels of 4 bytes are
    // 268,468,224 bytes, 32,768 more than 8192 x 8192. The claimed PNG sizes keep a valid
    // checksum, so it is the size that gets refused.
    return {
        {"ZeroLength", {}, S::createDecoderFromStream, imagingUnknownFormat},
        {"NotAnImage", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, S::createDecoderFromStream,
         imagingUnknownFormat},
        {"PngSignatureOnly", truncated(png, 8), S::createDecoderFromStream, imagingBadImage},
        {"PngCutInTheHeader", truncated(png, 20), S::createDecoderFromStream, imagingBadImage},
        {"PngCutInThePixels", truncated(png, png.size() / 2), S::copyPixels, imagingBadImage},
        {"GifSignatureOnly", truncated(gif, 6), S::createDecoderFromStream, imagingBadImage},
        {"GifCutBeforeTheImage", truncated(gif, 13 + 6), S::getFrame, imagingBadImage},
        {"GifCutInThePixels", truncated(gif, gif.size() - 6), S::copyPixels, imagingBadImage},
        {"PngWiderThanTheLimit", withPngHeaderSize(png, 16385, 1), S::createDecoderFromStream, imagingTooLarge},
        {"PngTallerThanTheLimit", withPngHeaderSize(png, 1, 16385), S::createDecoderFromStream, imagingTooLarge},
        {"PngLargerThanTheByteLimit", withPngHeaderSize(png, 16384, 16384), S::createDecoderFromStream,
         imagingTooLarge},
        {"PngJustOverTheByteLimit", withPngHeaderSize(png, 8193, 8192), S::createDecoderFromStream, imagingTooLarge},
        {"PngZeroWidth", withPngHeaderSize(png, 0, 16), S::createDecoderFromStream, imagingBadImage},
        {"GifScreenWiderThanTheLimit", gifClaimingSize(16385, 1, 1, 1), S::createDecoderFromStream, imagingTooLarge},
        {"GifImageLargerThanTheByteLimit", gifClaimingSize(16384, 16384, 16384, 16384), S::getFrame, imagingTooLarge},
        {"GifImageOfZeroWidth", gifClaimingSize(1, 1, 0, 1), S::getFrame, imagingBadImage},
        {"PngWithEmptyExifChunk", insertPngChunkAfterHeader(png, "eXIf", {}), S::createDecoderFromStream,
         imagingBadImage},
    };
}

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

class BadInputTest : public testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, FailsCleanlyAtItsStep) {
    const BadInputCase& c = GetParam();
    // An exactly sized copy, so that reads past the end are caught.
    unsigned char* bytes = c.bytes.empty() ? nullptr : new unsigned char[c.bytes.size()];
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    ChainResult decoded = decodeThroughChain(bytes, static_cast<uint32_t>(c.bytes.size()), false);
    // What the decoder cannot open has no size to peek at either.
    uint32_t width = 0;
    uint32_t height = 0;
    const bool peeked = imagingPeekSize(bytes, c.bytes.size(), &width, &height);
    // Only a failure to open the decoder rules out a size. Inputs that fail later, at getFrame or
    // copyPixels, may have a readable header, so nothing is asked of the peek for them.
    if (c.step == ImagingStep::createDecoderFromStream) {
        EXPECT_FALSE(peeked);
    }
    // Both calls that read the block are done, and decoded holds its own copy of the pixels. The
    // checks before this point are EXPECT, not ASSERT, so the test cannot return early and leak
    // the block.
    delete[] bytes;
    EXPECT_EQ(decoded.status, c.status);
    // The steps are compared as integers so that a failure prints readable numbers.
    EXPECT_EQ(static_cast<int>(decoded.failedStep), static_cast<int>(c.step));
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInputTest, testing::ValuesIn(badInputs()),
                         [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST(BadInputTest, ValidExifChunkIsDecodedPast) {
    std::vector<uint8_t> rgba(4 * 4 * 4, 99);
    // The smallest TIFF header: MM for big-endian order, the 16-bit number 42, and the offset 8 of
    // the first directory. Together with the empty chunk in badInputs it shows that the contents
    // of the chunk, not its presence, make a file fail.
    Bytes png = insertPngChunkAfterHeader(encodePngRgba(4, 4, rgba), "eXIf", {'M', 'M', 0, 42, 0, 0, 0, 8});
    ChainResult decoded = decodeThroughChain(png.data(), static_cast<uint32_t>(png.size()), false);
    EXPECT_EQ(decoded.status, imagingOk);
}

// --- The file route reads only regular files. ---

TEST(FileRouteTest, MissingDirectoryOrFifoFailsAtTheDecoder) {
    // The random suffix keeps runs that share a temporary directory apart; create_directory
    // returns false for a directory that already exists, which would fail the assertion below.
    std::string base = testing::TempDir() + "imaging_file_route_" + std::to_string(std::random_device{}());
    std::string directory = base + ".dir";
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    std::vector<std::string> paths = {base + ".missing", directory};
#ifndef _WIN32
    // Opening a FIFO for reading normally blocks until a writer appears. No writer ever comes
    // here, so a file route that simply opened the path would hang the test instead of reporting
    // imagingFileError.
    std::string fifo = base + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    paths.push_back(fifo);
#endif
    for (const std::string& path : paths) {
        ChainResult decoded = decodeFileThroughChain(path, false);
        EXPECT_EQ(decoded.status, imagingFileError) << path;
        EXPECT_EQ(static_cast<int>(decoded.failedStep), static_cast<int>(ImagingStep::createDecoderFromFilename));
    }
    std::filesystem::remove(directory);
#ifndef _WIN32
    std::filesystem::remove(fifo);
#endif
}

// --- The fault hook fails exactly the step and image it names. ---

ImagingStep hookedStep;
// The hook receives only a step and a tag, so the test hands it the step to fail and the status to
// return through these globals. They must be set before the hook is installed.
ImagingStatus hookedStatus;
constexpr uint32_t hookedTag = 7;

// imagingOk lets the step go ahead. Both the step and the tag must match, so decodes under another
// tag are left alone.
ImagingStatus failHookedStep(ImagingStep step, uint32_t tag) {
    return step == hookedStep && tag == hookedTag ? hookedStatus : imagingOk;
}

class FaultHookTest : public testing::TestWithParam<ImagingStep> {
protected:
    // The hook and the tag outlast a single decode, so they are reset here, which googletest does
    // even after a failed assertion. Otherwise later tests in the same process would run with the
    // hook still installed.
    void TearDown() override {
        imagingSetFaultHook(nullptr);
        imagingSetImageTag(0);
    }
};

TEST_P(FaultHookTest, FailsTheNamedStepForTheNamedImageOnly) {
    std::vector<uint8_t> rgba(2 * 2 * 4, 50);
    Bytes png = encodePngRgba(2, 2, rgba);
    std::string path = testing::TempDir() + "imaging_fault_hook.png";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
    }
    // Set before imagingSetFaultHook, so that the hook finds the values of this case from its
    // first call.
    hookedStep = GetParam();
    hookedStatus = imagingFalse;
    imagingSetFaultHook(failHookedStep);
    // createDecoderFromFilename is reached only by the file route. The other steps are tested
    // through memory, where the stream steps run.
    bool fileStep = GetParam() == ImagingStep::createDecoderFromFilename;
    // Flip is on in both routes because the two flip rotator steps would otherwise not be
    // exercised.
    auto decode = [&] {
        return fileStep ? decodeFileThroughChain(path, true)
                        : decodeThroughChain(png.data(), static_cast<uint32_t>(png.size()), true);
    };
    // Tag 8 does not match hookedTag, so the decode must succeed with the hook installed. This
    // also proves that the failure below comes from the hook and not from the image.
    imagingSetImageTag(hookedTag + 1);
    EXPECT_EQ(decode().status, imagingOk);
    imagingSetImageTag(hookedTag);
    ChainResult failed = decode();
    EXPECT_EQ(static_cast<int>(failed.failedStep), static_cast<int>(GetParam()));
    // A failed allocation is reported as imagingOutOfMemory whatever status the hook returned; the
    // other steps pass the hook's status through.
    EXPECT_EQ(failed.status, GetParam() == ImagingStep::allocatePixels ? imagingOutOfMemory : imagingFalse);
    std::remove(path.c_str());
}

std::string stepName(const testing::TestParamInfo<ImagingStep>& info) {
    // Indexed by the value of ImagingStep, so the names must stay in the order of the enum. If
    // imagingStepCount grew without a new name, the last entry would be null, and a std::string
    // cannot be built from that.
    static const char* const names[imagingStepCount] = {
        "Factory", "Stream",      "StreamFromMemory", "DecoderFromStream", "DecoderFromFilename",
        "Frame",   "FlipRotator", "Converter",        "ConverterSetUp",    "FlipSetUp",
        "Size",    "PixelBuffer", "PixelCopy"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Steps, FaultHookTest,
                         testing::Values(ImagingStep::createFactory, ImagingStep::createStream,
                                         ImagingStep::initializeStream, ImagingStep::createDecoderFromStream,
                                         ImagingStep::createDecoderFromFilename, ImagingStep::getFrame,
                                         ImagingStep::createFlipRotator, ImagingStep::createConverter,
                                         ImagingStep::initializeConverter, ImagingStep::initializeFlipRotator,
                                         ImagingStep::getSize, ImagingStep::allocatePixels, ImagingStep::copyPixels),
                         stepName);

}  // namespace

// --- Where a picture's texels have alpha above 0. ---

namespace {

struct CoverageCase {
    const char* name;
    uint32_t width, height;
    std::vector<std::array<uint32_t, 3>> texels;  // x, y, alpha; all others transparent
    uint8_t background;                           // alpha of every other texel
    // The bounds are half-open: x1 and y1 lie one past the last texel that shows, so a single
    // texel at (17, 33) gives 17, 33, 18, 34. When nothing shows, all four are 0.
    uint32_t x0, y0, x1, y1;                      // expected bounds
    bool opaque;
};

std::vector<uint8_t> coveragePixels(const CoverageCase& c) {
    std::vector<uint8_t> pixels(size_t(c.width) * c.height * 4, 0);
    // The background goes in first so that listed texels can override it, as in the case of one
    // texel of alpha 254 in an opaque picture. Colour bytes stay 0, since only alpha matters here.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 3] = c.background;
    for (const auto& [x, y, alpha] : c.texels) pixels[(size_t(y) * c.width + x) * 4 + 3] = uint8_t(alpha);
    return pixels;
}

}  // namespace

TEST(AlphaCoverageTest, BoundsAndOpacityOfTheTexelsThatShow) {
    // An alpha of 1 already counts as showing, and a single 254 already makes a picture not
    // opaque. For two texels at (3, 45) and (38, 2), the bounds take the least x and y, 3 and 2,
    // and the greatest plus one, 39 and 46. The 33 x 17 picture is one texel larger than whole
    // 16-texel cells, so its far corner lies in a partial cell.
    const CoverageCase cases[] = {
        {"all transparent", 40, 50, {}, 0, 0, 0, 0, 0, false},
        {"one faint texel off the cell grid", 40, 50, {{17, 33, 1}}, 0, 17, 33, 18, 34, false},
        {"two texels in different cells", 40, 50, {{3, 45, 200}, {38, 2, 9}}, 0, 3, 2, 39, 46, false},
        {"the corners", 33, 17, {{0, 0, 255}, {32, 16, 255}}, 0, 0, 0, 33, 17, false},
        {"every texel opaque", 20, 19, {}, 255, 0, 0, 20, 19, true},
        {"opaque but one texel", 20, 19, {{5, 5, 254}}, 255, 0, 0, 20, 19, false},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pixels = coveragePixels(c);
        const AlphaCoverage coverage = imagingAlphaCoverage(pixels.data(), c.width, c.height);
        EXPECT_EQ(coverage.width, c.width);
        EXPECT_EQ(coverage.height, c.height);
        EXPECT_EQ(coverage.x0, c.x0);
        EXPECT_EQ(coverage.y0, c.y0);
        EXPECT_EQ(coverage.x1, c.x1);
        EXPECT_EQ(coverage.y1, c.y1);
        EXPECT_EQ(coverage.opaque, c.opaque);
        // Asked about the whole picture, and about each shown texel alone.
        EXPECT_EQ(alphaCoverageAny(coverage, -5, -5, c.width + 5, c.height + 5), c.x1 > c.x0);
        for (const auto& [x, y, alpha] : c.texels) EXPECT_EQ(alphaCoverageAny(coverage, x, y, x + 1, y + 1), alpha > 0);
    }
}

TEST(AlphaCoverageTest, EmptyCellsAreSeenAsEmptyToTheCell) {
    // One texel at (20, 20) of a 64 x 64 picture: cell (1, 1) of 16-texel
    // cells holds it.
    CoverageCase c{"", 64, 64, {{20, 20, 7}}, 0, 0, 0, 0, 0, false};
    // Only the size, the texel and the background of this case are used; its expected bounds are
    // left at 0 and not compared.
    const std::vector<uint8_t> pixels = coveragePixels(c);
    const AlphaCoverage coverage = imagingAlphaCoverage(pixels.data(), c.width, c.height);
    EXPECT_TRUE(alphaCoverageAny(coverage, 16, 16, 32, 32));
    // The right and bottom edges are exclusive, so 21 is the smallest edge that still takes in
    // texel 20. The rectangle also spans four cells, of which only one holds anything.
    EXPECT_TRUE(alphaCoverageAny(coverage, 0, 0, 21, 21));
    // This strip and the next two lie to the left of, to the right of and below the cell that
    // covers 16 to 31 in both directions. They touch its edges without entering it.
    EXPECT_FALSE(alphaCoverageAny(coverage, 0, 0, 16, 64));
    EXPECT_FALSE(alphaCoverageAny(coverage, 32, 0, 64, 64));
    EXPECT_FALSE(alphaCoverageAny(coverage, 0, 32, 64, 64));
    EXPECT_FALSE(alphaCoverageAny(coverage, 21, 21, 21, 40));  // an empty rectangle
    // Outside the bounds, though in the same cell.
    EXPECT_FALSE(alphaCoverageAny(coverage, 21, 16, 32, 32));
}

TEST(AlphaCoverageTest, NoPixelsOrNoSizeShowNothing) {
    // A null buffer with a real size must count as showing nothing, and must not be read.
    const AlphaCoverage none = imagingAlphaCoverage(nullptr, 8, 8);
    EXPECT_FALSE(alphaCoverageAny(none, 0, 0, 8, 8));
    const AlphaCoverage empty = imagingAlphaCoverage(nullptr, 0, 0);
    EXPECT_FALSE(alphaCoverageAny(empty, 0, 0, 8, 8));
    EXPECT_EQ(empty.x1, 0u);
}
