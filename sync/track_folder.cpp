// Track folders on POSIX systems: descriptors relative to the folder, links
// never followed, every file renamed into place after it is synced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "sync/track_data.h"

namespace {

// The largest track file read: over seven million keys.
constexpr uint64_t trackFileMaxBytes = uint64_t(64) << 20;

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

bool writeAll(int fd, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// The folder, opened without following a link; created when missing.
int openFolder(const std::string& dir, std::string& error) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(dir.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + dir + ": " + std::strerror(errno);
            return -1;
        }
        fd = open(dir.c_str(), flags);
    }
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR with O_DIRECTORY.
        struct stat info;
        const bool link = lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        error = link ? dir + " is a symbolic link; refusing to write through it"
                     : "cannot open the folder " + dir + ": " + std::strerror(errno);
    }
    return fd;
}

bool writeAtomically(int dirFd, const std::string& dir, const std::string& leaf,
                     const std::vector<unsigned char>& bytes, std::string& error) {
    const std::string temp = "." + leaf + "." + std::to_string(long(getpid())) + ".tmp";
    // A temporary left by an earlier crash is replaced; unlinking a link
    // removes the link itself, and O_EXCL never opens through one.
    unlinkat(dirFd, temp.c_str(), 0);
    Descriptor file;
    file.fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        error = "cannot write " + dir + "/" + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(file.fd, bytes.data(), bytes.size()) && fsync(file.fd) == 0;
    const int savedErrno = errno;
    ok = close(file.fd) == 0 && ok;
    file.fd = -1;
    // rename replaces whatever stands at the name, a link included, without
    // following it.
    if (!ok || renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) {
        error = "cannot write " + dir + "/" + leaf + ": " + std::strerror(ok ? errno : savedErrno);
        unlinkat(dirFd, temp.c_str(), 0);
        return false;
    }
    return true;
}

// The whole file, read without following a link; false when it cannot be
// read or is larger than trackFileMaxBytes.
bool readTrackFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& why) {
    FileReadLimits limits;
    limits.maxBytes = trackFileMaxBytes;
    limits.followLinks = false;
    if (readRegularFile(path.c_str(), limits, bytes, &why) == FileReadStatus::ok) return true;
    if (why == "No such file or directory") why = "missing";
    return false;
}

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
    Descriptor folder;
    folder.fd = openFolder(dir, error);
    if (folder.fd < 0) return false;
    for (int i = 0; i < count; ++i) {
        const Track* track = tracks[i];
        const std::vector<unsigned char> bytes =
            track == nullptr ? encodeTrackData(nullptr, 0) : encodeTrackData(track->keys, size_t(track->keyCount));
        if (!writeAtomically(folder.fd, dir, trackFileLeaf(baseName, names[i]), bytes, error)) return false;
    }
    // The renames themselves are made durable with the folder.
    fsync(folder.fd);
    return true;
}

int loadTracksFromFolder(const std::string& dir, const char* baseName, const char* const* names,
                         Track* const* tracks, int count) {
    int replaced = 0;
    std::vector<unsigned char> bytes;
    std::vector<TrackKey> keys;
    for (int i = 0; i < count; ++i) {
        if (tracks[i] == nullptr) continue;
        const std::string path = dir + "/" + trackFileLeaf(baseName, names[i]);
        std::string why;
        if (!readTrackFile(path, bytes, why) || !playable(bytes, keys, why)) {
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
