// A content folder through start-up and while the show runs, with our real
// audio library mixing offline (pulled, so every sample is known) and the
// folder watched for real: files missing or broken at start-up give way to
// the built-in ones; a picture saved (renamed over the old one) replaces its
// texture at its own size; music and stream saved while playing go on from
// the very row, mixing as the new file does from that position; broken
// saves keep what plays.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "assets/imaging.h"
#include "audio/audio.h"
#include "production/content.h"
#include "production/player.h"
#include "production/production.h"
#include "tests/audiolib/audio_fixtures.h"
#include "tests/production/show_harness.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Saved as most programs save: written beside the file, renamed over it.
void save(const fs::path& path, const std::vector<unsigned char>& bytes) {
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::rename(part, path);
}

// Written in place, as a program that truncates and writes does.
void overwrite(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The width of the picture drawn for `id` (a picture replaced goes up
// under a GL name of its own).
GLint textureWidth(GLuint id) {
    bindPicture(harnessShow().production.textures, id);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return width;
}

class Content : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("content_test_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(CONTENT_FOLDER))
            if (entry.path().filename() != "timeline.rocket")
                fs::copy_file(entry.path(), folder / entry.path().filename());
        folderText = folder.string();
    }
    void TearDown() override {
        // The library lives on for the process: this show's channels leave
        // the next test's mix.
        Audio& audio = harnessShow().audio;
        if (pull != nullptr) {
            audio.api.BASS_ChannelPause(audio.musicHandle);
            audio.api.BASS_ChannelPause(audio.streamHandle);
        }
        endContent(harnessShow().production);
        closeShow();
        registerExeresTable(nullptr);
        fs::remove_all(folder);
    }

    // The show started from the folder with its sound pulled; stderr of
    // start-up in `said`.
    void start() {
        std::string why;
        ASSERT_TRUE(openShow(320, 180, &why)) << why;
        Show& show = harnessShow();
        show.audio.settings.libraryPath = BASS_LIBRARY_PATH;
        show.production.clock = ShowClock{};  // the live clock
        show.production.setup.soundOutput = SoundOutput::Pulled;
        show.production.setup.contentFolder = folderText.c_str();
        registerExeresTable(exeresTable);
        // The built-in stream lies in the working folder.
        ASSERT_EQ(chdir(CONTENT_FOLDER), 0);
        ::testing::internal::CaptureStderr();
        startUp(show);
        said = ::testing::internal::GetCapturedStderr();
        pull = reinterpret_cast<BassMixPullFn>(audioLibrarySymbol(show.audio, "BASS_MixPull"));
        ASSERT_NE(pull, nullptr);
    }

    std::vector<int16_t> mix(uint32_t frames) {
        std::vector<int16_t> samples(size_t(frames) * 2);
        EXPECT_EQ(pull(samples.data(), frames), int(frames));
        return samples;
    }

    // Frames go on (nothing is pulled meanwhile, so the row stands) until
    // the content record has taken or refused `count` saves; bounded
    // generously, never timed.
    bool waitForSaves(int count) {
        for (int i = 0; i < 6000; ++i) {
            updateContent(harnessShow());
            const ContentTiming timing = contentTiming(harnessShow().production);
            if (timing.taken + timing.refused >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    double row() {
        ShowClock& clock = harnessShow().production.clock;
        return clock.row(clock.user);
    }

    // The mix of a fresh channel of `bytes` (a module, or with `stream` an
    // Ogg file at `path`) from byte `position` at `volume`, all else paused.
    std::vector<int16_t> freshMix(const std::vector<unsigned char>& bytes, bool stream, uint64_t position, float volume,
                                  uint32_t frames) {
        const AudioApi& api = harnessShow().audio.api;
        const uint32_t handle = stream ? api.BASS_StreamCreateFile(1, bytes.data(), 0, bytes.size(), 0)
                                       : api.BASS_MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), 0, 0);
        EXPECT_NE(handle, 0u);
        api.BASS_ChannelSetPosition(handle, position, BASS_POS_BYTE);
        api.BASS_ChannelSetAttribute(handle, BASS_ATTRIB_VOL, volume);
        api.BASS_ChannelPlay(handle, 0);
        std::vector<int16_t> samples = mix(frames);
        api.BASS_ChannelPause(handle);
        return samples;
    }

    fs::path folder;
    std::string folderText;
    std::string said;
    BassMixPullFn pull = nullptr;
};

constexpr uint32_t halfSecond = 22050;

TEST_F(Content, MissingOrBrokenFilesAtStartUpGiveWayToTheBuiltInOnes) {
    fs::remove(folder / "music.xm");
    overwrite(folder / "font.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    const std::vector<unsigned char> gif = readBytes(folder / "image05.gif");
    overwrite(folder / "image05.gif", std::vector<unsigned char>(gif.begin(), gif.begin() + long(gif.size() / 2)));
    overwrite(folder / "brisel2.ogg", {'O', 'g', 'g', 'S'});
    // Another size than the built-in one is taken as it is.
    RgbImage small{24, 8, std::vector<uint8_t>(24 * 8 * 3, 200)};
    ASSERT_TRUE(writePngRgb((folder / "image30.png").string(), small));
    start();

    for (const char* name : {"music.xm", "font.ttf", "image05.gif", "brisel2.ogg"}) {
        SCOPED_TRACE(name);
        const std::string line = "demo: cannot take " + (folder / name).string() + " (";
        const size_t at = said.find(line);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(line, at + 1), std::string::npos) << "named once";
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4) << said;
    const Show& show = harnessShow();
    EXPECT_NE(show.audio.musicHandle, 0u);
    EXPECT_NE(show.audio.streamHandle, 0u);
    EXPECT_NE(show.production.fontListBase, 0u);
    EXPECT_EQ(textureWidth(30), 24);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(imagingPeekSize(embeddedImages[4].blob.data, embeddedLength(embeddedImages[4].blob), &width, &height));
    EXPECT_EQ(textureWidth(5), GLint(width)) << "the built-in figure pose";
}

TEST_F(Content, AMissingFolderIsNamedOnceAndTheBuiltInContentPlays) {
    fs::remove_all(folder);
    start();
    EXPECT_EQ(said, "demo: cannot read the content folder " + folderText +
                        " (missing or not a folder); the built-in content plays\n");
    EXPECT_NE(harnessShow().audio.musicHandle, 0u);
    EXPECT_GT(textureWidth(30), 0);
}

TEST_F(Content, PictureSavedReplacesItsTextureAndABrokenOneKeepsIt) {
    start();
    ASSERT_EQ(said, "");
    const GLint builtIn = textureWidth(30);
    RgbImage other{40, 12, std::vector<uint8_t>(40 * 12 * 3, 90)};
    ASSERT_TRUE(writePngRgb((folder / "other.png").string(), other));
    save(folder / "image30.png", readBytes(folder / "other.png"));
    ASSERT_TRUE(waitForSaves(1));
    EXPECT_EQ(contentTiming(harnessShow().production).taken, 1);
    EXPECT_EQ(textureWidth(30), 40);
    EXPECT_NE(builtIn, 40);

    const std::vector<unsigned char> png = readBytes(folder / "image31.png");
    overwrite(folder / "image31.png", std::vector<unsigned char>(png.begin(), png.begin() + long(png.size() / 3)));
    const GLint before = textureWidth(31);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(waitForSaves(2));
    const std::string refused = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(contentTiming(harnessShow().production).refused, 1);
    EXPECT_EQ(textureWidth(31), before);
    EXPECT_EQ(refused, "demo: cannot take " + (folder / "image31.png").string() +
                           " (not a whole PNG or GIF picture); the show keeps what it had\n");
}

// The font saved: its glyphs are built again (new lists, the old ones
// gone); a broken one keeps them.
TEST_F(Content, FontSavedRebuildsTheGlyphsAndABrokenOneKeepsThem) {
    start();
    Production& production = harnessShow().production;
    const GLuint old = production.fontListBase;
    ASSERT_NE(old, 0u);
    save(folder / "font.ttf", readBytes(fs::path(CONTENT_FOLDER) / "font.ttf"));
    ASSERT_TRUE(waitForSaves(1));
    ASSERT_EQ(contentTiming(production).taken, 1);
    const GLuint rebuilt = production.fontListBase;
    EXPECT_NE(rebuilt, old);
    EXPECT_FALSE(glIsList(old + 'A'));
    EXPECT_TRUE(glIsList(rebuilt + 'A'));

    overwrite(folder / "font.ttf", {0, 1, 0, 0, 0, 9});
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(waitForSaves(2));
    const std::string refused = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(contentTiming(production).refused, 1);
    EXPECT_EQ(production.fontListBase, rebuilt);
    EXPECT_NE(refused.find("font.ttf (not a whole font)"), std::string::npos) << refused;
}

// The music saved at row 400: the row moves by less than one, and what
// follows is the new module's mix from that position at the row's volume,
// not the old one's.
TEST_F(Content, MusicSavedWhilePlayingGoesOnFromTheSameRow) {
    start();
    Show& show = harnessShow();
    ShowClock& clock = show.production.clock;
    clock.seek(clock.user, 400.0);
    mix(halfSecond);
    const double before = row();
    const uint32_t oldMusic = show.audio.musicHandle;
    const std::vector<unsigned char> module = makeXm(64, 6, 125, 4);  // 30.7 s
    save(folder / "music.xm", module);
    ASSERT_TRUE(waitForSaves(1));
    ASSERT_EQ(contentTiming(show.production).taken, 1);
    ASSERT_NE(show.audio.musicHandle, oldMusic);
    EXPECT_EQ(show.audio.api.BASS_ChannelGetPosition(oldMusic, BASS_POS_BYTE), uint64_t(-1)) << "the old one is freed";
    const double after = row();
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 1.0);
    const uint64_t position = show.audio.api.BASS_ChannelGetPosition(show.audio.musicHandle, BASS_POS_BYTE);
    EXPECT_LT(
        std::abs(rowAtSeconds(show.audio.api.BASS_ChannelBytes2Seconds(show.audio.musicHandle, position)) - before),
        1.0);
    const float volume = musicVolumeAt(show.production, after);
    ASSERT_GT(volume, 0.0f) << "the music is heard at this row";
    const std::vector<int16_t> heard = mix(halfSecond);

    show.audio.api.BASS_ChannelPause(show.audio.musicHandle);
    show.audio.api.BASS_ChannelPause(show.audio.streamHandle);
    EXPECT_EQ(heard, freshMix(module, false, position, volume, halfSecond));
    EXPECT_NE(heard, freshMix(readBytes(fs::path(CONTENT_FOLDER) / "music.xm"), false, position, volume, halfSecond));
}

// The stream saved after its start point: the new one plays from the row's
// offset into it, with the music as it was.
TEST_F(Content, StreamSavedWhilePlayingGoesOnAtTheSameOffset) {
    start();
    Show& show = harnessShow();
    ShowClock& clock = show.production.clock;
    const double start = streamStartRow(show.production);
    ASSERT_GT(start, 0.0);
    clock.seek(clock.user, start + 100.0);
    mix(halfSecond);
    const uint32_t oldStream = show.audio.streamHandle;
    const std::vector<unsigned char> ogg = makeOgg(12.0, 44100, 2);
    ASSERT_FALSE(ogg.empty());
    save(folder / "brisel2.ogg", ogg);
    ASSERT_TRUE(waitForSaves(1));
    ASSERT_EQ(contentTiming(show.production).taken, 1);
    ASSERT_NE(show.audio.streamHandle, oldStream);
    const double at = row();
    const uint64_t streamPosition = show.audio.api.BASS_ChannelGetPosition(show.audio.streamHandle, BASS_POS_BYTE);
    const double offset = show.audio.api.BASS_ChannelBytes2Seconds(show.audio.streamHandle, streamPosition);
    EXPECT_LT(std::abs(rowAtSeconds(offset) - (at - start)), 1.0);
    EXPECT_EQ(show.audio.api.BASS_ChannelIsActive(show.audio.streamHandle), BASS_ACTIVE_PLAYING);
    const uint64_t musicPosition = show.audio.api.BASS_ChannelGetPosition(show.audio.musicHandle, BASS_POS_BYTE);
    const float volume = musicVolumeAt(show.production, at);
    const std::vector<int16_t> heard = mix(halfSecond);

    show.audio.api.BASS_ChannelPause(show.audio.musicHandle);
    show.audio.api.BASS_ChannelPause(show.audio.streamHandle);
    // The music and the new stream, each fresh from its position.
    const AudioApi& api = show.audio.api;
    const std::vector<unsigned char> module = readBytes(folder / "music.xm");
    const uint32_t music = api.BASS_MusicLoad(1, module.data(), 0, uint32_t(module.size()), 0, 0);
    const uint32_t stream = api.BASS_StreamCreateFile(1, ogg.data(), 0, ogg.size(), 0);
    api.BASS_ChannelSetPosition(music, musicPosition, BASS_POS_BYTE);
    api.BASS_ChannelSetAttribute(music, BASS_ATTRIB_VOL, volume);
    api.BASS_ChannelSetPosition(stream, streamPosition, BASS_POS_BYTE);
    api.BASS_ChannelPlay(music, 0);
    api.BASS_ChannelPlay(stream, 0);
    EXPECT_EQ(heard, mix(halfSecond));
}

TEST_F(Content, BrokenMusicAndStreamKeepWhatPlays) {
    start();
    Show& show = harnessShow();
    const uint32_t music = show.audio.musicHandle;
    const uint32_t stream = show.audio.streamHandle;
    const std::vector<unsigned char> module = readBytes(folder / "music.xm");
    overwrite(folder / "music.xm", std::vector<unsigned char>(module.begin(), module.begin() + 200));
    overwrite(folder / "brisel2.ogg", {'O', 'g', 'g', 'S', 0, 2});
    ASSERT_TRUE(waitForSaves(2));
    EXPECT_EQ(contentTiming(show.production).refused, 2);
    EXPECT_EQ(show.audio.musicHandle, music);
    EXPECT_EQ(show.audio.streamHandle, stream);
    EXPECT_EQ(show.audio.api.BASS_ChannelIsActive(music), BASS_ACTIVE_PLAYING);
}

}  // namespace
