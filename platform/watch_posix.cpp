// The folder watch on Linux: inotify, read without blocking.
#include "platform/watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

struct FolderWatch {
    int descriptor = -1;
};

FolderWatch* openFolderWatch(const char* folder) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) return nullptr;
    // A file written in place is whole once it is closed; most programs
    // save by writing another file and renaming it over the old one.
    if (inotify_add_watch(descriptor, folder, IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        close(descriptor);
        return nullptr;
    }
    return new FolderWatch{descriptor};
}

bool folderWatchFired(FolderWatch* watch) {
    if (watch == nullptr) return false;
    bool fired = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = read(watch->descriptor, events, sizeof events);
        if (got > 0) {
            fired = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN: nothing more to read. Any other failure counts as a change.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fired = true;
        return fired;
    }
}

void closeFolderWatch(FolderWatch* watch) {
    if (watch == nullptr) return;
    close(watch->descriptor);
    delete watch;
}

FileStamp fileStamp(const char* path) {
    struct stat status {};
    FileStamp stamp;
    if (path == nullptr || stat(path, &status) != 0) return stamp;
    stamp.present = true;
    stamp.size = uint64_t(status.st_size);
    stamp.modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // Another file renamed over the name has another inode.
    stamp.identity = uint64_t(status.st_ino) ^ (uint64_t(status.st_dev) << 40);
    return stamp;
}

bool isFolder(const char* path) {
    struct stat status {};
    return path != nullptr && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}
