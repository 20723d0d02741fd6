// Feeds arbitrary bytes to both track loaders. The blob loader sees exactly
// the input's bytes with the input's length; the file loader reads the same
// bytes from a file. Both must stay inside the data, agree on the keys, and
// the loaded track must evaluate without fault.
#include "sync/sync.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A file of our own under /tmp, made once and removed at exit.
char scratchPath[] = "/tmp/sync-fuzz-XXXXXX";

const char* scratchFile() {
    static const bool made = [] {
        const int fd = mkstemp(scratchPath);
        if (fd < 0) std::abort();
        close(fd);
        // Best effort: libFuzzer leaves through exit() when its time is up.
        std::atexit([] { std::remove(scratchPath); });
        return true;
    }();
    (void)made;
    return scratchPath;
}

void evaluateEverywhere(const Track& track, const uint8_t* data, size_t size) {
    volatile double sink = 0.0;
    for (int32_t i = 0; i < track.keyCount; ++i) {
        const double row = double(track.keys[i].row);
        sink = sink + valueAtRow(&track, row) + valueAtRow(&track, row + 0.5) + valueAtRow(&track, row - 0.25);
        // Loaded rows need not be ordered, so the search may miss a key; what
        // it returns must still be a matching index or an insertion point.
        const int32_t found = locateKey(&track, track.keys[i].row);
        if (found >= track.keyCount || found < -1 - track.keyCount) std::abort();
        if (found >= 0 && track.keys[found].row != track.keys[i].row) std::abort();
    }
    // Rows taken from the input itself, so the fuzzer reaches NaN and
    // out-of-range rows too.
    for (size_t at = 0; at + 8 <= size && at < 64; at += 8) {
        double row;
        std::memcpy(&row, data + at, sizeof row);
        const double value = valueAtRow(&track, row);
        if (double(float(value)) != value && value == value) std::abort();
        sink = sink + value;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    Track fromBlob{nullptr, nullptr, 0};
    fillTrackFromBlob(data, uint32_t(size), &fromBlob);

    std::FILE* file = std::fopen(scratchFile(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    Track fromFile{nullptr, nullptr, 0};
    if (fillTrackFromFile(scratchFile(), &fromFile) != 0) std::abort();

    if (fromBlob.keyCount != fromFile.keyCount) std::abort();
    if (fromBlob.keyCount > 0 &&
        std::memcmp(fromBlob.keys, fromFile.keys, sizeof(TrackKey) * size_t(fromBlob.keyCount)) != 0) {
        std::abort();
    }
    evaluateEverywhere(fromBlob, data, size);

    std::free(fromBlob.keys);
    std::free(fromFile.keys);
    return 0;
}
