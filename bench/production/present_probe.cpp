// Preloaded into the program by the start-up benchmark (LD_PRELOAD): notes
// the monotonic times at which the start-up routine began (its first GL call,
// glClearColor), the texture loading began (glGenTextures), the first frame
// began (its colour clear) and the first frame in the full-size window (not
// the 1x1 probe) had been presented, and writes them, in that order, into the
// file named by FIRST_PRESENT_FILE.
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

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void glClearColor(float r, float g, float b, float a) {
    static auto real = next<void (*)(float, float, float, float)>("glClearColor");
    if (startUpBegan == 0) startUpBegan = now();
    if (real != nullptr) real(r, g, b, a);
}

extern "C" void glGenTextures(int n, unsigned* names) {
    static auto real = next<void (*)(int, unsigned*)>("glGenTextures");
    if (texturesBegan == 0) texturesBegan = now();
    if (real != nullptr) real(n, names);
}

extern "C" void glClear(unsigned mask) {
    static auto real = next<void (*)(unsigned)>("glClear");
    if (mask & colourBufferBit) frameBegan = now();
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
    const double presented = now();
    const char* path = std::getenv("FIRST_PRESENT_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%.9f %.9f %.9f %.9f\n", startUpBegan, texturesBegan, frameBegan, presented);
        std::fclose(file);
    }
}
