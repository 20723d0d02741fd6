// The page has no folder of the maker's to watch (it refuses --content):
// the stamps of its own file system, and no watch.
#include "platform/watch.h"

#include <sys/stat.h>

FolderWatch* openFolderWatch(const char*) { return nullptr; }
bool folderWatchFired(FolderWatch*) { return false; }
void closeFolderWatch(FolderWatch*) {}

FileStamp fileStamp(const char* path) {
    struct stat status {};
    FileStamp stamp;
    if (path == nullptr || stat(path, &status) != 0) return stamp;
    stamp.present = true;
    stamp.size = uint64_t(status.st_size);
    stamp.modified = int64_t(status.st_mtime);
    stamp.identity = uint64_t(status.st_ino);
    return stamp;
}

bool isFolder(const char* path) {
    struct stat status {};
    return path != nullptr && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}
