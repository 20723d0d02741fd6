/*
 * Keeps a growable set of named tracks and fills each with key data the first time its name is
 * asked for. requestTrack drives the rest: it searches by name, appends an empty track on a miss,
 * builds a file name from the set's base name and the track name, and loads keys from the
 * registered in-memory table or from disk. The set owns its tracks, their names and their key
 * arrays until releaseTrackSet frees them. A track whose data is absent or unusable stays in the
 * set with no keys.
 */
#include "assets/exeres.h"
#include "platform/files.h"
#include "sync/sync.h"
#include "sync/track_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

TrackSet* newTrackSet(const char* baseName) {
    if (baseName == nullptr) return nullptr;
    TrackSet* set = static_cast<TrackSet*>(std::malloc(sizeof(TrackSet)));
    if (set == nullptr) return nullptr;
    set->baseName = strdup(baseName);
    if (set->baseName == nullptr) {
        std::free(set);
        return nullptr;
    }
    set->tracks = nullptr;
    set->trackCount = 0;
    return set;
}

// Frees from the inside out, since each pointer must be read before the block holding it goes.
// Track pointers handed out by requestTrack end here too.
void releaseTrackSet(TrackSet* set) {
    if (set == nullptr) return;
    for (int32_t i = 0; i < set->trackCount; ++i) {
        std::free(set->tracks[i]->name);
        std::free(set->tracks[i]->keys);
        std::free(set->tracks[i]);
    }
    std::free(set->tracks);
    std::free(set->baseName);
    std::free(set);
}

int32_t trackIndex(const TrackSet* set, const char* trackName) {
    if (set == nullptr || trackName == nullptr) return -1;
    for (int32_t i = 0; i < set->trackCount; ++i) {
        if (std::strcmp(set->tracks[i]->name, trackName) == 0) return i;
    }
    return -1;
}

// Does not look for duplicates; requestTrack does that first. Each Track is its own allocation, so
// growing the pointer array never moves a track that a caller already holds.
int32_t appendTrack(TrackSet* set, const char* trackName) {
    if (set == nullptr || trackName == nullptr) return -1;
    Track* track = static_cast<Track*>(std::malloc(sizeof(Track)));
    if (track == nullptr) return -1;
    track->name = strdup(trackName);
    track->keys = nullptr;
    track->keyCount = 0;
    // The array grows by exactly one reference per track; it is resized before
    // the count changes so that a failed resize leaves the set as it was.
    Track** grown =
        track->name == nullptr
            ? nullptr
            : static_cast<Track**>(std::realloc(set->tracks, sizeof(Track*) * (size_t(set->trackCount) + 1)));
    // Reached both when the name could not be copied and when the array could not grow. Freeing a
    // null name does nothing, so one path serves both.
    if (grown == nullptr) {
        std::free(track->name);
        std::free(track);
        return -1;
    }
    set->tracks = grown;
    set->tracks[set->trackCount] = track;
    set->trackCount += 1;
    return set->trackCount - 1;
}

// Writes folder, base name, separator, track name and extension in a row: "sync" and "bd" give
// "exeres/sync_bd.vemb". On false, name is left untouched.
bool trackFileName(const char* baseName, const char* trackName, TrackFileName& name) {
    if (baseName == nullptr || trackName == nullptr) return false;
    const auto& prefix = trackFileFolder;
    const auto& separator = trackFileSeparator;
    const auto& suffix = trackFileExtension;
    const size_t baseLength = std::strlen(baseName);
    const size_t trackLength = std::strlen(trackName);
    // Each sizeof counts its string's closing NUL, hence the 3 taken off. The limits below
    // subtract rather than add lengths so that no sum can wrap; the second subtraction runs only
    // once baseLength is known to fit.
    const size_t fixedLength = sizeof prefix + sizeof separator + sizeof suffix - 3;
    // A name that does not fit is refused whole rather than cut short: a cut
    // name could find another track's data.
    if (baseLength > size_t(trackFileNameMax) - fixedLength ||
        trackLength > size_t(trackFileNameMax) - fixedLength - baseLength) {
        return false;
    }
    char* out = name;
    const auto append = [&out](const char* part, size_t length) {
        std::memcpy(out, part, length);
        out += length;
    };
    append(prefix, sizeof prefix - 1);
    append(baseName, baseLength);
    append(separator, sizeof separator - 1);
    append(trackName, trackLength);
    append(suffix, sizeof suffix - 1);
    *out = '\0';
    return true;
}

// Returns 0 for loaded keys and for a valid blob with none, 1 on failure. The track changes only
// after every key is decoded, so a failure leaves it empty.
int fillTrackFromBlob(const unsigned char* blob, uint32_t length, Track* track) {
    if (track == nullptr) return 1;
    const int32_t count = trackDataKeyCount(blob, length);
    if (count < 0) return 1;
    if (count == 0) return 0;
    TrackKey* keys = static_cast<TrackKey*>(std::malloc(sizeof(TrackKey) * size_t(count)));
    if (keys == nullptr) return 1;
    // The size of data holding i keys is also the offset of key i. With a 4-byte count and 9-byte
    // keys, key 2 starts at 4 + 2 * 9 = 22.
    for (int32_t i = 0; i < count; ++i) keys[i] = decodeKey(blob + trackDataSize(size_t(i)));
    track->keys = keys;
    track->keyCount = count;
    return 0;
}

// Returns 1 only for a null argument or a file that does not open. A short or malformed file gives
// 0 and leaves the track without keys.
int fillTrackFromFile(const char* fileName, Track* track) {
    if (fileName == nullptr || track == nullptr) return 1;
    std::FILE* file = openFile(fileName, "rb");
    if (file == nullptr) return 1;
    // Holds the count first and then one key at a time, so a key must be at least as large as the
    // count.
    unsigned char bytes[trackDataKeyBytes];
    int32_t count = 0;
    if (std::fread(bytes, 1, trackDataCountBytes, file) == trackDataCountBytes) count = decodeKeyCount(bytes);

    // The key array grows while keys are read instead of being sized from the
    // count: a file's count cannot be checked against its length up front, and
    // a false one must not claim gigabytes.
    TrackKey* keys = nullptr;
    int32_t capacity = 0;
    int32_t read = 0;
    bool complete = count >= 0;
    while (complete && read < count) {
        if (std::fread(bytes, 1, trackDataKeyBytes, file) != trackDataKeyBytes) {
            complete = false;
            break;
        }
        if (read == capacity) {
            // Starts at no more than 1024 keys, then doubles up to the count: 3000 keys take
            // capacities 1024, 2048, 3000. Comparing with count - capacity avoids doubling past
            // the int32_t range.
            const int32_t wanted = capacity == 0                 ? (count < 1024 ? count : 1024)
                                   : capacity > count - capacity ? count
                                                                 : capacity * 2;
            // Kept apart from keys so that the old array can still be freed when growing fails.
            TrackKey* grown = static_cast<TrackKey*>(std::realloc(keys, sizeof(TrackKey) * size_t(wanted)));
            if (grown == nullptr) {
                complete = false;
                break;
            }
            keys = grown;
            capacity = wanted;
        }
        keys[read++] = decodeKey(bytes);
    }
    std::fclose(file);
    if (!complete || count == 0) {
        std::free(keys);
        return 0;
    }
    track->keys = keys;
    track->keyCount = count;
    return 0;
}

// The set keeps ownership of the result. Null means a null argument or a failed append; a track
// without data comes back with keyCount 0.
Track* requestTrack(TrackSet* set, const char* trackName) {
    if (set == nullptr || trackName == nullptr) return nullptr;
    // An existing track is returned as it is, even an empty one: data is
    // looked for once per name.
    const int32_t existing = trackIndex(set, trackName);
    if (existing >= 0) return set->tracks[existing];

    const int32_t index = appendTrack(set, trackName);
    if (index < 0) return nullptr;
    Track* track = set->tracks[index];
    TrackFileName fileName;
    if (!trackFileName(set->baseName, trackName, fileName)) return track;
    if (exeresTableRegistered()) {
        // With a table registered the files on disk are never consulted.
        const ExeresEntry* entry = findExeresEntry(fileName);
        if (entry != nullptr && entry->lengthWord != nullptr) {
            // The result can be ignored because a failed load leaves the new track empty.
            fillTrackFromBlob(entry->data, readLengthWord(entry->lengthWord), track);
        }
    } else {
        fillTrackFromFile(fileName, track);
    }
    return track;
}
