/*
 * Loads each benchmark input whole from a path fixed at build time, or generates a substitute when
 * that fails, and reads the clocks that time the runs.
 */
#include "bench/audio/bench_inputs.h"

#include <time.h>

#include <fstream>
#include <iterator>

#include "tests/audiolib/audio_fixtures.h"

namespace {

bool readWhole(const char* path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty file counts as a failed read, so the caller generates its input instead.
    return !bytes.empty();
}

double clockSeconds(clockid_t id) {
    timespec t;
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

BenchInput showModule() {
    BenchInput in;
    if (readWhole(SHOW_MODULE_PATH, in.bytes)) {
        in.origin = SHOW_MODULE_PATH;
    } else {
        in.bytes = makeXm(64, 6, 125, 16);
        in.origin = "generated XM (16 patterns, 2 channels)";
    }
    return in;
}

BenchInput showStream() {
    BenchInput in;
    if (readWhole(SHOW_STREAM_PATH, in.bytes)) {
        in.origin = SHOW_STREAM_PATH;
    } else {
        // The mixer benchmark seeks up to 59.7 s in, so a shorter stream would break it.
        in.bytes = makeOgg(60.0, 44100, 2);
        in.origin = "generated Ogg (60 s, 44100 Hz stereo)";
    }
    return in;
}

double monotonicNow() { return clockSeconds(CLOCK_MONOTONIC); }
// Leaves out sleeping and other threads' work; subtract only readings from one thread.
double threadCpuNow() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }
