// Keyframe tracks: every moving quantity of the show is a named track
// evaluated at the music's current row.
//
// Contract: tracks are filled at start-up; afterwards only the editing
// operations change them (the sync editor's link, a folder of track files),
// called between frames on the one thread that uses all of this, without
// locks, so no frame sees a half-changed track. The loaders report nothing:
// missing or malformed data (a negative key count, data shorter than its
// count says, a file name too long for the name buffer) leaves a track empty,
// and an empty track evaluates to 0.0 at every row. A null track reads as an
// empty one. A set that cannot be allocated is null; a track that cannot be
// allocated is not appended (index -1, request null). An editing operation
// either completes or, when memory runs out, leaves the track exactly as it
// was. The show never frees its sets and tracks; their owner frees a set with
// releaseTrackSet. The editing operations free the key arrays they replace.
#pragma once

#include <cstdint>

enum InterpolationKind : int32_t { Hold = 0, Linear = 1, Smoothstep = 2, Quadratic = 3 };

struct TrackKey {
    int32_t row;
    float value;
    int32_t kind;  // an InterpolationKind, or any other value (yields 0.0 over its segment)
};

struct Track {
    char* name;      // malloc'd copy
    TrackKey* keys;  // malloc'd, exactly keyCount keys; null while the track is empty
    int32_t keyCount;
};

struct TrackSet {
    char* baseName;  // malloc'd copy
    Track** tracks;  // malloc'd, exactly trackCount references; null while the set is empty
    int32_t trackCount;
};

// Index of the key at exactly `row`, or -1 - (insertion point), where the
// insertion point is the number of keys below `row`. Empty track: -1.
int32_t locateKey(const Track* track, int32_t row);
// The track's value at a fractional row, a float widened to double. Rows
// before the first key give the first key's value, rows at or after the last
// key the last key's value; a segment whose first key has an unknown kind
// gives 0.0, and one whose two keys share a row holds its first key's value.
double valueAtRow(const Track* track, double row);

// A new empty set named `baseName`, or null when memory runs out.
TrackSet* newTrackSet(const char* baseName);
// Frees a set, its tracks and their keys (null: nothing).
void releaseTrackSet(TrackSet* set);
// The set's track of that name, created and loaded on the first request: from
// the registered name table when there is one (files are then never read),
// otherwise from the file of that name under the working directory. Null only
// when the track could not be allocated (or the set or name is null).
Track* requestTrack(TrackSet* set, const char* trackName);
// Index of the first track named exactly `trackName`, or -1.
int32_t trackIndex(const TrackSet* set, const char* trackName);
// Appends an empty track of that name; its index, or -1 when memory ran out
// (the set is then unchanged).
int32_t appendTrack(TrackSet* set, const char* trackName);

// The longest file name that trackFileName builds (the buffer holds one NUL more).
constexpr int32_t trackFileNameMax = 259;
using TrackFileName = char[trackFileNameMax + 1];
// "exeres/" + base + "_" + track + ".vemb" into the caller's `name`; false
// (`name` untouched) for a null part or a name longer than trackFileNameMax.
bool trackFileName(const char* baseName, const char* trackName, TrackFileName& name);
// Fills an empty track from track data of `length` bytes (the blob's length
// word). The count at offset 0 decides how many keys are read; bytes after
// them are ignored. 0 when the keys were read; 1 when the data was refused
// (shorter than 4 bytes or than its count says, a negative count) or memory
// ran out, and the track is left empty.
int fillTrackFromBlob(const unsigned char* blob, uint32_t length, Track* track);
// Fills an empty track from a track file. 1 when the file could not be
// opened, otherwise 0; a file whose data is refused (as for blobs) leaves the
// track empty. A file of fewer than 4 bytes is an empty track.
int fillTrackFromFile(const char* fileName, Track* track);

// Editing. Rows stay strictly increasing in a track whose rows were so.
// Inserts `key`, or replaces the key standing at its row. False when memory
// ran out (or the track is null).
bool setKey(Track* track, TrackKey key);
// Removes the key at `row`; false when there is none.
bool deleteKey(Track* track, int32_t row);
// Empties the track.
void clearKeys(Track* track);
// Replaces every key with a copy of `count` keys (the caller orders them).
// False when memory ran out or the count is negative.
bool replaceKeys(Track* track, const TrackKey* keys, int32_t count);
