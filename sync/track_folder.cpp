// Track folders: the files of a folder of tracks written and read through
// the platform's own folders (platform/folders.h), and loaded only when they
// play back as written.
#include <cstdint>
#include <cstdio>

#include "platform/folders.h"
#include "sync/track_data.h"

namespace {

// The largest track file read: over seven million keys. Its size is checked
// before anything is allocated.
constexpr uint64_t trackFileMaxBytes = uint64_t(64) << 20;

// Whether decoded keys play back as written: the size matches the count,
// rows start at 0 or later and strictly increase, kinds are known.
bool playable(const std::vector<unsigned char>& bytes, std::vector<TrackKey>& keys, std::string& why) {
    if (!decodeTrackData(bytes.data(), bytes.size(), keys) || bytes.size() != trackDataSize(keys.size())) {
        why = "its size (" + std::to_string(bytes.size()) + " bytes) does not match its key count";
        return false;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        const TrackKey& key = keys[i];
        if (key.row < 0 || (i > 0 && key.row <= keys[i - 1].row)) {
            why = "key " + std::to_string(i) + " (row " + std::to_string(key.row) + ") is out of order";
            return false;
        }
        if (key.kind < Hold || key.kind > Quadratic) {
            why = "key " + std::to_string(i) + " has an unknown interpolation " + std::to_string(key.kind);
            return false;
        }
    }
    return true;
}

}  // namespace

bool saveTracksToFolder(const std::string& dir, const char* baseName, const char* const* names,
                        const Track* const* tracks, int count, std::string& error) {
    OwnFolder folder;
    if (!openOwnFolder(dir, folder, error)) return false;
    for (int i = 0; i < count; ++i) {
        const Track* track = tracks[i];
        const std::vector<unsigned char> bytes =
            track == nullptr ? encodeTrackData(nullptr, 0) : encodeTrackData(track->keys, size_t(track->keyCount));
        if (!replaceFileWhole(folder, trackFileLeaf(baseName, names[i]), bytes, error)) return false;
    }
    closeOwnFolder(folder);
    return true;
}

int loadTracksFromFolder(const std::string& dir, const char* baseName, const char* const* names, Track* const* tracks,
                         int count) {
    int replaced = 0;
    std::vector<unsigned char> bytes;
    std::vector<TrackKey> keys;
    for (int i = 0; i < count; ++i) {
        if (tracks[i] == nullptr) continue;
        const std::string path = dir + "/" + trackFileLeaf(baseName, names[i]);
        std::string why;
        if (!readOwnFile(path, trackFileMaxBytes, bytes, why) || !playable(bytes, keys, why)) {
            std::fprintf(stderr, "demo: %s: %s; the built-in track plays\n", path.c_str(), why.c_str());
            continue;
        }
        if (!replaceKeys(tracks[i], keys.data(), int32_t(keys.size()))) {
            std::fprintf(stderr, "demo: %s: out of memory; the built-in track plays\n", path.c_str());
            continue;
        }
        ++replaced;
    }
    return replaced;
}
