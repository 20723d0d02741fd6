// Track data for tests: encoding keys in the track data format and releasing
// what the loaders allocate (the show itself never frees tracks).
#pragma once

#include "sync/sync.h"
#include "sync/track_data.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

struct StoredKey {
    int32_t row;
    float value;
    uint8_t kindByte;
};

// A little-endian word, as the embedded content's length words are stored.
inline void putInt32(std::vector<unsigned char>& out, int32_t v) {
    const uint32_t u = uint32_t(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(u >> shift));
}

// Track data in the show's format; `count` may disagree with the keys given,
// as broken data does.
inline std::vector<unsigned char> encodeTrack(int32_t count, const std::vector<StoredKey>& keys) {
    std::vector<TrackKey> wide;
    for (const StoredKey& key : keys) wide.push_back({key.row, key.value, int32_t(int8_t(key.kindByte))});
    std::vector<unsigned char> out = encodeTrackData(wide.data(), wide.size());
    encodeKeyCount(count, out.data());
    return out;
}

inline std::vector<unsigned char> encodeTrack(const std::vector<StoredKey>& keys) {
    return encodeTrack(int32_t(keys.size()), keys);
}

inline void releaseKeys(Track& track) {
    std::free(track.keys);
    track.keys = nullptr;
    track.keyCount = 0;
}
