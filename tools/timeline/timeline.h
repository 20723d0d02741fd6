// The timeline: one sync-editor document holding every track of the show, and
// the per-track binary files the program embeds.
//
// Contract: parseTimeline reads the editor's XML save format (root `sync` with
// `rows`, `tracks` of `track name=...` holding `key row value interpolation`)
// and accepts only what the program can play back exactly: unique file-safe
// track names, rows in 0..rows-1 strictly increasing per track, finite values,
// interpolation 0..3. Anything else is refused with a message naming the track
// and row; nothing is half-converted. Track files are in the track data format
// of sync/track_data.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sync/sync.h"

using TimelineKey = TrackKey;

struct TimelineTrack {
    std::string name;
    std::vector<TimelineKey> keys;
};

struct Timeline {
    int32_t rows = 0;
    std::vector<TimelineTrack> tracks;  // in document order
};

// Parses the editor document. On failure returns false and says why in `error`.
bool parseTimeline(const std::string& xml, Timeline& out, std::string& error);

// The bytes of one track file.
std::vector<unsigned char> encodeTrack(const std::vector<TimelineKey>& keys);

// Reads one track file. Strict: the size must be exactly that of its keys.
bool decodeTrack(const std::vector<unsigned char>& bytes, std::vector<TimelineKey>& keys, std::string& error);

// The shortest decimal text (6 to 9 significant digits) that reads back as v.
std::string shortestFloat(float v);

// Readable text of a track file's keys, one key a line.
std::string dumpTrack(const std::vector<TimelineKey>& keys);

// "sync_<name>.vemb": the file name the program looks a track up by.
std::string trackFileName(const std::string& trackName);

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes);

// Writes `bytes` to `path` unless the file already holds exactly them, so an
// unchanged output keeps its time stamp. The new contents appear at once (a
// temporary file renamed over the old one), never half-written.
bool writeFileIfChanged(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);
