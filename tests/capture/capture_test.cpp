// Short captures, each made by capture_child in a process of its own, read
// back with FFmpeg's libraries: what the file holds, that its frames are the
// offscreen frames and its sound the mix made by hand, and that the user's
// files are safe when the capture is refused, interrupted or runs out of
// room.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "audiolib/bass.h"
#include "audiolib/bass_testing.h"
#include "capture/capture.h"
#include "capture/encoder.h"
#include "production/production.h"
#include "shell/gl_window.h"
#include "sync/sync.h"
#include "tests/capture/capture_support.h"
#include "tests/support/offscreen_gl.h"

namespace {

TEST(CaptureFile, HoldsTheStreamsFramesRateAndSoundOfItsKind) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        AVCodecID video, audio;
        AVPixelFormat pixels;
        bool exactSound;
        int width, height;
    };
    const Case cases[] = {
        {"show.mp4", {}, AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_PIX_FMT_YUV420P, false, 96, 54},
        {"show.mkv", {}, AV_CODEC_ID_H264, AV_CODEC_ID_FLAC, AV_PIX_FMT_YUV420P, true, 96, 54},
        {"show.MKV", {"lossless"}, AV_CODEC_ID_FFV1, AV_CODEC_ID_FLAC, AV_PIX_FMT_0RGB32, true, 96, 54},
        // FFV1 takes odd sides.
        {"odd.mkv", {"lossless"}, AV_CODEC_ID_FFV1, AV_CODEC_ID_FLAC, AV_PIX_FMT_0RGB32, true, 97, 55},
    };
    constexpr int fps = 24;  // 1837.5 samples a frame: spans alternate
    constexpr int frames = 37;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const ChildRun run = runCapture(folder / c.name, size.c_str(), fps, frames, c.extra);
        ASSERT_EQ(run.exitCode, 0) << run.stderrText;
        EXPECT_NE(run.stderrText.find("wrote"), std::string::npos) << run.stderrText;
        EXPECT_EQ(folder.files(), std::vector<std::string>{c.name}) << "no temporary file is left";
        const ReadBack r = readBack(folder / c.name);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.video, c.video);
        EXPECT_EQ(r.audio, c.audio);
        EXPECT_EQ(r.pixelFormat, c.pixels);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        if (c.video == AV_CODEC_ID_H264) {
            EXPECT_EQ(r.level, h264LevelFor(c.width, c.height, fps).idc);
        }
        EXPECT_EQ(av_cmp_q(r.rate, AVRational{fps, 1}), 0) << r.rate.num << "/" << r.rate.den;
        EXPECT_EQ(r.frames.size(), size_t(frames));
        EXPECT_NEAR(r.duration, double(frames) / fps, 1.5 / fps);
        EXPECT_EQ(r.sampleRate, captureSampleRate);
        const int64_t samples = captureSample(frames, fps);
        if (c.exactSound) EXPECT_EQ(int64_t(r.sound.size() / 2), samples);
        // AAC comes in whole frames of 1024 samples.
        else EXPECT_NEAR(double(r.sound.size() / 2), double(samples), 1024.0);
    }
}

// The frames and the sound of a plain lossless capture against those drawn
// and mixed here, in this process, without the capture: frame i at its row,
// its audio actions on the statically linked library, then its span mixed.
TEST(CaptureFile, LosslessFramesAndSoundEqualTheOffscreenShowAndItsMix) {
    // 10 frames a second up to 31 s: scene 1's volume ramp (rows 848-864)
    // and the stream's start (row 920) fall inside.
    constexpr int fps = 10;
    constexpr int frames = 310;
    constexpr int width = 96, height = 54;
    Folder folder;
    const ChildRun run = runCapture(folder / "show.mkv", "96x54", fps, frames, {"lossless", "samples=0"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    const ReadBack r = readBack(folder / "show.mkv");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.frames.size(), size_t(frames));

    std::string why;
    ASSERT_TRUE(offscreenGlCreate(width, height, &why)) << why;
    registerExeresTable(exeresTable);
    Show show{};
    show.glWindow.displayMode = {width, height, 24, fps};
    show.glWindow.gl = loadGlFunctions(offscreenGlProc);
    show.glWindow.setDefaultGlState();
    show.audio.settings.libraryPath = "/nonexistent/libbass.so";
    startUp(show);
    // The live show's library, driven by hand, in place of the binding.
    ASSERT_EQ(bassInitWithoutOutput(captureSampleRate), 1);
    show.audio.api.BASS_ChannelPlay = BASS_ChannelPlay;
    show.audio.api.BASS_ChannelSetAttribute = BASS_ChannelSetAttribute;
    show.audio.streamHandle = BASS_StreamCreateFile(0, "brisel2.ogg", 0, 0, 0);
    show.audio.musicHandle =
        BASS_MusicLoad(1, embeddedModule.data, 0, embeddedLength(embeddedModule), BASS_MUSIC_PRESCAN, 0);
    ASSERT_NE(show.audio.streamHandle, 0u);
    ASSERT_NE(show.audio.musicHandle, 0u);
    ASSERT_EQ(BASS_ChannelPlay(show.audio.musicHandle, 0), 1);

    std::vector<int16_t> mix;
    int framesDiffering = 0;
    for (int i = 0; i < frames; ++i) {
        composeFrame(show.production, show.audio, captureRow(i, fps));
        if (i % 31 == 0 || i == frames - 1) {
            RgbImage drawn{width, height, offscreenGlReadRgb(width, height)};
            RgbImage captured{width, height, r.frames[size_t(i)]};
            const std::string difference =
                compareImages(captured, drawn, 0, 0.0, folder / ("frame" + std::to_string(i)));
            if (!difference.empty()) {
                ++framesDiffering;
                ADD_FAILURE() << "frame " << i << ": " << difference;
            }
        }
        const int64_t span = captureSample(i + 1, fps) - captureSample(i, fps);
        std::vector<int16_t> part(size_t(span) * 2);
        bassMix(part.data(), int(span));
        mix.insert(mix.end(), part.begin(), part.end());
    }
    offscreenGlDestroy();
    releaseTrackSet(show.production.trackSet);
    EXPECT_EQ(framesDiffering, 0);
    ASSERT_EQ(r.sound.size(), mix.size());
    size_t firstDifference = mix.size();
    for (size_t k = 0; k < mix.size(); ++k)
        if (r.sound[k] != mix[k]) {
            firstDifference = k;
            break;
        }
    EXPECT_EQ(firstDifference, mix.size()) << "first differing sample at " << firstDifference / 2 << " s "
                                           << double(firstDifference / 2) / captureSampleRate;
    // The stream is heard at the end (it started in frame 298).
    int loudest = 0;
    for (size_t k = mix.size() - 2000; k < mix.size(); ++k) loudest = std::max(loudest, std::abs(int(mix[k])));
    EXPECT_GT(loudest, 0);
}

// A .png holds the one frame at --start, exactly as the offscreen show draws
// that row, at any size (odd sides too), also filtered down from a larger
// drawing.
TEST(CaptureFile, StillIsTheFrameAtTheStart) {
    constexpr int fps = 30;
    constexpr int width = 97, height = 55;
    const double row = 2000;  // the closing, with the figures and the sunburst
    Folder folder;
    const ChildRun plain = runCapture(folder / "still.png", "97x55", fps, 0, {"samples=0", "start=2000"});
    ASSERT_EQ(plain.exitCode, 0) << plain.stderrText;
    EXPECT_NE(plain.stderrText.find("wrote"), std::string::npos) << plain.stderrText;
    const ReadBack r = readBack(folder / "still.png");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.video, AV_CODEC_ID_PNG);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.height, height);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"still.png"});

    std::string why;
    ASSERT_TRUE(offscreenGlCreate(width, height, &why)) << why;
    registerExeresTable(exeresTable);
    Show show{};
    show.glWindow.displayMode = {width, height, 24, fps};
    show.glWindow.gl = loadGlFunctions(offscreenGlProc);
    show.glWindow.setDefaultGlState();
    show.audio.settings.libraryPath = "/nonexistent/libbass.so";
    startUp(show);
    composeFrame(show.production, show.audio, captureRow(captureFrameAtRow(row, fps), fps));
    RgbImage drawn{width, height, offscreenGlReadRgb(width, height)};
    offscreenGlDestroy();
    releaseTrackSet(show.production.trackSet);
    RgbImage still{width, height, r.frames[0]};
    EXPECT_EQ(compareImages(still, drawn, 0, 0.0, folder / "still-diff"), "");

    // Drawn twice as large and filtered down: near the plain frame, not equal.
    const ChildRun filtered =
        runCapture(folder / "large.png", "97x55", fps, 0, {"samples=0", "start=2000", "supersample=2"});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.stderrText;
    const ReadBack large = readBack(folder / "large.png");
    ASSERT_EQ(large.frames.size(), 1u);
    RgbImage smooth{width, height, large.frames[0]};
    EXPECT_EQ(compareImages(smooth, drawn, 64, 0.2, folder / "large-diff"), "");
    EXPECT_NE(compareImages(smooth, drawn, 0, 0.0, folder / "large-same"), "");

    // A JPEG: the same frame within its compression (its colour halved in
    // each direction smears the small picture's edges, so on average).
    const ChildRun jpeg = runCapture(folder / "still.jpg", "97x55", fps, 0, {"samples=0", "start=2000"});
    ASSERT_EQ(jpeg.exitCode, 0) << jpeg.stderrText;
    const ReadBack j = readBack(folder / "still.jpg");
    EXPECT_EQ(j.video, AV_CODEC_ID_MJPEG);
    ASSERT_EQ(j.frames.size(), 1u);
    ASSERT_EQ(j.frames[0].size(), drawn.pixels.size());
    double error = 0;
    for (size_t k = 0; k < drawn.pixels.size(); ++k) error += std::abs(int(j.frames[0][k]) - int(drawn.pixels[k]));
    EXPECT_LT(error / double(drawn.pixels.size()), 24.0);
}

TEST(CaptureSafety, RefusesWhatItCannotDoBeforeAnyWork) {
    struct Case {
        const char* name;
        const char* size;
        int fps;
        std::vector<std::string> extra;
        const char* says;
    };
    const Case cases[] = {
        {"show.avi", "96x54", 30, {}, ".mp4"},
        {"show", "96x54", 30, {}, ".mp4"},
        {"show.mp4", "96x54", 30, {"lossless"}, ".mkv"},
        {"show.mp4", "8x8", 30, {}, "bad size"},
        {"show.mp4", "97x54", 30, {}, "even"},
        {"show.mp4", "9000x54", 30, {}, "bad size"},
        {"show.mp4", "96x54", 0, {}, "bad rate"},
        {"show.mp4", "96x54", 241, {}, "bad rate"},
        {"show.mp4", "96x54", 30, {"quality=52"}, "bad quality"},
        {"missing/show.mp4", "96x54", 30, {}, "no folder"},
        // H.264 stops at what video sites take; FFV1 goes on.
        {"show.mp4", "3842x2160", 30, {}, "3840x2160"},
        {"show.mkv", "3840x2162", 30, {}, "3840x2160"},
        {"show.mp4", "96x54", 30, {"samples=17"}, "bad sample count"},
        {"show.mp4", "96x54", 30, {"supersample=5"}, "bad supersampling"},
        {"show.mp4", "96x54", 30, {"supersample=0"}, "bad supersampling"},
        // Larger than the GL draws once multiplied.
        {"show.mkv", "7680x4320", 30, {"lossless", "supersample=4"}, "draws at most"},
        {"show.mp4", "96x54", 30, {"start=500", "until=400"}, "--until"},
        {"show.mp4", "96x54", 30, {"start=99999"}, "past the show's end"},
        // A still is one frame: no stretch, no FFV1, but any side.
        {"still.png", "97x55", 30, {"start=20", "until=30"}, "--until"},
        {"still.png", "97x55", 30, {"lossless"}, ".mkv"},
        {"still.png", "97x55", 30, {"start=99999"}, "past the show's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.size + " " + std::to_string(c.fps));
        Folder folder;
        const ChildRun run = runCapture(folder / c.name, c.size, c.fps, 5, c.extra);
        EXPECT_EQ(run.exitCode, captureRefused);
        EXPECT_NE(run.stderrText.find(c.says), std::string::npos) << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << run.stderrText;
        EXPECT_TRUE(folder.files().empty());
    }
}

// The H.264 level is the lowest that holds the size and rate (none below
// 3.0), and none holds more than 8K at 120 frames a second.
TEST(CaptureFile, H264LevelForTheSizeAndRate) {
    struct Case {
        int width, height, fps, level, maxRate;
    };
    const Case cases[] = {
        {96, 54, 24, 30, 12500},      {1280, 720, 30, 31, 17500},   {1280, 720, 60, 32, 25000},
        {1920, 1080, 30, 40, 25000},  {1920, 1080, 60, 42, 62500},  {2560, 1440, 60, 51, 300000},
        {3840, 2160, 30, 51, 300000}, {3840, 2160, 60, 52, 300000}, {3840, 2160, 240, 61, 600000},
        {7680, 4320, 60, 61, 600000}, {7680, 4320, 240, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.fps));
        const H264Level level = h264LevelFor(c.width, c.height, c.fps);
        EXPECT_EQ(level.idc, c.level);
        EXPECT_EQ(level.maxRate, c.maxRate);
    }
}

// More samples than the GL offers: the most it offers, said on the first line.
TEST(CaptureFile, SamplesAboveWhatTheGlOffersAreLoweredWithALine) {
    Folder folder;
    const ChildRun run = runCapture(folder / "show.mp4", "96x54", 30, 3, {"samples=16"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_NE(run.stderrText.find("16 asked for; this OpenGL offers at most"), std::string::npos) << run.stderrText;
    EXPECT_EQ(readBack(folder / "show.mp4").frames.size(), 3u);
}

TEST(CaptureSafety, ReplacesAnExistingFileOnlyWithForce) {
    Folder folder;
    const std::string file = folder / "show.mp4";
    std::ofstream(file) << "keep me";
    ChildRun run = runCapture(file, "96x54", 30, 3);
    EXPECT_EQ(run.exitCode, captureRefused);
    EXPECT_NE(run.stderrText.find("--force"), std::string::npos) << run.stderrText;
    EXPECT_EQ(readText(file), "keep me");
    run = runCapture(file, "96x54", 30, 3, {"force"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    EXPECT_EQ(readBack(file).frames.size(), 3u);
    EXPECT_EQ(folder.files(), std::vector<std::string>{"show.mp4"});
}

// Waits until the capture's temporary file exists, then signals the child.
ChildOptions interruptOnceWriting(const Folder& folder, int signal) {
    ChildOptions options;
    options.whileRunning = [&folder, signal](pid_t pid) {
        for (int i = 0; i < 600 && folder.files().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A few frames into the file.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, signal);
    };
    return options;
}

TEST(CaptureSafety, AnInterruptLeavesTheOldFileAndNothingElse) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Folder folder;
        const std::string file = folder / "show.mkv";
        std::ofstream(file) << "the old video";
        const ChildRun run = runCapture(file, "96x54", 30, 100000, {"force"}, interruptOnceWriting(folder, signal));
        EXPECT_EQ(run.exitCode, captureInterrupted) << run.stderrText;
        EXPECT_NE(run.stderrText.find("interrupted"), std::string::npos) << run.stderrText;
        EXPECT_EQ(readText(file), "the old video");
        EXPECT_EQ(folder.files(), std::vector<std::string>{"show.mkv"});
    }
}

TEST(CaptureSafety, AFullDiskIsReportedAndTheUnfinishedFileRemoved) {
    Folder folder;
    ChildOptions options;
    options.fileSizeLimit = 64 * 1024;
    // Lossless frames fill 64 KiB within a few frames.
    const ChildRun run = runCapture(folder / "show.mkv", "96x54", 30, 600, {"lossless"}, options);
    EXPECT_EQ(run.exitCode, captureFailed) << run.stderrText;
    EXPECT_NE(run.stderrText.find("File too large"), std::string::npos) << run.stderrText;
    EXPECT_NE(run.stderrText.find("removed"), std::string::npos) << run.stderrText;
    EXPECT_EQ(run.stderrText.find(".part-"), std::string::npos) << "names the user's file: " << run.stderrText;
    EXPECT_TRUE(folder.files().empty());
}

}  // namespace
