// Preloaded into the program by the whole-show tests (LD_PRELOAD): notes when
// the first frame presented in the full-size window (not the 1x1 probe)
// began, in the file named by FIRST_FRAME_FILE, so that the test can time the
// show from its first frame without the program printing anything.
//
// A frame begins with its colour clear; the music starts just before the
// first one. On a software rasteriser the first frame takes a while longer
// than the others (its shaders are compiled then), so the time of its
// present would start the count late.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;

namespace {

constexpr unsigned colourBufferBit = 0x00004000;

timespec lastColourClear = {0, 0};

timespec wallClock() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

extern "C" void glClear(unsigned mask) {
    using ClearFn = void (*)(unsigned);
    static ClearFn realClear = reinterpret_cast<ClearFn>(dlsym(RTLD_NEXT, "glClear"));
    if (mask & colourBufferBit) lastColourClear = wallClock();
    if (realClear != nullptr) realClear(mask);
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using SwapFn = void (*)(SDL_Window*);
    using SizeFn = void (*)(SDL_Window*, int*, int*);
    static SwapFn realSwap = reinterpret_cast<SwapFn>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    static SizeFn windowSize = reinterpret_cast<SizeFn>(dlsym(RTLD_NEXT, "SDL_GetWindowSize"));
    static bool noted = false;
    if (realSwap != nullptr) realSwap(window);
    if (noted || windowSize == nullptr) return;
    int width = 0;
    int height = 0;
    windowSize(window, &width, &height);
    if (width <= 1) return;
    noted = true;
    const timespec began = lastColourClear.tv_sec != 0 ? lastColourClear : wallClock();
    const char* path = std::getenv("FIRST_FRAME_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld.%09ld\n", static_cast<long long>(began.tv_sec), began.tv_nsec);
        std::fclose(file);
    }
}
