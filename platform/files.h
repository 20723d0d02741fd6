// Files by UTF-8 name, opened with care: the one reader of whole files (an
// image file, the stream, a module, track files), writing the texture
// loader's temporary file and opening data files. POSIX calls here; Windows takes files_win.cpp (UTF-16 at the
// system's edge).
//
// Contract: nothing throws and nothing blocks on a FIFO or device under the
// name; each call says how it failed by its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class FileReadStatus { ok, unreadable, tooLarge, outOfMemory };

// What to read of a file: at most maxBytes (a file's size is checked before
// anything is allocated, so a huge or sparse file costs nothing), from
// `offset`, `length` bytes (0: to the end), and whether a link under the name
// is followed.
struct FileReadLimits {
    uint64_t maxBytes = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    bool followLinks = true;
};

// The whole of a regular file (or the part the limits give) into `bytes`;
// anything but a regular file, or an offset past its end, is unreadable, a
// part larger than maxBytes too large. Nothing throws; on failure `bytes` is
// empty and `why` (when given) holds the reason for a one-line message:
// "missing", "not a regular file", "larger than 256 MiB" or the system's.
FileReadStatus readRegularFile(const char* name, const FileReadLimits& limits, std::vector<unsigned char>& bytes,
                               std::string* why = nullptr);
// The platforms' readers share these (files.cpp): the part of a file of
// `size` bytes that the limits ask for, checked against maxBytes; and
// `bytes` sized to it without throwing.
FileReadStatus filePartLength(uint64_t size, const FileReadLimits& limits, uint64_t* length, std::string* why);
FileReadStatus allocateFileBytes(std::vector<unsigned char>& bytes, uint64_t length, std::string* why);

// Creates or empties the file and writes all of `bytes` to it, without
// following a link (or junction) planted under its name, and only when it is a
// regular file with no other name, checked before anything is truncated.
bool writeOwnFile(const char* name, const unsigned char* bytes, size_t size);

// Whether the name is a regular file that this process may read.
bool isReadableRegularFile(const char* name);

// std::fopen with a UTF-8 name.
std::FILE* openFile(const char* name, const char* mode);
