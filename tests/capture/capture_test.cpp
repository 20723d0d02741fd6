// Short captures, each made by capture_child in a process of its own, read
// back with FFmpeg's libraries: what the file holds, that its frames are the
// offscreen frames and its sound the mix made by hand, and that the user's
// files are safe when the capture is refused, interrupted or runs out of
// room.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "audiolib/bass.h"
#include "audiolib/mixer.h"
#include "capture/capture.h"
#include "production/production.h"
#include "sync/sync.h"
#include "shell/gl_window.h"
#include "tests/support/offscreen_gl.h"

namespace {

// A fresh folder for one case's files, removed with what is left in it.
struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/capture_test_XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() {
        for (const std::string& f : files()) unlink((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
};

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildRun {
    int exitCode = -1;
    std::string stderrText;
};

struct ChildOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;
    // Called with the child's pid while it runs (then waited for).
    std::function<void(pid_t)> whileRunning;
};

// Runs capture_child FILE SIZE FPS FRAMES EXTRA... and collects its exit code
// and stderr.
ChildRun runCapture(const std::string& file, const std::string& size, int fps, int frames,
                    const std::vector<std::string>& extra = {}, const ChildOptions& options = {}) {
    Folder logs;
    const std::string log = logs / "stderr";
    std::vector<std::string> args = {CAPTURE_CHILD, BASS_LIBRARY,        file,
                                     size,          std::to_string(fps), std::to_string(frames)};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A write past the limit then fails with EFBIG, as on a full disk.
            signal(SIGXFSZ, SIG_IGN);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (options.whileRunning) options.whileRunning(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.stderrText = readText(log);
    return run;
}

// A capture read back: its streams, every frame as RGB (top row first) and
// the whole sound as 16-bit stereo.
struct ReadBack {
    std::string error;
    AVCodecID video = AV_CODEC_ID_NONE;
    AVCodecID audio = AV_CODEC_ID_NONE;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    AVRational rate{0, 1};
    double duration = 0;
    int sampleRate = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int16_t> sound;
};

ReadBack readBack(const std::string& path) {
    ReadBack r;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        r.error = "cannot open " + path;
        return r;
    }
    avformat_find_stream_info(format, nullptr);
    r.duration = double(format->duration) / AV_TIME_BASE;
    AVCodecContext* decoders[2] = {};
    int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex < 0 || audioIndex < 0 || format->nb_streams != 2) {
        r.error = "not one video and one audio stream";
        avformat_close_input(&format);
        return r;
    }
    const int indices[2] = {videoIndex, audioIndex};
    for (int k = 0; k < 2; ++k) {
        AVCodecParameters* p = format->streams[indices[k]]->codecpar;
        decoders[k] = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
        avcodec_parameters_to_context(decoders[k], p);
        avcodec_open2(decoders[k], avcodec_find_decoder(p->codec_id), nullptr);
    }
    AVCodecParameters* vp = format->streams[videoIndex]->codecpar;
    r.video = vp->codec_id;
    r.pixelFormat = AVPixelFormat(vp->format);
    r.width = vp->width;
    r.height = vp->height;
    r.rate = format->streams[videoIndex]->avg_frame_rate;
    r.audio = format->streams[audioIndex]->codecpar->codec_id;
    r.sampleRate = format->streams[audioIndex]->codecpar->sample_rate;

    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&resample, &stereo, AV_SAMPLE_FMT_S16, r.sampleRate, &decoders[1]->ch_layout,
                        decoders[1]->sample_fmt, r.sampleRate, 0, nullptr);
    swr_init(resample);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](int k) {
        while (avcodec_receive_frame(decoders[k], frame) == 0) {
            if (k == 0) {
                scale =
                    sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
                std::vector<uint8_t> rgb(size_t(frame->width) * frame->height * 3);
                uint8_t* planes[1] = {rgb.data()};
                int strides[1] = {frame->width * 3};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
                r.frames.push_back(std::move(rgb));
            } else {
                std::vector<int16_t> out(size_t(frame->nb_samples) * 2);
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
                int got = swr_convert(resample, planes, frame->nb_samples, const_cast<const uint8_t**>(frame->data),
                                      frame->nb_samples);
                r.sound.insert(r.sound.end(), out.begin(), out.begin() + 2 * std::max(got, 0));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        const int k = packet->stream_index == videoIndex ? 0 : packet->stream_index == audioIndex ? 1 : -1;
        if (k >= 0 && avcodec_send_packet(decoders[k], packet) >= 0) take(k);
        av_packet_unref(packet);
    }
    for (int k = 0; k < 2; ++k) {
        avcodec_send_packet(decoders[k], nullptr);
        take(k);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scale);
    swr_free(&resample);
    for (AVCodecContext*& d : decoders) avcodec_free_context(&d);
    avformat_close_input(&format);
    return r;
}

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

// The frames and the sound of a lossless capture against those drawn and
// mixed here, in this process, without the capture: frame i at its row, its
// audio actions on the statically linked library, then its span mixed.
TEST(CaptureFile, LosslessFramesAndSoundEqualTheOffscreenShowAndItsMix) {
    // 10 frames a second up to 31 s: scene 1's volume ramp (rows 848-864)
    // and the stream's start (row 920) fall inside.
    constexpr int fps = 10;
    constexpr int frames = 310;
    constexpr int width = 96, height = 54;
    Folder folder;
    const ChildRun run = runCapture(folder / "show.mkv", "96x54", fps, frames, {"lossless"});
    ASSERT_EQ(run.exitCode, 0) << run.stderrText;
    const ReadBack r = readBack(folder / "show.mkv");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.frames.size(), size_t(frames));

    std::string why;
    ASSERT_TRUE(offscreenGlCreate(width, height, &why)) << why;
    registerExeresTable(exeresTable);
    Show show{};
    show.glWindow.displayMode = {width, height, 24, fps};
    show.glWindow.generateMipmap = reinterpret_cast<GenerateMipmapProc>(offscreenGlProc("glGenerateMipmap"));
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
