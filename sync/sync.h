// Keyframe tracks: every moving quantity of the show is a named track
// evaluated at the music's current row.
//
// Contract: tracks are filled once at start-up and only read afterwards.
// Nothing here reports a failure: missing or malformed data leaves a track
// empty, and an empty track evaluates to 0.0 at every row. A set that cannot
// be allocated is null.
#pragma once

#include <cstdint>

enum InterpolationKind : int32_t { Hold = 0, Linear = 1, Smoothstep = 2, Quadratic = 3 };

struct TrackKey {
    int32_t row;
    float value;
    int32_t kind;  // an InterpolationKind, or any other value (yields 0.0 over its segment)
};

struct Track {
    char* name;
    TrackKey* keys;
    int32_t keyCount;
};

struct TrackSet {
    char* baseName;
    Track** tracks;
    int32_t trackCount;
};

// Index of the key at exactly `row`, or -1 - (insertion point).
int32_t locateKey(const Track* track, int32_t row);
// The track's value at a fractional row, a float widened to double.
double valueAtRow(const Track* track, double row);

TrackSet* newTrackSet(const char* baseName);
Track* requestTrack(TrackSet* set, const char* trackName);
int32_t trackIndex(const TrackSet* set, const char* trackName);
int32_t appendTrack(TrackSet* set, const char* trackName);
// "exeres/" + base + "_" + track + ".vemb" in a shared 260-byte buffer; null
// when the name does not fit.
const char* trackFileName(const char* baseName, const char* trackName);
// `length` is the blob's length word; the count at offset 0 decides how many
// keys are read, and nothing past `length` bytes is read.
int fillTrackFromBlob(const unsigned char* blob, uint32_t length, Track* track);
// 0 when the file was read, 1 when it could not be opened.
int fillTrackFromFile(const char* fileName, Track* track);
