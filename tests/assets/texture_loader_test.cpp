// The texture loader under an offscreen GL context: every row of the failure
// table (forced through the imaging layer's fault hook), the temporary file
// and what may stand in its place, the console lines, the wrap modes, flips,
// mipmaps and the texels themselves. Each row runs image by image, and
// through the set loader with and without decoding threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "assets/imaging.h"
#include "assets/imaging_testing.h"
#include "assets/textures.h"
#include "assets/textures_testing.h"
#include "platform/gl_functions.h"
#include "tests/assets/imaging_fixtures.h"
#include "tests/support/offscreen_gl.h"

namespace {

namespace fs = std::filesystem;
using S = ImagingStep;

// Runs six small pictures, ids 1 to 6, through the loader and reads back from GL what each run
// left. Every fixture has its own width, so a texture under the wrong id shows, and the wrap mode
// tells which route an upload took. Failures come from a global list that the fault hook searches
// by step and tag, so a test fills the list and sets the hook before it loads. The mipmap tests
// check the box filter alone first, then use it to predict the levels the loader uploads.
constexpr int imageCount = 6;
// Combined with an image id to name that image on the file route: a fault tagged 3 strikes image 3
// while it decodes from memory, one tagged 3 | file strikes it while it decodes from the temporary
// file.
constexpr uint32_t file = textureFileRouteTag;

// Six small images of distinct sizes, PNG and GIF mixed.
const std::vector<Bytes>& fixtureImages() {
    // Built on the first call and shared by reference afterwards, so a test that wants to replace
    // an image works on a copy of the vector.
    static const std::vector<Bytes> images = [] {
        // The bytes depend on the pixel index and the seed and wrap at 256. With seed 1, pixel 0
        // is (40, 0, 255, 255) and pixel 1 is (47, 13, 254, 61). Each third pixel is opaque and
        // the others are translucent, so alpha varies within every picture.
        auto rgba = [](int w, int h, int seed) {
            std::vector<uint8_t> pixels;
            for (int i = 0; i < w * h; ++i) {
                pixels.insert(pixels.end(), {uint8_t(seed * 40 + i * 7), uint8_t(i * 13), uint8_t(255 - i),
                                             uint8_t(i % 3 == 0 ? 255 : 60 + i)});
            }
            return pixels;
        };
        auto indices = [](int w, int h) {
            std::vector<uint8_t> out;
            for (int i = 0; i < w * h; ++i) out.push_back(static_cast<uint8_t>(i % 4));
            return out;
        };
        std::vector<std::array<uint8_t, 3>> colours = {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}, {{9, 9, 9}}};
        // The picture with id n is n + 2 wide and n + 1 high, from 3x2 to 8x7. fixtureWidth relies
        // on this order, so a new or moved entry has to keep it.
        return std::vector<Bytes>{
            encodePngRgba(3, 2, rgba(3, 2, 1)),
            encodePngPalette(4, 3, {{{255, 0, 0, 255}}, {{0, 255, 0, 0}}, {{0, 0, 255, 128}}, {{1, 2, 3, 255}}},
                             indices(4, 3)),
            encodeGif({5, 4, colours, indices(5, 4), 1, false, 0}),
            encodePngRgba(6, 5, rgba(6, 5, 2)),
            encodeGif({7, 6, colours, indices(7, 6), -1, true, 0}),
            encodePngRgba(8, 7, rgba(8, 7, 3)),
        };
    }();
    return images;
}

// Id 1 gives 3 and id 6 gives 8. No two fixtures share a width, which lets routesTaken notice
// pictures that were swapped.
int fixtureWidth(int id) { return id + 2; }

// --- The fault hook: which step fails for which image on which route. ---

struct Fault {
    // The image id alone for the memory route, or the id combined with file for the file route;
    // the hook compares it exactly.
    uint32_t tag;
    ImagingStep step;
    // What the failing step reports. A row may name another code, as DecoderAnswersAPositiveCode
    // does with imagingFalse, to show that this answer leads to the fallback as well.
    ImagingStatus status = imagingInjectedFault;
};

// Global because the hook is a plain function and can carry no state of its own. Decoding threads
// may read it without a lock, so it must not change while a run is going on.
std::vector<Fault> activeFaults;

// The first entry that matches both tag and step decides the status. Any other step gets imagingOk
// and goes ahead, so a fault for one image leaves the rest untouched.
ImagingStatus failListedSteps(ImagingStep step, uint32_t tag) {
    for (const Fault& fault : activeFaults) {
        if (fault.tag == tag && fault.step == step) return fault.status;
    }
    return imagingOk;
}

// --- What may already lie under the temporary file's name. ---

enum class Planted { nothing, directory, linkToVictim, danglingLink, hardLinkToVictim, fifo };

constexpr char victimName[] = "victim.txt";
constexpr char victimContent[] = "not to be overwritten";

// Creates the obstacle under the relative name the loader will use, so the working directory has
// to be the test's own by now and the name still free; mkdir, symlink, link and mkfifo all fail on
// a name that exists.
void plant(Planted what) {
    const char* name = textureTemporaryFileName;
    if (what == Planted::linkToVictim || what == Planted::hardLinkToVictim) {
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before a link is made to it. A hard link also needs its target to exist already.
        std::ofstream(victimName) << victimContent;
    }
    switch (what) {
        case Planted::nothing: break;
        case Planted::directory: ASSERT_EQ(mkdir(name, 0755), 0); break;
        case Planted::linkToVictim: ASSERT_EQ(symlink(victimName, name), 0); break;
        // The target is never created here, so if absent.txt exists after a run, something was
        // written through the link.
        case Planted::danglingLink: ASSERT_EQ(symlink("absent.txt", name), 0); break;
        case Planted::hardLinkToVictim: ASSERT_EQ(link(victimName, name), 0); break;
        // An ordinary open for writing blocks on a FIFO that nobody reads, so a loader that opened
        // it that way would hang here instead of failing.
        case Planted::fifo: ASSERT_EQ(mkfifo(name, 0644), 0); break;
    }
}

// --- How a run is driven. ---

enum class Runner { imageByImage, setOnThisThread, setWithOneWorker, setWithTwoWorkers };

// Gives the images ids 1, 2, 3 and so on in vector order and loads them unflipped in the chosen
// way. The sources point into the caller's vectors without copying, so images must stay alive and
// unchanged until the load returns.
void runLoader(TextureLoader& loader, Runner runner, const std::vector<Bytes>& images) {
    std::vector<TextureSource> sources;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        sources.push_back({static_cast<uint32_t>(i + 1), images[i].data(), static_cast<uint32_t>(images[i].size())});
    }
    switch (runner) {
        case Runner::imageByImage:
            for (const TextureSource& s : sources) loadTextureFromMemory(loader, s.id, s.bytes, s.size, 0);
            break;
        case Runner::setOnThisThread:
            loadTextureSet(loader, sources.data(), static_cast<int>(sources.size()), 0);
            break;
        case Runner::setWithOneWorker:
            loadTextureSet(loader, sources.data(), static_cast<int>(sources.size()), 1);
            break;
        case Runner::setWithTwoWorkers:
            loadTextureSet(loader, sources.data(), static_cast<int>(sources.size()), 2);
            break;
    }
}

// --- What a run leaves behind. ---

struct TextureState {
    // Stays 0 when level 0 holds no picture, which is how the tests recognise an id that got no
    // texture.
    GLint width = 0;
    GLint height = 0;
    GLint wrapS = 0;
    GLint wrapT = 0;
};

// Binding a deleted or unused name makes GL create an empty texture object for it, so asking about
// an id that was never loaded is valid and reports width 0. The texture stays bound afterwards.
TextureState textureState(GLuint id) {
    TextureState state;
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &state.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &state.height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &state.wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &state.wrapT);
    return state;
}

// 'M' memory route (border clamp), 'F' file route (repeat), 'N' no texture.
std::string routesTaken() {
    std::string routes;
    for (int id = 1; id <= imageCount; ++id) {
        TextureState state = textureState(static_cast<GLuint>(id));
        // This must come before the wrap mode is read: an empty texture has GL's default wrap,
        // GL_REPEAT, and would otherwise count as 'F'.
        if (state.width == 0) {
            routes += 'N';
            continue;
        }
        EXPECT_EQ(state.width, fixtureWidth(id)) << "texture " << id;
        EXPECT_EQ(state.wrapS, state.wrapT) << "texture " << id;
        // One letter per id: if image 3 is lost and the later ones come through the file, the
        // result is "MMNFFF". The '?' matches no row, so an unexpected wrap mode fails the
        // comparison.
        routes += state.wrapS == GL_CLAMP_TO_BORDER ? 'M' : state.wrapS == GL_REPEAT ? 'F' : '?';
    }
    return routes;
}

// The caller passes the true size of level 0, because glGetTexImage writes the whole level
// whatever the buffer holds. Pack alignment 1 asks for rows without padding, and GL_BGRA gives the
// byte order in which the decoded pixels are compared.
Bytes pixelsOf(GLuint id, int width, int height) {
    Bytes pixels(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Each test gets a fresh working directory, a fresh context state and a
// fresh loader.
class TextureLoaderTest : public testing::Test {
protected:
    // One context serves the whole suite. If it cannot be created, the reason is printed here once
    // and each test then stops at the first assertion in SetUp.
    static void SetUpTestSuite() {
        std::string why;
        contextReady = offscreenGlCreate(16, 16, &why);
        if (!contextReady) std::fprintf(stderr, "no offscreen GL context: %s\n", why.c_str());
    }
    static void TearDownTestSuite() {
        if (contextReady) offscreenGlDestroy();
    }

    void SetUp() override {
        ASSERT_TRUE(contextReady);
        previousDirectory = fs::current_path();
        char pattern[] = "/tmp/texture_loader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        workDirectory = pattern;
        fs::current_path(workDirectory);
        loader = TextureLoader{};
        // The textures belong to the shared context and would survive from one test to the next.
        // glDeleteTextures ignores names that are not in use, so this also works before anything
        // has been loaded.
        GLuint names[imageCount + 1];
        for (int i = 0; i <= imageCount; ++i) names[i] = static_cast<GLuint>(i + 1);
        glDeleteTextures(imageCount + 1, names);
    }

    void TearDown() override {
        // The hook goes before the list it searches.
        imagingSetFaultHook(nullptr);
        activeFaults.clear();
        // Still empty if SetUp stopped before the directory was made, since TearDown runs in that
        // case too. Otherwise the process leaves the directory first and then removes it.
        if (!workDirectory.empty()) {
            fs::current_path(previousDirectory);
            fs::remove_all(workDirectory);
        }
    }

    static bool contextReady;
    TextureLoader loader;
    fs::path previousDirectory;
    fs::path workDirectory;
};

bool TextureLoaderTest::contextReady = false;

// --- The failure table. ---

struct FailureRow {
    // Only a pointer, so the text has to outlive the row; the names built in failureRows are kept
    // in a static vector for that reason.
    const char* name;
    std::vector<Fault> faults;
    std::string routes;          // per id, as routesTaken gives it
    // An image is listed if its bytes reached the temporary file, even if decoding from that file
    // then failed and it got no texture.
    std::vector<int> announced;  // ids whose byte counts are printed, in order
    // Each write replaces the one before, so this is the last id in announced: 6 in most rows with
    // a fallback, 5 when image 6 fails before its bytes are written.
    int fileHolds;               // id whose bytes the temporary file holds, 0 for no file
    // Once set, the flag stays set for the images that follow, which is why one failure at image 3
    // turns the rest of the row to 'F'.
    bool flagAfter;
    Planted planted = Planted::nothing;
    bool flagBefore = false;
    int corruptId = 0;  // an image whose bytes are no image at all
};

// The rows come in three groups: a hand-written table, one row for each step of the file route,
// and one for each obstacle under the temporary file's name. The last two are generated from
// lists, so adding an entry to a list adds a row.
std::vector<FailureRow> failureRows() {
    // A memory failure has one of two effects. Factory, stream creation, size, pixel buffer and
    // pixel copy cost only that image: "MMNMMM". Stream set-up, decoder, frame, rotator and
    // converter send it and all later images through the file: "MMFFFF". After the fallback,
    // factory and stream creation are still tried under the plain id, so a fault there gives 'N'
    // with nothing written, while a copy fault under the plain id is no longer reached. The
    // corrupt image fails on both routes, so it is announced yet ends as 'N'.
    std::vector<FailureRow> rows = {
        {"EverythingDecodes", {}, "MMMMMM", {}, 0, false},
        {"FactoryFailsInMemory", {{3, S::createFactory}}, "MMNMMM", {}, 0, false},
        {"StreamCreationFails", {{3, S::createStream}}, "MMNMMM", {}, 0, false},
        {"SizeFailsInMemory", {{3, S::getSize}}, "MMNMMM", {}, 0, false},
        {"PixelBufferFailsInMemory", {{3, S::allocatePixels}}, "MMNMMM", {}, 0, false},
        {"PixelCopyFailsInMemory", {{3, S::copyPixels}}, "MMNMMM", {}, 0, false},
        {"StreamFromMemoryFails", {{3, S::initializeStream}}, "MMFFFF", {3, 4, 5, 6}, 6, true},
        {"DecoderFails", {{3, S::createDecoderFromStream}}, "MMFFFF", {3, 4, 5, 6}, 6, true},
        {"DecoderAnswersAPositiveCode",
         {{3, S::createDecoderFromStream, imagingFalse}},
         "MMFFFF",
         {3, 4, 5, 6},
         6,
         true},
        {"FrameFailsInMemory", {{3, S::getFrame}}, "MMFFFF", {3, 4, 5, 6}, 6, true},
        {"FlipRotatorFailsInMemory", {{3, S::createFlipRotator}}, "MMFFFF", {3, 4, 5, 6}, 6, true},
        {"ConverterFailsInMemory", {{3, S::createConverter}}, "MMFFFF", {3, 4, 5, 6}, 6, true},
        {"ConverterSetUpFailsInMemory", {{3, S::initializeConverter}}, "MMFFFF", {3, 4, 5, 6}, 6, true},
        {"FirstImageFallsBack", {{1, S::createDecoderFromStream}}, "FFFFFF", {1, 2, 3, 4, 5, 6}, 6, true},
        {"LastImageFallsBack", {{6, S::createDecoderFromStream}}, "MMMMMF", {6}, 6, true},
        {"FactoryFailsAfterTheFallback",
         {{3, S::createDecoderFromStream}, {4, S::createFactory}},
         "MMFNFF",
         {3, 5, 6},
         6,
         true},
        {"StreamFailsAfterTheFallback",
         {{3, S::createDecoderFromStream}, {6, S::createStream}},
         "MMFFFN",
         {3, 4, 5},
         5,
         true},
        {"CopyWouldFailAfterTheFallback",
         {{3, S::createDecoderFromStream}, {4, S::copyPixels}},
         "MMFFFF",
         {3, 4, 5, 6},
         6,
         true},
        {"LastFileRouteFails", {{5, S::createDecoderFromStream}, {6 | file, S::getFrame}}, "MMMMFN", {5, 6}, 6, true},
        {"FlagAlreadySet", {}, "FFFFFF", {1, 2, 3, 4, 5, 6}, 6, true, Planted::nothing, true},
        {"CorruptImage", {}, "MMNFFF", {3, 4, 5, 6}, 6, true, Planted::nothing, false, 3},
    };
    // Every step of the file route failing for the image that fell back.
    const std::pair<const char*, ImagingStep> fileSteps[] = {
        {"Factory", S::createFactory},
        {"DecoderFromFilename", S::createDecoderFromFilename},
        {"Frame", S::getFrame},
        {"FlipRotator", S::createFlipRotator},
        {"Converter", S::createConverter},
        {"ConverterSetUp", S::initializeConverter},
        {"Size", S::getSize},
        {"PixelBuffer", S::allocatePixels},
        {"PixelCopy", S::copyPixels},
    };
    // Static because the rows keep only pointers into these strings, and gtest uses the rows long
    // after this function has returned.
    static std::vector<std::string> names;
    // The vector must not grow while rows point into it: a move may change the address of a short
    // string's characters. The 9 steps and 5 obstacles take 14 of the 17 places; longer lists need
    // a larger reserve.
    names.reserve(std::size(fileSteps) + 8);
    for (const auto& [stepName, step] : fileSteps) {
        names.push_back(std::string("FileRoute") + stepName + "Fails");
        // The first fault pushes image 3 onto the file route and the second makes it fail there.
        // The file is written before any of these steps matters, so 3 is still announced, and
        // images 4 to 6 succeed through the file.
        rows.push_back({names.back().c_str(),
                        {{3, S::createDecoderFromStream}, {3 | file, step}},
                        "MMNFFF",
                        {3, 4, 5, 6},
                        6,
                        true});
    }
    // Whatever stands under the temporary file's name and is not a plain
    // file of its own is left alone, and the images that fall back get no
    // texture.
    const std::pair<const char*, Planted> plants[] = {
        {"Directory", Planted::directory},
        {"LinkToAnotherFile", Planted::linkToVictim},
        {"DanglingLink", Planted::danglingLink},
        {"HardLinkToAnotherFile", Planted::hardLinkToVictim},
        {"Fifo", Planted::fifo},
    };
    for (const auto& [plantName, what] : plants) {
        names.push_back(std::string("TemporaryFileIs") + plantName);
        // Image 3 falls back and finds the name taken, so nothing is written or printed for it or
        // for the images after it. The flag is set all the same, and images 4 to 6 do not return
        // to the memory route.
        rows.push_back({names.back().c_str(), {{3, S::createDecoderFromStream}}, "MMNNNN", {}, 0, true, what});
    }
    return rows;
}

const char* runnerName(Runner runner) {
    switch (runner) {
        case Runner::imageByImage: return "ImageByImage";
        case Runner::setOnThisThread: return "SetOnThisThread";
        case Runner::setWithOneWorker: return "SetWithOneWorker";
        case Runner::setWithTwoWorkers: return "SetWithTwoWorkers";
    }
    return "?";
}

// Found by gtest when it prints a parameter, so messages show the row's name instead of a dump of
// the struct's bytes.
void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class FailureTableTest : public TextureLoaderTest, public testing::WithParamInterface<FailureRow> {
protected:
    // SetUp runs once per test, but a row runs four times within one test. This removes the
    // textures and files of the previous run so that they cannot pass for results of the next. It
    // empties the current directory, which has to be the test's own; a link there is removed
    // without touching its target.
    void resetBetweenRuns() {
        GLuint names[imageCount];
        for (int i = 0; i < imageCount; ++i) names[i] = static_cast<GLuint>(i + 1);
        glDeleteTextures(imageCount, names);
        fs::path here = fs::current_path();
        for (const auto& entry : fs::directory_iterator(here)) fs::remove_all(entry.path());
    }
};

// The same row image by image and through the set loader with 0, 1 and 2
// decoding threads: the results may not differ.
TEST_P(FailureTableTest, TexturesConsoleAndTemporaryFileAsTheTableSays) {
    const FailureRow& row = GetParam();
    std::vector<Bytes> images = fixtureImages();
    // Works on the copy made above, so the shared fixtures stay intact. The 777 equal bytes form
    // no picture, and their count turns up in the expected console text as "written 777 bytes."
    if (row.corruptId) images[static_cast<size_t>(row.corruptId - 1)] = Bytes(777, 0x5a);
    std::string expectedConsole;
    // One line per write in the order of the ids, whichever runner is used: decoding threads must
    // not change the order in which the images reach the file.
    for (int id : row.announced) {
        expectedConsole += "written " + std::to_string(images[static_cast<size_t>(id - 1)].size()) + " bytes.\n";
    }
    for (Runner runner :
         {Runner::imageByImage, Runner::setOnThisThread, Runner::setWithOneWorker, Runner::setWithTwoWorkers}) {
        SCOPED_TRACE(runnerName(runner));
        resetBetweenRuns();
        // Comes after the reset, which would otherwise delete the obstacle again.
        plant(row.planted);
        activeFaults = row.faults;
        imagingSetFaultHook(failListedSteps);
        // The loader is shared by the four runs and a fallback leaves its flag set, so the
        // starting value is restored each time.
        loader.textureFileFallback = row.flagBefore;

        testing::internal::CaptureStdout();
        runLoader(loader, runner, images);
        std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(routesTaken(), row.routes);
        EXPECT_EQ(console, expectedConsole);
        EXPECT_EQ(loader.textureFileFallback, row.flagAfter);
        if (row.planted == Planted::nothing) {
            if (row.fileHolds) {
                // Compares the whole file, so bytes left over from a longer image written earlier
                // would show as well.
                EXPECT_EQ(readWholeFile(textureTemporaryFileName), images[static_cast<size_t>(row.fileHolds - 1)]);
            } else {
                EXPECT_FALSE(fs::exists(textureTemporaryFileName));
            }
        }
        // A write through either kind of link would have changed the victim's content, even if the
        // link itself still stood.
        if (row.planted == Planted::linkToVictim || row.planted == Planted::hardLinkToVictim) {
            Bytes victim = readWholeFile(victimName);
            EXPECT_EQ(std::string(victim.begin(), victim.end()), victimContent);
        }
        if (row.planted == Planted::danglingLink) {
            EXPECT_FALSE(fs::exists("absent.txt"));
            // fs::exists follows links and would say no for a dangling one, so the link itself is
            // asked for here. It must neither have been replaced by a file nor removed.
            EXPECT_TRUE(fs::is_symlink(textureTemporaryFileName));
        }
    }
}

// The row names become part of the test names, so each must be unique and use only characters
// gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Rows, FailureTableTest, testing::ValuesIn(failureRows()),
                         [](const testing::TestParamInfo<FailureRow>& info) { return std::string(info.param.name); });

// --- The pixels that arrive. ---

TEST_F(TextureLoaderTest, TexelsEqualTheDecodedPixelsOnBothRoutes) {
    const std::vector<Bytes>& images = fixtureImages();
    for (bool viaFile : {false, true}) {
        // Setting the flag beforehand sends all images through the file without a fault. The
        // output is captured only to keep the "written" lines off the console.
        loader.textureFileFallback = viaFile;
        testing::internal::CaptureStdout();
        runLoader(loader, Runner::setWithTwoWorkers, images);
        testing::internal::GetCapturedStdout();
        for (int id = 1; id <= imageCount; ++id) {
            const Bytes& image = images[static_cast<size_t>(id - 1)];
            ChainResult decoded = decodeThroughChain(image.data(), static_cast<uint32_t>(image.size()), false);
            ASSERT_EQ(decoded.status, imagingOk);
            TextureState state = textureState(static_cast<GLuint>(id));
            // Sizes are settled first because the texel buffer below is measured from what GL
            // reports.
            ASSERT_EQ(state.width, static_cast<GLint>(decoded.width));
            ASSERT_EQ(state.height, static_cast<GLint>(decoded.height));
            EXPECT_EQ(pixelsOf(static_cast<GLuint>(id), state.width, state.height), decoded.pixels)
                << "texture " << id << (viaFile ? " from the file" : " from memory");
        }
    }
}

TEST_F(TextureLoaderTest, CoverageOfEachUploadedPictureIsKeptByIdWithItsRoute) {
    const std::vector<Bytes>& images = fixtureImages();
    for (bool viaFile : {false, true}) {
        // Without this, coverage kept from the memory pass could satisfy the checks of the file
        // pass.
        forgetTextureCoverage(loader);
        loader.textureFileFallback = viaFile;
        testing::internal::CaptureStdout();
        runLoader(loader, Runner::setWithTwoWorkers, images);
        testing::internal::GetCapturedStdout();
        // Ids on either side of the loaded range have no coverage, and the answer is null rather
        // than a neighbour's entry.
        EXPECT_EQ(textureCoverage(loader, 0), nullptr);
        EXPECT_EQ(textureCoverage(loader, imageCount + 1), nullptr);
        for (int id = 1; id <= imageCount; ++id) {
            const Bytes& image = images[static_cast<size_t>(id - 1)];
            ChainResult decoded = decodeThroughChain(image.data(), static_cast<uint32_t>(image.size()), false);
            ASSERT_EQ(decoded.status, imagingOk);
            // Computed from a separate decoding of the same bytes, so the kept values are checked
            // against the picture and not against the loader's own work.
            const AlphaCoverage expected = imagingAlphaCoverage(decoded.pixels.data(), decoded.width, decoded.height);
            const TextureCoverage* kept = textureCoverage(loader, static_cast<uint32_t>(id));
            ASSERT_NE(kept, nullptr) << "texture " << id;
            // Follows the wrap mode of the route: pictures from the file repeat, pictures from
            // memory are clamped to the border.
            EXPECT_EQ(kept->repeats, viaFile);
            EXPECT_EQ(kept->alpha.width, decoded.width);
            EXPECT_EQ(kept->alpha.height, decoded.height);
            EXPECT_EQ(kept->alpha.x0, expected.x0);
            EXPECT_EQ(kept->alpha.y0, expected.y0);
            EXPECT_EQ(kept->alpha.x1, expected.x1);
            EXPECT_EQ(kept->alpha.y1, expected.y1);
            EXPECT_EQ(kept->alpha.cellSums, expected.cellSums);
        }
    }
    forgetTextureCoverage(loader);
    EXPECT_EQ(textureCoverage(loader, 1), nullptr);
}

TEST_F(TextureLoaderTest, FlipPutsTheBottomRowFirstOnBothRoutes) {
    const Bytes& image = fixtureImages()[3];
    ChainResult upright = decodeThroughChain(image.data(), static_cast<uint32_t>(image.size()), false);
    ChainResult flipped = decodeThroughChain(image.data(), static_cast<uint32_t>(image.size()), true);
    ASSERT_EQ(upright.status, imagingOk);
    // A picture that looked the same upside down would let the test pass even if no flip took
    // place.
    ASSERT_NE(upright.pixels, flipped.pixels);
    int w = static_cast<int>(upright.width), h = static_cast<int>(upright.height);
    uint32_t size = static_cast<uint32_t>(image.size());
    loadTextureFromMemory(loader, 1, image.data(), size, 0);
    loadTextureFromMemory(loader, 2, image.data(), size, 1);
    // Set only after the two memory loads, so ids 1 and 2 take the memory route and id 3 takes the
    // file.
    loader.textureFileFallback = true;
    testing::internal::CaptureStdout();
    loadTextureFromMemory(loader, 3, image.data(), size, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pixelsOf(1, w, h), upright.pixels);
    EXPECT_EQ(pixelsOf(2, w, h), flipped.pixels);
    // Confirms that the third load really went through the file; the pixels alone could not tell,
    // as they equal those of texture 2.
    EXPECT_EQ(textureState(3).wrapS, GL_REPEAT);
    EXPECT_EQ(pixelsOf(3, w, h), flipped.pixels);
}

// The flip's set-up is not checked; the copy from a flip that was never set
// up then fails, and the image gets no texture without a fallback.
TEST_F(TextureLoaderTest, FailedFlipSetUpLeavesTheImageWithoutTexture) {
    const Bytes& image = fixtureImages()[3];
    // Only id 1 is hit. Id 2 loads the same bytes with the same flip and serves as the control
    // that the picture itself is fine.
    activeFaults = {{1, S::initializeFlipRotator}};
    imagingSetFaultHook(failListedSteps);
    testing::internal::CaptureStdout();
    loadTextureFromMemory(loader, 1, image.data(), static_cast<uint32_t>(image.size()), 1);
    loadTextureFromMemory(loader, 2, image.data(), static_cast<uint32_t>(image.size()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(textureState(1).width, 0);
    // The picture is the fourth fixture, 6 wide, whatever id it is loaded under here.
    EXPECT_EQ(textureState(2).width, fixtureWidth(4));
    EXPECT_FALSE(loader.textureFileFallback);
}

TEST_F(TextureLoaderTest, LinearFiltersAndMipmapsOnlyWithTheEntryPoint) {
    const Bytes& image = fixtureImages()[5];
    uint32_t size = static_cast<uint32_t>(image.size());
    // Loaded before the entry point is set, so this texture has level 0 only; the second load uses
    // the same bytes with the pointer in place.
    loadTextureFromMemory(loader, 1, image.data(), size, 0);
    loader.generateMipmap = loadGlFunctions(offscreenGlProc).generateMipmap;
    ASSERT_NE(loader.generateMipmap, nullptr);
    loadTextureFromMemory(loader, 2, image.data(), size, 0);
    for (GLuint id : {1u, 2u}) {
        glBindTexture(GL_TEXTURE_2D, id);
        GLint minFilter = 0, magFilter = 0, levelOneWidth = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
        // GL_LINEAR samples level 0 alone, so the filter is the same whether or not further levels
        // exist.
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        // The picture is 8x7, so level 1 is 4 wide where it exists and reported as 0 where it does
        // not. The variable starts at -1, so a query that wrote nothing would fail both ways.
        EXPECT_EQ(levelOneWidth, id == 1 ? 0 : 4) << "texture " << id;
    }
}

// --- Mipmap levels. ---

// One channel's texels of a picture, row by row.
struct LevelCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    std::vector<int> texels;
    std::vector<int> below;  // the level below, by hand
};

// Every channel averages alike, so one channel is filled with the values
// and the others with what sets them apart (a constant, an index).
TEST(MipmapLevels, EachTexelIsTheRoundedMeanOfItsBox) {
    // Means are rounded to nearest, halves up. In the 5x3 case the left box takes columns 0 and 1
    // over all three rows, 330 / 6 = 55, and the right one takes columns 2 to 4, 720 / 9 = 80. A
    // side of 1 is not halved further: 1x5 gives (10 + 20) / 2 = 15 and (40 + 60 + 200) / 3 = 100.
    // In the 4x1 case 255 / 2 = 127.5 becomes 128.
    const LevelCase cases[] = {
        {"TwoByTwoRoundsUp", 2, 2, {1, 2, 2, 2}, {2}},
        {"TwoByTwoRoundsDown", 2, 2, {1, 1, 1, 2}, {1}},
        {"OddWidthAndHeightFoldTheLastColumnAndRow",
         5,
         3,
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140},
         {55, 80}},
        {"ThreeByThreeIsOneBox", 3, 3, {9, 9, 9, 9, 0, 0, 0, 0, 0}, {4}},
        {"OneColumnHalvesOnlyItsHeight", 1, 5, {10, 20, 40, 60, 200}, {15, 100}},
        {"OneRowHalvesOnlyItsWidth", 4, 1, {0, 255, 255, 255}, {128, 255}},
        {"FromOneByThreeToOneByOne", 1, 3, {10, 20, 40}, {23}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.texels.size(), size_t{c.width} * c.height);
        const uint32_t width = mipmapLevelSide(c.width), height = mipmapLevelSide(c.height);
        ASSERT_EQ(c.below.size(), size_t{width} * height);
        Bytes source;
        for (size_t i = 0; i < c.texels.size(); ++i) {
            // The constant 255 and 0 have to come out unchanged, which would show a sum that
            // overflowed or channels that were mixed. The index channel is not compared in this
            // loop.
            source.insert(source.end(), {uint8_t(c.texels[i]), 255, 0, uint8_t(i * 3)});
        }
        // Filled with a value that none of the expected texels has, so a texel that was never
        // written is noticed.
        Bytes below(size_t{width} * height * 4, 0xee);
        downscaleLevel(source.data(), c.width, c.height, below.data());
        for (size_t i = 0; i < c.below.size(); ++i) {
            EXPECT_EQ(below[i * 4], c.below[i]) << "texel " << i;
            EXPECT_EQ(below[i * 4 + 1], 255) << "texel " << i;
            EXPECT_EQ(below[i * 4 + 2], 0) << "texel " << i;
        }
    }
    // The index channel of the 5x3 case: (0+1+5+6+10+11)/6 = 5.5 and the
    // nine of the 3x3 box at the right, 8.
    Bytes source;
    for (int i = 0; i < 15; ++i) source.insert(source.end(), {0, 0, 0, uint8_t(i)});
    Bytes below(8);
    downscaleLevel(source.data(), 5, 3, below.data());
    EXPECT_EQ(below[3], 6);
    EXPECT_EQ(below[7], 8);
}

// Plain 2x2 boxes and the folded last column and row give the same texels:
// every size parity, against the box mean written out.
TEST(MipmapLevels, EveryBoxOfEverySizeIsItsMean) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& [width, height] :
         {std::pair<uint32_t, uint32_t>{8, 6}, {9, 6}, {8, 7}, {9, 7}, {2, 9}, {9, 1}, {1, 8}, {3, 3}, {33, 17}}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height);
        Bytes source(size_t{width} * height * 4);
        for (uint8_t& byte : source) byte = uint8_t(random());
        const uint32_t belowWidth = mipmapLevelSide(width), belowHeight = mipmapLevelSide(height);
        Bytes below(size_t{belowWidth} * belowHeight * 4, 0xee);
        downscaleLevel(source.data(), width, height, below.data());
        for (uint32_t y = 0; y < belowHeight; ++y) {
            for (uint32_t x = 0; x < belowWidth; ++x) {
                // Rows and columns of the box: two, three for an odd side's last, one for a side of 1.
                const uint32_t top = height == 1 ? 0 : 2 * y, left = width == 1 ? 0 : 2 * x;
                // The last row of boxes runs to the edge and so takes in the extra row of an odd
                // height. With height 7 there are 3 rows of boxes, and for y = 2 the box covers
                // rows 4 to 6. Columns work the same way.
                const uint32_t bottom = height == 1 ? 1 : y + 1 == belowHeight ? height : top + 2;
                const uint32_t right = width == 1 ? 1 : x + 1 == belowWidth ? width : left + 2;
                const uint32_t count = (bottom - top) * (right - left);
                for (int k = 0; k < 4; ++k) {
                    uint32_t sum = 0;
                    for (uint32_t v = top; v < bottom; ++v)
                        for (uint32_t u = left; u < right; ++u) sum += source[(size_t{v} * width + u) * 4 + k];
                    // Adding half the count before the division rounds to nearest: a sum of 33
                    // over 6 texels gives 36 / 6 = 6, where plain division would give 5.
                    ASSERT_EQ(below[(size_t{y} * belowWidth + x) * 4 + k], (sum + count / 2) / count)
                        << "texel " << x << "," << y << " channel " << k;
                }
            }
        }
    }
}

// A side is halved and rounded down but never falls below 1, so 7 gives 3 and 1 stays 1. The
// chain's byte count includes level 0, at four bytes a texel: 8x7 needs 71 texels, 284 bytes.
TEST(MipmapLevels, SizesAndChainAsGlCountsThem) {
    EXPECT_EQ(mipmapLevelSide(1), 1u);
    EXPECT_EQ(mipmapLevelSide(2), 1u);
    EXPECT_EQ(mipmapLevelSide(7), 3u);
    EXPECT_EQ(mipmapLevelSide(1024), 512u);
    EXPECT_EQ(mipmapChainBytes(1, 1), 4u);
    // 8x7, 4x3, 2x1, 1x1.
    EXPECT_EQ(mipmapChainBytes(8, 7), (56u + 12u + 2u + 1u) * 4u);
    // 5x3, 2x1, 1x1.
    EXPECT_EQ(mipmapChainBytes(5, 3), (15u + 2u + 1u) * 4u);
}

// With the entry point the loader gives each texture every level GL's
// mipmap generation would, down to 1x1, box-filtered from the one above;
// on both routes and however the set is loaded.
TEST_F(TextureLoaderTest, LevelsHaveGlSizesAndBoxFilteredTexels) {
    loader.generateMipmap = loadGlFunctions(offscreenGlProc).generateMipmap;
    ASSERT_NE(loader.generateMipmap, nullptr);
    std::vector<uint8_t> rgba;
    // Red counts 0 to 14 and blue is ten times that, while green and alpha stay at 255, so each
    // box mean can be worked out by hand.
    for (int i = 0; i < 15; ++i) rgba.insert(rgba.end(), {uint8_t(i), 255, uint8_t(i * 10), 255});
    std::vector<Bytes> images = fixtureImages();
    // Takes the place of id 3. Its width is 5 like that of the fixture it replaces.
    images[2] = encodePngRgba(5, 3, rgba);
    for (bool viaFile : {false, true}) {
        for (Runner runner : {Runner::imageByImage, Runner::setOnThisThread, Runner::setWithTwoWorkers}) {
            SCOPED_TRACE(std::string(runnerName(runner)) + (viaFile ? " from the file" : " from memory"));
            GLuint names[imageCount];
            for (int i = 0; i < imageCount; ++i) names[i] = static_cast<GLuint>(i + 1);
            // Otherwise a level uploaded by the previous runner could stand in for one that this
            // runner failed to upload.
            glDeleteTextures(imageCount, names);
            loader.textureFileFallback = viaFile;
            testing::internal::CaptureStdout();
            runLoader(loader, runner, images);
            testing::internal::GetCapturedStdout();

            // The 5x3 picture: blue holds 0, 10, ..., 140 (see the table
            // test); its levels are 2x1 and 1x1.
            glBindTexture(GL_TEXTURE_2D, 3);
            Bytes levelOne(2 * 4), levelTwo(4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 1, GL_BGRA, GL_UNSIGNED_BYTE, levelOne.data());
            glGetTexImage(GL_TEXTURE_2D, 2, GL_BGRA, GL_UNSIGNED_BYTE, levelTwo.data());
            // The bytes are in the order blue, green, red, alpha. The left texel has blue 55 and
            // red 5.5 rounded up to 6; the right one has blue 80 and red 8.
            EXPECT_EQ(levelOne, (Bytes{55, 255, 6, 255, 80, 255, 8, 255}));
            // Shows that level 2 is made from the rounded level 1 and not from level 0: blue is
            // (55 + 80) / 2 = 67.5, so 68, while the mean of all fifteen original texels would be
            // 70.
            EXPECT_EQ(levelTwo, (Bytes{68, 255, 7, 255}));

            for (int id = 1; id <= imageCount; ++id) {
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
                GLint width = 0, height = 0;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
                glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
                Bytes above = pixelsOf(static_cast<GLuint>(id), width, height);
                // Predicts each level from the texels GL returned for the one above. The sides are
                // halved only after downscaleLevel has run, because it needs the size of its
                // source. An 8x7 picture passes through 4x3 and 2x1 and ends at 1x1.
                for (GLint level = 1; width > 1 || height > 1; ++level) {
                    Bytes expected(size_t(mipmapLevelSide(uint32_t(width))) * mipmapLevelSide(uint32_t(height)) * 4);
                    downscaleLevel(above.data(), uint32_t(width), uint32_t(height), expected.data());
                    width = GLint(mipmapLevelSide(uint32_t(width)));
                    height = GLint(mipmapLevelSide(uint32_t(height)));
                    GLint levelWidth = 0, levelHeight = 0;
                    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &levelWidth);
                    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &levelHeight);
                    ASSERT_EQ(levelWidth, width) << "texture " << id << " level " << level;
                    ASSERT_EQ(levelHeight, height) << "texture " << id << " level " << level;
                    Bytes texels(expected.size());
                    glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
                    EXPECT_EQ(texels, expected) << "texture " << id << " level " << level;
                    above = texels;
                    if (width == 1 && height == 1) {
                        GLint beyond = -1;
                        glGetTexLevelParameteriv(GL_TEXTURE_2D, level + 1, GL_TEXTURE_WIDTH, &beyond);
                        EXPECT_EQ(beyond, 0) << "texture " << id;
                    }
                }
            }
        }
    }
}

// The order in which pictures start decoding, seen by the hook (on any
// thread).
std::mutex decodeOrderLock;
// Tags in the order in which their decoders were created. The hook adds to it from a decoding
// thread, so access during a decoding needs decodeOrderLock.
std::vector<uint32_t> decodeOrder;

// Each picture decoded from memory passes this step once, which makes it a marker for the start of
// its decoding. The hook answers imagingOk throughout, so it observes the run without changing the
// outcome.
ImagingStatus noteDecodeOrder(ImagingStep step, uint32_t tag) {
    if (step == S::createDecoderFromStream) {
        std::lock_guard<std::mutex> held(decodeOrderLock);
        decodeOrder.push_back(tag);
    }
    return imagingOk;
}

// Begun before the uploads (while the display comes up), the worker takes
// the costliest pictures first, so that none is left for the uploads to wait
// on; the uploads then go in id order with every texture as before.
TEST_F(TextureLoaderTest, PicturesDecodeCostliestFirstUntilTheUploadsBegin) {
    // The pixel counts are 4, 7680, 64 and 1600, so costliest first means ids 2, 4, 3, 1, which
    // differs from both the id order and its reverse.
    std::vector<Bytes> images = {encodePngRgba(2, 2, std::vector<uint8_t>(2 * 2 * 4, 90)),
                                 encodePngRgba(96, 80, std::vector<uint8_t>(96 * 80 * 4, 30)),
                                 encodePngRgba(8, 8, std::vector<uint8_t>(8 * 8 * 4, 200)),
                                 encodePngRgba(40, 40, std::vector<uint8_t>(40 * 40 * 4, 60))};
    std::vector<TextureSource> sources;
    for (uint32_t i = 0; i < images.size(); ++i)
        sources.push_back({i + 1, images[i].data(), static_cast<uint32_t>(images[i].size())});
    decodeOrder.clear();
    imagingSetFaultHook(noteDecodeOrder);
    TextureSetDecoding* decoding = beginTextureSet(loader, sources.data(), 4, 1, 4, false);
    // Waits until all four decodings have started, because beginning the uploads earlier could
    // change the order. It gives up after 5000 rounds of about a millisecond, so a stuck worker is
    // not waited for here without end.
    for (int waited = 0; waited < 5000; ++waited) {
        {
            std::lock_guard<std::mutex> held(decodeOrderLock);
            if (decodeOrder.size() == 4) break;
        }
        // Sleeps outside the locked block, so the worker's hook can add its entry in the meantime.
        usleep(1000);
    }
    // Uploads the pictures, and so needs the GL context, which the decoding above was begun
    // independently of.
    finishTextureSet(loader, decoding);
    imagingSetFaultHook(nullptr);
    EXPECT_EQ(decodeOrder, (std::vector<uint32_t>{2, 4, 3, 1}));
    const int sizes[4][2] = {{2, 2}, {96, 80}, {8, 8}, {40, 40}};
    for (uint32_t id = 1; id <= 4; ++id) {
        glBindTexture(GL_TEXTURE_2D, id);
        GLint width = 0;
        GLint height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_EQ(width, sizes[id - 1][0]) << "texture " << id;
        EXPECT_EQ(height, sizes[id - 1][1]) << "texture " << id;
    }
}

TEST_F(TextureLoaderTest, AnEmptySetLoadsNothing) {
    testing::internal::CaptureStdout();
    // A null pointer is allowed with a count of 0, even when two decoding threads are asked for.
    // SetUp has deleted the textures, so six times 'N' means that nothing was uploaded.
    loadTextureSet(loader, nullptr, 0, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(routesTaken(), "NNNNNN");
    EXPECT_FALSE(loader.textureFileFallback);
}

}  // namespace
