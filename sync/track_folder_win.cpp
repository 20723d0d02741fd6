// Track folders on Windows: not yet there. The player says so and plays the
// built-in tracks; saving reports it as a failure.
#include <cstdio>

#include "sync/track_data.h"

bool saveTracksToFolder(const std::string& dir, const char*, const char* const*, const Track* const*, int,
                        std::string& error) {
    error = "cannot write track files into " + dir + ": track folders are not supported on Windows yet";
    return false;
}

int loadTracksFromFolder(const std::string& dir, const char*, const char* const*, Track* const*, int count) {
    if (count > 0) {
        std::fprintf(stderr, "demo: %s: track folders are not supported on Windows yet; the built-in tracks play\n",
                     dir.c_str());
    }
    return 0;
}
