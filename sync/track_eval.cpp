#include "sync/sync.h"

#include <cmath>

int32_t locateKey(const Track* track, int32_t row) {
    if (track == nullptr || track->keyCount <= 0) return -1;
    int32_t lo = 0;
    int32_t hi = track->keyCount;
    while (lo < hi) {
        // Halving the unsigned sum gives (lo + hi) / 2 without overflowing near
        // the largest counts.
        const int32_t mid = int32_t((uint32_t(lo) + uint32_t(hi)) / 2u);
        const int32_t keyRow = track->keys[mid].row;
        if (keyRow < row) {
            lo = mid + 1;
        } else if (keyRow > row) {
            hi = mid;
        } else {
            return mid;
        }
    }
    return -1 - lo;
}

double valueAtRow(const Track* track, double row) {
    if (track == nullptr || track->keyCount <= 0) return 0.0;
    const TrackKey* keys = track->keys;
    // A row without a 32-bit floor (NaN, infinities, beyond the range) lies
    // before every key, even one standing at the smallest row: easing from it
    // would give NaN or run far outside the segment.
    const double down = std::floor(row);
    if (!(down >= -2147483648.0 && down <= 2147483647.0)) return double(keys[0].value);
    int32_t i = locateKey(track, int32_t(down));
    if (i < 0) i = (-1 - i) - 1;
    if (i < 0) return double(keys[0].value);
    if (i > track->keyCount - 2) return double(keys[track->keyCount - 1].value);

    const TrackKey& a = keys[i];
    const TrackKey& b = keys[i + 1];
    if (a.kind == Hold) return double(a.value);
    if (a.kind != Linear && a.kind != Smoothstep && a.kind != Quadratic) return 0.0;

    // The span is taken in 64 bits: keys far apart would overflow a 32-bit
    // difference. Keys sharing a row have no span to ease across.
    const int64_t span = int64_t(b.row) - int64_t(a.row);
    if (span == 0) return double(a.value);
    const double t = (row - double(a.row)) / double(span);
    double eased = t;
    if (a.kind == Smoothstep) {
        eased = (3.0 - (t + t)) * (t * t);
    } else if (a.kind == Quadratic) {
        eased = std::pow(t, 2.0);
    }
    const double value = double(a.value) + (double(b.value) - double(a.value)) * eased;
    return double(float(value));
}
