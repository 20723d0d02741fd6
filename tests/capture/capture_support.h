// What the capture's tests share: a scratch folder, a capture made by
// capture_child in a process of its own, and a capture read back with
// FFmpeg's libraries.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A fresh folder for one case's files, removed with what is left in it.
struct Folder {
    std::string path;
    Folder();
    ~Folder();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> files() const;
};

std::string readText(const std::string& path);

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
                    const std::vector<std::string>& extra = {}, const ChildOptions& options = {});

// A capture read back: its streams, every frame as RGB (top row first) and
// the whole sound as 16-bit stereo.
struct ReadBack {
    std::string error;
    AVCodecID video = AV_CODEC_ID_NONE;
    AVCodecID audio = AV_CODEC_ID_NONE;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    int level = 0;  // H.264's level, 10 times
    AVRational rate{0, 1};
    double duration = 0;
    int sampleRate = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int16_t> sound;
};

ReadBack readBack(const std::string& path);
