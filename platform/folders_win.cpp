// The Windows form of own folders: UTF-16 names, reparse points opened as
// themselves (FILE_FLAG_OPEN_REPARSE_POINT) and refused, each file written
// to a temporary one, flushed, and moved over the old one with write-through.
#include "platform/folders.h"

#include <windows.h>

#include <algorithm>

#include "platform/text_win.h"

namespace {

// A handle that closes itself.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// The folder itself, not what a link or junction there points to. Without
// FILE_SHARE_DELETE nobody can rename or replace it while it is held.
HANDLE openFolderItself(const std::wstring& name) {
    return CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool writeAll(HANDLE file, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<size_t>(size, 1u << 30));
        if (!WriteFile(file, bytes, chunk, &wrote, nullptr) || wrote == 0) return false;
        bytes += wrote;
        size -= wrote;
    }
    return true;
}

std::string lastErrorText() { return systemErrorText(GetLastError()); }

}  // namespace

OwnFolder::~OwnFolder() { closeOwnFolder(*this); }

bool openOwnFolder(const std::string& dir, OwnFolder& folder, std::string& error) {
    closeOwnFolder(folder);
    const std::wstring wide = wideFromUtf8(dir);
    if (wide.empty()) {
        error = "cannot open the folder " + dir + ": not a valid UTF-8 name";
        return false;
    }
    Handle handle;
    handle.h = openFolderItself(wide);
    if (handle.h == INVALID_HANDLE_VALUE &&
        (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)) {
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = "cannot create the folder " + dir + ": " + lastErrorText();
            return false;
        }
        handle.h = openFolderItself(wide);
    }
    if (handle.h == INVALID_HANDLE_VALUE) {
        error = "cannot open the folder " + dir + ": " + lastErrorText();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.h, &info)) {
        error = "cannot open the folder " + dir + ": " + lastErrorText();
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = dir + " is a symbolic link or junction; refusing to write through it";
        return false;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "cannot open the folder " + dir + ": not a folder";
        return false;
    }
    folder.handle = intptr_t(handle.h);
    handle.h = INVALID_HANDLE_VALUE;
    folder.path = dir;
    return true;
}

bool replaceFileWhole(OwnFolder& folder, const std::string& leaf, const std::vector<unsigned char>& bytes,
                      std::string& error) {
    const std::string temp = "." + leaf + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    const std::wstring tempName = wideFromUtf8(folder.path + "/" + temp);
    const std::wstring finalName = wideFromUtf8(folder.path + "/" + leaf);
    if (tempName.empty() || finalName.empty()) {
        error = "cannot write " + folder.path + "/" + leaf + ": not a valid UTF-8 name";
        return false;
    }
    // A temporary left by an earlier crash is replaced; deleting a link
    // removes the link itself, and CREATE_NEW never opens through one.
    DeleteFileW(tempName.c_str());
    bool ok = false;
    {
        Handle file;
        file.h = CreateFileW(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file.h == INVALID_HANDLE_VALUE) {
            error = "cannot write " + folder.path + "/" + temp + ": " + lastErrorText();
            return false;
        }
        ok = writeAll(file.h, bytes.data(), bytes.size()) && FlushFileBuffers(file.h);
        if (!ok) error = "cannot write " + folder.path + "/" + leaf + ": " + lastErrorText();
    }
    // The move replaces whatever file stands at the name, a link included,
    // without following it; write-through returns only once it is on disk.
    if (ok && !MoveFileExW(tempName.c_str(), finalName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot write " + folder.path + "/" + leaf + ": " + lastErrorText();
        ok = false;
    }
    if (!ok) DeleteFileW(tempName.c_str());
    return ok;
}

void closeOwnFolder(OwnFolder& folder) {
    if (folder.handle == -1) return;
    CloseHandle(HANDLE(folder.handle));
    folder.handle = -1;
}
