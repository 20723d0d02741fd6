// The POSIX form of own folders: descriptors relative to the folder, links
// never followed, every file synced before it is renamed into place.
#include "platform/folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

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

}  // namespace

OwnFolder::~OwnFolder() { closeOwnFolder(*this); }

bool openOwnFolder(const std::string& dir, OwnFolder& folder, std::string& error) {
    closeOwnFolder(folder);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(dir.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create the folder " + dir + ": " + std::strerror(errno);
            return false;
        }
        fd = open(dir.c_str(), flags);
    }
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR with O_DIRECTORY.
        struct stat info;
        const bool link = lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        error = link ? dir + " is a symbolic link; refusing to write through it"
                     : "cannot open the folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    folder.handle = fd;
    folder.path = dir;
    return true;
}

bool replaceFileWhole(OwnFolder& folder, const std::string& leaf, const std::vector<unsigned char>& bytes,
                      std::string& error) {
    const int dirFd = int(folder.handle);
    const std::string temp = "." + leaf + "." + std::to_string(long(getpid())) + ".tmp";
    // A temporary left by an earlier crash is replaced; unlinking a link
    // removes the link itself, and O_EXCL never opens through one.
    unlinkat(dirFd, temp.c_str(), 0);
    Descriptor file;
    file.fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        error = "cannot write " + folder.path + "/" + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(file.fd, bytes.data(), bytes.size()) && fsync(file.fd) == 0;
    const int savedErrno = errno;
    ok = close(file.fd) == 0 && ok;
    file.fd = -1;
    // rename replaces whatever stands at the name, a link included, without
    // following it.
    if (!ok || renameat(dirFd, temp.c_str(), dirFd, leaf.c_str()) != 0) {
        error = "cannot write " + folder.path + "/" + leaf + ": " + std::strerror(ok ? errno : savedErrno);
        unlinkat(dirFd, temp.c_str(), 0);
        return false;
    }
    return true;
}

void closeOwnFolder(OwnFolder& folder) {
    if (folder.handle < 0) return;
    // The renames themselves are made durable with the folder.
    fsync(int(folder.handle));
    close(int(folder.handle));
    folder.handle = -1;
}
