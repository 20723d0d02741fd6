// The track data format, and folders of track files.
//
// Contract: track data is a little-endian int32 key count, then 9 bytes per
// key: int32 row, the bits of the float32 value, the kind as one signed byte
// (the sync editor's own binary track format). This is the one place that
// reads or writes those bytes: the show's loaders, the timeline converter,
// the tests and the editor's save all go through it. Decoding never reads
// past the length it is given and refuses data shorter than its count says or
// with a negative count; bytes after the keys are the caller's to judge.
//
// A track folder holds one file "<base>_<track>.vemb" per track (the folder
// functions are in the library `sync`, the rest in `track_data`). Saving writes
// every file atomically (a temporary file in the same folder, synced, renamed
// over the old one) and never follows a symbolic link (on Windows any
// reparse point, junctions included): a folder that is a link is refused, a
// missing folder is created (mode 0755), a link at a file's name is replaced
// and one read is refused (platform/folders.h). Loading replaces
// a track's keys only from a file that is whole and plays back as written
// (size matching its count, rows from 0 strictly increasing, kinds 0 to 3);
// a missing or broken file is named in one line on stderr and its track keeps
// the keys it had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/sync.h"

constexpr size_t trackDataCountBytes = 4;
constexpr size_t trackDataKeyBytes = 9;

// Bytes of data holding `count` keys.
constexpr size_t trackDataSize(size_t count) { return trackDataCountBytes + trackDataKeyBytes * count; }

int32_t decodeKeyCount(const unsigned char* p);
void encodeKeyCount(int32_t count, unsigned char* p);
// One key from its 9 bytes; the kind byte is widened with its sign (0xFF is -1).
TrackKey decodeKey(const unsigned char* p);
// One key into 9 bytes; the kind is narrowed to its low byte.
void encodeKey(const TrackKey& key, unsigned char* p);

// The number of keys `length` bytes of data hold by their count, or -1 when
// the data is refused (shorter than the count word or than the count says, a
// negative count).
int32_t trackDataKeyCount(const unsigned char* data, size_t length);
// Every key the count names; false (and no keys) when the data is refused.
bool decodeTrackData(const unsigned char* data, size_t length, std::vector<TrackKey>& keys);
std::vector<unsigned char> encodeTrackData(const TrackKey* keys, size_t count);

// A track's file is "<base>_<track>.vemb" inside a folder; the built-in
// tracks are found under the folder "exeres/" (assets/embedded.cmake reads
// these three from here for the name table).
constexpr char trackFileFolder[] = "exeres/";
constexpr char trackFileSeparator[] = "_";
constexpr char trackFileExtension[] = ".vemb";

// "<base>_<track>.vemb": a track's file name inside a folder.
std::string trackFileLeaf(const char* baseName, const char* trackName);

// Writes tracks[i] (a null track as an empty one) as the file of names[i]
// under `dir`. False with a one-line reason in `error` when the folder cannot
// be used or a file cannot be written; the files written before stay.
bool saveTracksToFolder(const std::string& dir, const char* baseName, const char* const* names,
                        const Track* const* tracks, int count, std::string& error);
// Replaces the keys of tracks[i] (null ones are skipped) from the file of
// names[i] under `dir`. Returns how many tracks were replaced.
int loadTracksFromFolder(const std::string& dir, const char* baseName, const char* const* names, Track* const* tracks,
                         int count);
