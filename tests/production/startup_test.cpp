// The start-up sequence with the real content and no audio library beside
// the test: tracks and textures still load, and the clock runs silently. The
// font display lists: glyph size from the display width only, 255 glyphs.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "audio/audio_testing.h"
#include "production/fonts.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "tests/production/show_harness.h"

namespace {

class StartUp : public ::testing::Test {
protected:
    // The harness's show, fresh at every openShow.
    Production& production = harnessShow().production;
    void TearDown() override {
        closeShow();
        registerExeresTable(nullptr);
    }
};

TEST_F(StartUp, WithoutTheAudioLibraryLoadsTracksAndTexturesAndPlaysSilently) {
    std::string why;
    ASSERT_TRUE(openShow(640, 360, &why)) << why;
    harnessShow().audio.settings.libraryPath = "/nonexistent/libbass.so";
    registerExeresTable(exeresTable);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    startUp(harnessShow());

    EXPECT_FALSE(audioApiBound(harnessShow().audio));
    ASSERT_NE(production.trackSet, nullptr);
    ASSERT_EQ(production.trackSet->trackCount, 22);
    EXPECT_STREQ(production.trackSet->tracks[0]->name, "glasses");
    EXPECT_STREQ(production.trackSet->tracks[21]->name, "bdy");
    for (int i = 0; i < showTrackCount; ++i) {
        SCOPED_TRACE(showTrackNames[i]);
        EXPECT_EQ(production.tracks[i], production.trackSet->tracks[i]);
        EXPECT_STREQ(production.tracks[i]->name, showTrackNames[i]);
    }
    EXPECT_GT(production.tracks[Scene]->keyCount, 0);

    for (GLuint id = 1; id <= 40; ++id) {
        SCOPED_TRACE(id);
        glBindTexture(GL_TEXTURE_2D, id);
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_GT(w, 0);
    }

    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    // Blending itself stays off until a layer switches it on.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_NE(production.fontListBase, 0u);

    // The silent clock started at the end of start-up: the default clock
    // reads the row from it.
    const ShowClock clock = liveClock(harnessShow());
    EXPECT_GE(clock.row(clock.user), 0.0);
}

// Begun while the display comes up (as the entry does), the audio set-up is
// finished by start-up: with the library, both channels are made and the
// music plays from row 0 once the textures are in; without it, the show
// plays silently. The set-up record is gone either way.
TEST_F(StartUp, AudioBegunBeforeTheDisplayIsFinishedByStartUp) {
    for (const bool withLibrary : {true, false}) {
        SCOPED_TRACE(withLibrary ? "with the audio library" : "without it");
        std::string why;
        ASSERT_TRUE(openShow(640, 360, &why)) << why;
        Show& show = harnessShow();
        ASSERT_EQ(chdir(STREAM_FOLDER), 0);  // the stream is found in the working folder
        show.audio.settings.libraryPath = withLibrary ? BASS_LIBRARY_PATH : "/nonexistent/libbass.so";
        show.production.setup.soundOutput = SoundOutput::NullSink;
        registerExeresTable(exeresTable);
        beginAudioSetUp(show);
        beginEmbeddedTextureDecoding(show.production.textures);
        startUp(show);

        EXPECT_EQ(show.production.audioSetUp, nullptr);
        ASSERT_EQ(audioApiBound(show.audio), withLibrary);
        if (withLibrary) {
            EXPECT_NE(show.audio.streamHandle, 0u);
            ASSERT_NE(show.audio.musicHandle, 0u);
            EXPECT_EQ(show.audio.api.BASS_ChannelIsActive(show.audio.musicHandle), BASS_ACTIVE_PLAYING);
            show.audio.api.BASS_ChannelPause(show.audio.musicHandle);
        }
        const double row = production.clock.row(production.clock.user);
        EXPECT_GE(row, 0.0);
        EXPECT_LT(row, 8.0) << "play begins at row 0";
        glBindTexture(GL_TEXTURE_2D, 40);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 1024);
        closeShow();
    }
}

// Draws one font list at (20, 100) in window coordinates and gives the
// height and width of what it drew (0 when nothing).
struct GlyphBox {
    int width;
    int height;
};

GlyphBox drawGlyph(GLuint list, int windowWidth, int windowHeight) {
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, windowWidth, 0, windowHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    glRasterPos2i(20, 100);
    glCallList(list);
    const std::vector<uint8_t> rgb = offscreenGlReadRgb(windowWidth, windowHeight);
    int top = windowHeight, bottom = -1, left = windowWidth, right = -1;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
            if (rgb[(size_t(y) * windowWidth + x) * 3] != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0) return {0, 0};
    return {right - left + 1, bottom - top + 1};
}

// The glyph of 'H' for a display size, built from the embedded font.
struct FontCase {
    int width;
    int height;
    const char* face;
    int expectedHeight;  // 0: no glyph drawn; else about this many pixels
};

TEST(FontLists, GlyphHeightFollowsTheDisplayWidthOnly) {
    std::string why;
    ASSERT_TRUE(offscreenGlCreate(1280, 1024, &why)) << why;
    const FontCase cases[] = {
        {1280, 720, "Hero Of Fools", 51},  {1280, 1024, "Hero Of Fools", 51}, {1024, 768, "Hero Of Fools", 40},
        {1920, 1080, "Hero Of Fools", 76}, {1280, 720, "Some Other Face", 0},
    };
    int reference = 0;  // the 'H' height at character height 51
    for (const FontCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.face);
        const GLuint base =
            buildFontLists(embeddedFont.data, embeddedLength(embeddedFont), c.face, fontPixelHeight(c.width));
        ASSERT_NE(base, 0u);
        // 256 names reserved; the last stays empty.
        for (GLuint i = 0; i < 256; ++i) EXPECT_TRUE(glIsList(base + i));
        const GlyphBox h = drawGlyph(base + 'H', 1280, 1024);
        EXPECT_EQ(drawGlyph(base + 255, 1280, 1024).height, 0);
        if (c.expectedHeight == 0) {
            EXPECT_EQ(h.height, 0);
            continue;
        }
        ASSERT_GT(h.height, 0);
        if (reference == 0) reference = h.height;
        // A capital is most of the character height; heights scale with it.
        EXPECT_LE(h.height, c.expectedHeight);
        EXPECT_GE(h.height, c.expectedHeight / 2);
        EXPECT_NEAR(double(h.height) / reference, double(c.expectedHeight) / 51.0, 0.06);
        glDeleteLists(base, 256);
    }
    offscreenGlDestroy();
}

TEST(FontLists, BytesThatAreNoFontOrNoHeightLeaveEveryListEmpty) {
    std::string why;
    ASSERT_TRUE(offscreenGlCreate(640, 360, &why)) << why;
    const unsigned char notAFont[64] = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    const struct {
        const unsigned char* bytes;
        uint32_t length;
        int pixelHeight;
    } cases[] = {
        {notAFont, sizeof notAFont, 51},
        {embeddedFont.data, embeddedLength(embeddedFont), 0},
        {embeddedFont.data, 0, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, " << c.pixelHeight << " px");
        const GLuint base = buildFontLists(c.bytes, c.length, "Hero Of Fools", c.pixelHeight);
        ASSERT_NE(base, 0u);
        EXPECT_EQ(drawGlyph(base + 'H', 640, 360).height, 0);
        glDeleteLists(base, 256);
    }
    offscreenGlDestroy();
}

}  // namespace
