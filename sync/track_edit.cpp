/*
 * Edits a track's key array while keeping the pointer and keyCount in step. setKey and deleteKey
 * find their place through locateKey's binary search, so the keys must already be sorted by row.
 * Edits that leave no keys go through clearKeys, which restores the null array. An edit can move
 * or free the array, so don't keep pointers into it across one.
 */
#include <cstdlib>
#include <cstring>

#include "sync/sync.h"

bool setKey(Track* track, TrackKey key) {
    if (track == nullptr) return false;
    const int32_t found = locateKey(track, key.row);
    if (found >= 0) {
        track->keys[found] = key;
        return true;
    }
    if (track->keyCount == INT32_MAX) return false;
    // Undoes locateKey's encoding: with rows 0, 8 and 16, row 10 gives -3, so the new key goes to
    // index 2.
    const int32_t at = -1 - found;
    // The array is resized before anything moves, so a failed resize leaves
    // the track as it was.
    TrackKey* grown =
        static_cast<TrackKey*>(std::realloc(track->keys, sizeof(TrackKey) * (size_t(track->keyCount) + 1)));
    if (grown == nullptr) return false;
    std::memmove(grown + at + 1, grown + at, sizeof(TrackKey) * size_t(track->keyCount - at));
    grown[at] = key;
    track->keys = grown;
    track->keyCount += 1;
    return true;
}

bool deleteKey(Track* track, int32_t row) {
    const int32_t at = locateKey(track, row);
    if (at < 0) return false;
    const int32_t remaining = track->keyCount - 1;
    // Kept apart because realloc with a size of zero has no portable result.
    if (remaining == 0) {
        clearKeys(track);
        return true;
    }
    std::memmove(track->keys + at, track->keys + at + 1, sizeof(TrackKey) * size_t(remaining - at));
    track->keyCount = remaining;
    // Shrinking may fail; the larger block then simply stays.
    TrackKey* shrunk = static_cast<TrackKey*>(std::realloc(track->keys, sizeof(TrackKey) * size_t(remaining)));
    if (shrunk != nullptr) track->keys = shrunk;
    return true;
}

void clearKeys(Track* track) {
    if (track == nullptr) return;
    std::free(track->keys);
    track->keys = nullptr;
    track->keyCount = 0;
}

bool replaceKeys(Track* track, const TrackKey* keys, int32_t count) {
    if (track == nullptr || count < 0 || (count > 0 && keys == nullptr)) return false;
    if (count == 0) {
        clearKeys(track);
        return true;
    }
    TrackKey* copy = static_cast<TrackKey*>(std::malloc(sizeof(TrackKey) * size_t(count)));
    if (copy == nullptr) return false;
    std::memcpy(copy, keys, sizeof(TrackKey) * size_t(count));
    // Freed only after the copy, so `keys` may point into this same track's array.
    std::free(track->keys);
    track->keys = copy;
    track->keyCount = count;
    return true;
}
