// The capture as the tests run it, in a process of its own (a capture binds
// the audio library once per process): capture_child AUDIO_LIBRARY FILE
// WIDTHxHEIGHT FPS FRAMES [lossless] [force] [quality=N].
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "capture/capture.h"

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: capture_child AUDIO_LIBRARY FILE WxH FPS FRAMES [lossless] [force]\n");
        return 64;
    }
    CaptureSettings settings;
    settings.path = argv[2];
    if (std::sscanf(argv[3], "%dx%d", &settings.width, &settings.height) != 2) return 64;
    settings.fps = std::atoi(argv[4]);
    CaptureLimits limits;
    limits.audio.libraryPath = argv[1];
    limits.maxFrames = std::atoll(argv[5]);
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "lossless") == 0) settings.lossless = true;
        else if (std::strcmp(argv[i], "force") == 0) settings.force = true;
        else if (std::strncmp(argv[i], "quality=", 8) == 0) settings.quality = std::atoi(argv[i] + 8);
    }
    registerExeresTable(exeresTable);
    return runCapture(settings, limits);
}
