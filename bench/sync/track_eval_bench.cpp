// valueAtRow and locateKey on a track of 356 keys (the longest in the show),
// at rows walking forward half a row per call as a frame clock does, and at
// random rows. Goal: at most 20 ns per evaluation.
#include "sync/sync.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t keyCount = 356;
constexpr int32_t rowStep = 9;
constexpr double lastRow = double((keyCount - 1) * rowStep);

std::vector<TrackKey> makeKeys() {
    std::vector<TrackKey> keys;
    // Key i sits at row 9 * i, so the last one, key 355, is at row 3195; the values run from 0 to
    // 4.0 and repeat every 17 keys.
    for (int32_t i = 0; i < keyCount; ++i) keys.push_back({i * rowStep, float(i % 17) * 0.25f, i % 3});
    return keys;
}

std::vector<double> randomRows() {
    // The fixed seed gives the same rows on every run, so that runs can be compared.
    std::mt19937 generator(12345);
    // Reaches ten rows beyond both ends, so rows before the first key and after the last are timed
    // too.
    std::uniform_real_distribution<double> row(-10.0, lastRow + 10.0);
    std::vector<double> rows(4096);
    for (double& r : rows) r = row(generator);
    return rows;
}

void valueAtRowWalking(benchmark::State& state) {
    std::vector<TrackKey> keys = makeKeys();
    const Track track{nullptr, keys.data(), keyCount};
    double row = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(valueAtRow(&track, row));
        row += 0.5;
        // Walks on to row 3205, past the last key, before starting over.
        if (row > lastRow + 10.0) row = 0.0;
    }
}
BENCHMARK(valueAtRowWalking);

void valueAtRowRandom(benchmark::State& state) {
    std::vector<TrackKey> keys = makeKeys();
    const Track track{nullptr, keys.data(), keyCount};
    const std::vector<double> rows = randomRows();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(valueAtRow(&track, rows[i]));
        // The mask wraps the index without a division; it works because 4096 is a power of two
        // (4095 + 1 gives 0).
        i = (i + 1) & (rows.size() - 1);
    }
}
BENCHMARK(valueAtRowRandom);

void locateKeyWalking(benchmark::State& state) {
    std::vector<TrackKey> keys = makeKeys();
    const Track track{nullptr, keys.data(), keyCount};
    double row = 0.0;
    for (auto _ : state) {
        // Two calls in a row ask for the same whole row: 4.0 and 4.5 both give 4.
        benchmark::DoNotOptimize(locateKey(&track, int32_t(row)));
        row += 0.5;
        if (row > lastRow + 10.0) row = 0.0;
    }
}
BENCHMARK(locateKeyWalking);

void locateKeyRandom(benchmark::State& state) {
    std::vector<TrackKey> keys = makeKeys();
    const Track track{nullptr, keys.data(), keyCount};
    const std::vector<double> rows = randomRows();
    std::vector<int32_t> intRows;
    // Converted ahead of the timed loop; the cast cuts toward zero, so -9.7 becomes -9.
    for (double r : rows) intRows.push_back(int32_t(r));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(locateKey(&track, intRows[i]));
        i = (i + 1) & (intRows.size() - 1);
    }
}
BENCHMARK(locateKeyRandom);

}  // namespace
