// Watching a content folder (demo --content=DIR): a cheap question, asked
// once a frame, whether anything in the folder may have changed, and each
// file's stamp, from which the caller tells which one did.
//
// Contract: openFolderWatch never blocks and returns null when the folder
// cannot be watched (the caller then looks at its files' stamps on a timer
// of its own); folderWatchFired never blocks, and says whether a file in the
// folder may have been saved since the last call: on Linux, written and
// closed or renamed into it; elsewhere, any change to a name, size or write
// time (a lost event counts as a change). fileStamp follows links;
// a stamp changes when a file is rewritten, touched, or replaced by renaming
// another over it; a missing or unreadable name has `present` false.
#pragma once

#include <cstdint>

struct FolderWatch;

FolderWatch* openFolderWatch(const char* folder);
bool folderWatchFired(FolderWatch* watch);
void closeFolderWatch(FolderWatch* watch);

struct FileStamp {
    bool present = false;
    uint64_t size = 0;
    int64_t modified = 0;   // the last write, in the system's finest unit
    uint64_t identity = 0;  // what tells a file renamed over the old one from it
    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const char* path);
// Whether the name is a folder (links followed).
bool isFolder(const char* path);
