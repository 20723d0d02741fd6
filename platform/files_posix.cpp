#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

FileReadStatus readRegularFile(const char* name, uint64_t maxBytes, unsigned char** bytes, size_t* size) {
    // Non-blocking, so that a FIFO under the name cannot stall the open.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileReadStatus::unreadable;
    struct stat info {};
    FileReadStatus status = FileReadStatus::ok;
    unsigned char* data = nullptr;
    size_t length = 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        status = FileReadStatus::unreadable;
    } else if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        status = FileReadStatus::tooLarge;
    } else {
        length = static_cast<size_t>(info.st_size);
        data = static_cast<unsigned char*>(std::malloc(length ? length : 1));
        if (!data) status = FileReadStatus::outOfMemory;
        size_t done = 0;
        while (status == FileReadStatus::ok && done < length) {
            ssize_t got = read(fd, data + done, length - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                status = FileReadStatus::unreadable;
            } else {
                done += static_cast<size_t>(got);
            }
        }
    }
    close(fd);
    if (status != FileReadStatus::ok) {
        std::free(data);
        return status;
    }
    *bytes = data;
    *size = length;
    return FileReadStatus::ok;
}

bool writeOwnFile(const char* name, const unsigned char* bytes, size_t size) {
    int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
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
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return close(fd) == 0;
}

bool isReadableRegularFile(const char* name) {
    struct stat info {};
    return stat(name, &info) == 0 && S_ISREG(info.st_mode) && access(name, R_OK) == 0;
}

std::FILE* openFile(const char* name, const char* mode) { return std::fopen(name, mode); }
