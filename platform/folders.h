// Folders of files that are replaced whole and never written or read through
// a link: the platform's part of track folders. POSIX calls in
// folders_posix.cpp (descriptors relative to the folder); Windows takes
// folders_win.cpp (UTF-16 names at the system's edge, the folder's handle
// held so that it cannot be renamed or replaced meanwhile).
//
// Contract: names are UTF-8. A folder that is a symbolic link (on Windows
// any reparse point: a link, a junction, a mount point) is refused, as is a
// file name that is one when read; a link standing at a file's name when it
// is written is replaced, not followed. A file is written to a temporary
// file in the same folder, flushed to the disk and renamed over the old one,
// so a reader sees the old file or the new one, whole. Failures come back as
// false with a one-line reason; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A folder held open while files in it are replaced.
struct OwnFolder {
    intptr_t handle = -1;  // the descriptor or handle; -1 when none
    std::string path;

    OwnFolder() = default;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder();  // closes, as closeOwnFolder
};

// Opens the folder without following a link; a missing folder is created
// (mode 0755 on POSIX).
bool openOwnFolder(const std::string& dir, OwnFolder& folder, std::string& error);
// Replaces the file `leaf` in the folder whole with `bytes`.
bool replaceFileWhole(OwnFolder& folder, const std::string& leaf, const std::vector<unsigned char>& bytes,
                      std::string& error);
// Closes the folder, its renames made durable first.
void closeOwnFolder(OwnFolder& folder);

// The whole of the regular file at `path`, opened without following a link
// at its name, through readRegularFile (platform/files.h). False with `why`:
// "missing", "not a regular file", "larger than N MiB" (more than maxBytes),
// or the system's reason.
bool readOwnFile(const std::string& path, uint64_t maxBytes, std::vector<unsigned char>& bytes, std::string& why);
