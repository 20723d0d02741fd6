// Files by UTF-8 name, opened with care: the platform's part of reading an
// image file, writing the texture loader's temporary file and opening data
// files. POSIX calls here; Windows takes files_win.cpp (UTF-16 at the
// system's edge).
//
// Contract: nothing throws and nothing blocks on a FIFO or device under the
// name; each call says how it failed by its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum class FileReadStatus { ok, unreadable, tooLarge, outOfMemory };

// The whole of a regular file, in a malloc'd buffer the caller frees;
// anything but a regular file is unreadable, one larger than maxBytes too
// large. On failure nothing is left allocated.
FileReadStatus readRegularFile(const char* name, uint64_t maxBytes, unsigned char** bytes, size_t* size);

// Creates or empties the file and writes all of `bytes` to it, without
// following a link (or junction) planted under its name, and only when it is a
// regular file with no other name, checked before anything is truncated.
bool writeOwnFile(const char* name, const unsigned char* bytes, size_t size);

// Whether the name is a regular file that this process may read.
bool isReadableRegularFile(const char* name);

// std::fopen with a UTF-8 name.
std::FILE* openFile(const char* name, const char* mode);
