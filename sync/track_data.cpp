/*
 * Packs keys into bytes and unpacks them again, building every integer by shifts so the host's
 * byte order and struct padding never matter. The count and single-key functions check no lengths,
 * so their callers must supply enough bytes. decodeTrackData gets that assurance from
 * trackDataKeyCount before it sizes the vector or reads a key.
 */
#include "sync/track_data.h"

#include <cstring>

namespace {

uint32_t readWord(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeWord(uint32_t v, unsigned char* p) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

int32_t decodeKeyCount(const unsigned char* p) { return int32_t(readWord(p)); }

void encodeKeyCount(int32_t count, unsigned char* p) { writeWord(uint32_t(count), p); }

TrackKey decodeKey(const unsigned char* p) {
    TrackKey key;
    key.row = int32_t(readWord(p));
    const uint32_t bits = readWord(p + 4);
    std::memcpy(&key.value, &bits, sizeof key.value);
    key.kind = int32_t(int8_t(p[8]));
    return key;
}

void encodeKey(const TrackKey& key, unsigned char* p) {
    uint32_t bits;
    std::memcpy(&bits, &key.value, sizeof bits);
    writeWord(uint32_t(key.row), p);
    writeWord(bits, p + 4);
    p[8] = static_cast<unsigned char>(key.kind);
}

int32_t trackDataKeyCount(const unsigned char* data, size_t length) {
    // Tested first because the count read needs four bytes, and a shorter length would wrap around
    // in the subtraction below.
    if (data == nullptr || length < trackDataCountBytes) return -1;
    const int32_t count = decodeKeyCount(data);
    // Checked against the length before anything is read or allocated, so a
    // false count can neither read past the data nor claim memory.
    if (count < 0 || uint64_t(count) > (length - trackDataCountBytes) / trackDataKeyBytes) return -1;
    // For example, 21 bytes leave 17 after the count, room for one whole key, so a count of 2 is
    // refused.
    return count;
}

bool decodeTrackData(const unsigned char* data, size_t length, std::vector<TrackKey>& keys) {
    keys.clear();
    const int32_t count = trackDataKeyCount(data, length);
    if (count < 0) return false;
    keys.resize(size_t(count));
    // The size of i keys is also the offset of key i: key 2 starts at 4 + 9 * 2 = 22.
    for (int32_t i = 0; i < count; ++i) keys[size_t(i)] = decodeKey(data + trackDataSize(size_t(i)));
    return true;
}

std::vector<unsigned char> encodeTrackData(const TrackKey* keys, size_t count) {
    std::vector<unsigned char> out(trackDataSize(count));
    encodeKeyCount(int32_t(count), out.data());
    for (size_t i = 0; i < count; ++i) encodeKey(keys[i], out.data() + trackDataSize(i));
    return out;
}

std::string trackFileLeaf(const char* baseName, const char* trackName) {
    return std::string(baseName) + trackFileSeparator + trackName + trackFileExtension;
}
