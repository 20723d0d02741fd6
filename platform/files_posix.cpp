/*
 * Reads and writes whole files through POSIX descriptors, checking the opened descriptor rather
 * than the name, so a file swapped in under the name afterwards changes nothing. A read takes its
 * size from fstat, has the shared helpers limit and allocate it, then fills the buffer in a loop.
 * A write truncates only after its checks have passed.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    // Negative means nothing to close. A copy would close the same descriptor twice.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

FileReadStatus unreadable(std::string* why, const char* reason) {
    if (why) *why = reason;
    return FileReadStatus::unreadable;
}

}  // namespace

FileReadStatus readRegularFile(const char* name, const FileReadLimits& limits, std::vector<unsigned char>& bytes,
                               std::string* why) {
    // Emptied first, so that the early returns below leave no earlier contents behind.
    bytes.clear();
    if (!name) return unreadable(why, "no file name");
    // Non-blocking, so that a FIFO under the name cannot stall the open.
    Descriptor file{open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (limits.followLinks ? 0 : O_NOFOLLOW))};
    if (file.fd < 0)
        return unreadable(why, errno == ENOENT ? "missing" : errno == ELOOP ? "a symbolic link" : std::strerror(errno));
    struct stat info {};
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return unreadable(why, "not a regular file");
    uint64_t length = 0;
    FileReadStatus status = filePartLength(uint64_t(info.st_size), limits, &length, why);
    if (status == FileReadStatus::ok) status = allocateFileBytes(bytes, length, why);
    if (status != FileReadStatus::ok) return status;
    size_t done = 0;
    while (done < length) {
        // Reads may come back short, so each continues where the last ended: offset 100 with 30
        // bytes done reads at 130.
        const ssize_t got = pread(file.fd, bytes.data() + done, size_t(length) - done, off_t(limits.offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file now ends before the size fstat gave; the partial bytes are
        // discarded.
        if (got <= 0) {
            bytes.clear();
            return unreadable(why, got < 0 ? std::strerror(errno) : "shortened while being read");
        }
        done += size_t(got);
    }
    return FileReadStatus::ok;
}

bool writeOwnFile(const char* name, const unsigned char* bytes, size_t size) {
    int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    // The order matters: ftruncate runs last, and open carries no O_TRUNC, so a refused file keeps
    // its contents.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 1 || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            close(fd);
            // Whatever was written before the failure stays in the file.
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    return close(fd) == 0;
}

bool isReadableRegularFile(const char* name) {
    struct stat info {};
    return stat(name, &info) == 0 && S_ISREG(info.st_mode) && access(name, R_OK) == 0;
}

std::FILE* openFile(const char* name, const char* mode) { return std::fopen(name, mode); }
