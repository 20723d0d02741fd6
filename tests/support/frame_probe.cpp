// Preloaded into the program (LD_PRELOAD) by the whole-program tests and the
// start-up benchmark, so that they can time the show without the program
// printing anything. "The first frame" is the first one presented in the
// full-size window (not the 1x1 probe); a frame begins with its colour clear.
//
//   FIRST_FRAME_FILE: the wall-clock time at which the first frame began.
//     The music starts just before it; on a software rasteriser the first
//     frame takes a while longer than the others (its shaders are compiled
//     then), so the time of its present would start the count late.
//   FIRST_PRESENT_FILE: the monotonic times at which the start-up routine
//     began (its first GL call, glClearColor), the texture loading began
//     (glGenTextures), the first frame began, and it had been presented; a
//     time that did not come is 0.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;

namespace {

constexpr unsigned colourBufferBit = 0x00004000;

double startUpBegan = 0;
double texturesBegan = 0;
double frameBegan = 0;
timespec frameBeganWall = {0, 0};

double monotonic() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

timespec wallClock() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void writeTimes(double presented) {
    if (const char* path = std::getenv("FIRST_FRAME_FILE")) {
        const timespec began = frameBeganWall.tv_sec != 0 ? frameBeganWall : wallClock();
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%lld.%09ld\n", static_cast<long long>(began.tv_sec), began.tv_nsec);
            std::fclose(file);
        }
    }
    if (const char* path = std::getenv("FIRST_PRESENT_FILE")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fprintf(file, "%.9f %.9f %.9f %.9f\n", startUpBegan, texturesBegan, frameBegan, presented);
            std::fclose(file);
        }
    }
}

}  // namespace

extern "C" void glClearColor(float r, float g, float b, float a) {
    static auto real = next<void (*)(float, float, float, float)>("glClearColor");
    if (startUpBegan == 0) startUpBegan = monotonic();
    if (real != nullptr) real(r, g, b, a);
}

extern "C" void glGenTextures(int n, unsigned* names) {
    static auto real = next<void (*)(int, unsigned*)>("glGenTextures");
    if (texturesBegan == 0) texturesBegan = monotonic();
    if (real != nullptr) real(n, names);
}

extern "C" void glClear(unsigned mask) {
    static auto real = next<void (*)(unsigned)>("glClear");
    if (mask & colourBufferBit) {
        frameBegan = monotonic();
        frameBeganWall = wallClock();
    }
    if (real != nullptr) real(mask);
}

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    static auto realSwap = next<void (*)(SDL_Window*)>("SDL_GL_SwapWindow");
    static auto windowSize = next<void (*)(SDL_Window*, int*, int*)>("SDL_GetWindowSize");
    static bool noted = false;
    if (realSwap != nullptr) realSwap(window);
    if (noted || windowSize == nullptr) return;
    int width = 0;
    int height = 0;
    windowSize(window, &width, &height);
    if (width <= 1) return;
    noted = true;
    writeTimes(monotonic());
}
