// Preloaded into the program by the start-up benchmark (LD_PRELOAD): writes
// the monotonic time at which the first frame in the full-size window (not
// the 1x1 probe) has been presented, into the file named by
// FIRST_PRESENT_FILE.
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

struct SDL_Window;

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
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = std::getenv("FIRST_PRESENT_FILE");
    if (path == nullptr) return;
    if (std::FILE* file = std::fopen(path, "w")) {
        std::fprintf(file, "%lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
        std::fclose(file);
    }
}
