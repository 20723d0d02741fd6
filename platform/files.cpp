// The platform-neutral part of reading files: the size limit and the
// allocation, so that no file's size reaches the allocator unchecked.
#include "platform/files.h"

#include "platform/folders.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

FileReadStatus failed(FileReadStatus status, std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return status;
}

std::string sizeText(uint64_t bytes) {
    // Only an exact multiple of 1 MiB is shortened: 268435456 gives "256 MiB", while 1572864 stays
    // "1572864 bytes", so the text never rounds.
    if (bytes >= (uint64_t(1) << 20) && bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

FileReadStatus filePartLength(uint64_t size, const FileReadLimits& limits, uint64_t* length, std::string* why) {
    if (limits.offset > size) return failed(FileReadStatus::unreadable, why, "shorter than the offset asked for");
    // Cannot wrap below zero, since an offset past the end has already returned. An offset equal
    // to the size leaves 0 bytes, which is ok.
    const uint64_t available = size - limits.offset;
    // A length of 0 or one reaching past the end is cut to what remains: size 100, offset 40,
    // length 80 gives 60.
    const uint64_t part = limits.length == 0 || limits.length > available ? available : limits.length;
    // The SIZE_MAX test keeps the later size_t casts from truncating where size_t is narrower than
    // 64 bits. A maxBytes of 0 admits only an empty part.
    if (part > limits.maxBytes || part > uint64_t(SIZE_MAX))
        return failed(FileReadStatus::tooLarge, why, "larger than " + sizeText(limits.maxBytes));
    *length = part;
    return FileReadStatus::ok;
}

FileReadStatus allocateFileBytes(std::vector<unsigned char>& bytes, uint64_t length, std::string* why) {
    try {
        bytes.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        // A resize that throws leaves the old contents in place, so they are dropped here.
        bytes = {};
        return failed(FileReadStatus::outOfMemory, why, "out of memory for " + sizeText(length));
    } catch (const std::length_error&) {
        bytes = {};
        return failed(FileReadStatus::outOfMemory, why, "out of memory for " + sizeText(length));
    }
    return FileReadStatus::ok;
}

bool readOwnFile(const std::string& path, uint64_t maxBytes, std::vector<unsigned char>& bytes, std::string& why) {
    FileReadLimits limits;
    limits.maxBytes = maxBytes;
    limits.followLinks = false;
    return readRegularFile(path.c_str(), limits, bytes, &why) == FileReadStatus::ok;
}
