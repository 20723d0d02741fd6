// The capture as the tests run it, in a process of its own (a capture binds
// the audio library once per process): capture_child AUDIO_LIBRARY FILE
// WIDTHxHEIGHT FPS FRAMES [lossless] [force] [quality=N] [samples=N]
// [supersample=N] [start=ROW] [until=ROW] [nosavings].
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "capture/capture.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: capture_child AUDIO_LIBRARY FILE WxH FPS FRAMES [lossless] [force] ...\n");
        return 64;
    }
    CaptureSettings settings;
    settings.path = argv[2];
    if (std::sscanf(argv[3], "%dx%d", &settings.width, &settings.height) != 2) return 64;
    settings.fps = std::atoi(argv[4]);
    CaptureLimits limits;
    limits.audio.libraryPath = argv[1];
    limits.maxFrames = std::atoll(argv[5]);
    auto value = [](const char* arg, const char* name, const char** rest) {
        const size_t length = std::strlen(name);
        if (std::strncmp(arg, name, length) != 0 || arg[length] != '=') return false;
        *rest = arg + length + 1;
        return true;
    };
    for (int i = 6; i < argc; ++i) {
        const char* v = nullptr;
        if (std::strcmp(argv[i], "lossless") == 0) settings.lossless = true;
        else if (std::strcmp(argv[i], "force") == 0) settings.force = true;
        else if (std::strcmp(argv[i], "nosavings") == 0) limits.fillSavings = false;
        else if (value(argv[i], "quality", &v)) settings.quality = std::atoi(v);
        else if (value(argv[i], "samples", &v)) settings.samples = std::atoi(v);
        else if (value(argv[i], "supersample", &v)) settings.supersample = std::atoi(v);
        else if (value(argv[i], "start", &v)) settings.startRow = std::atof(v);
        else if (value(argv[i], "until", &v)) settings.untilRow = std::atof(v);
        else return 64;
    }
    registerExeresTable(exeresTable);
    return runCapture(settings, limits);
}
