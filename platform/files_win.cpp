// The Windows form of careful file access: CreateFileW with UTF-16 names.
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/text_win.h"

namespace {

// A handle that closes itself.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// A disk file that is not a folder and not a reparse point (symbolic link,
// junction or mount point).
bool isPlainFile(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    if (!GetFileInformationByHandle(h, info)) return false;
    return !(info->dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

FileReadStatus readRegularFile(const char* name, const FileReadLimits& limits, std::vector<unsigned char>& bytes,
                               std::string* why) {
    bytes.clear();
    const auto unreadable = [why](const char* reason) {
        if (why) *why = reason;
        return FileReadStatus::unreadable;
    };
    std::wstring wide = name ? wideFromUtf8(name) : std::wstring();
    if (wide.empty()) return unreadable("no file name");
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, and
    // folders open too (backup semantics): both are then refused as not a
    // plain file. A file may be replaced meanwhile (a save renames over it):
    // this handle keeps the old one.
    Handle file;
    file.h = CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | (limits.followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
        nullptr);
    if (file.h == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        const bool missing = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
        if (why) *why = missing ? "missing" : systemErrorText(failure);
        return FileReadStatus::unreadable;
    }
    // Pipes, consoles and devices answer GetFileType with something else.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isPlainFile(file.h, &info)) return unreadable("not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || size.QuadPart < 0) return unreadable("its size cannot be read");
    uint64_t length = 0;
    FileReadStatus status = filePartLength(static_cast<uint64_t>(size.QuadPart), limits, &length, why);
    if (status == FileReadStatus::ok) status = allocateFileBytes(bytes, length, why);
    if (status != FileReadStatus::ok) return status;
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(limits.offset);
    if (!SetFilePointerEx(file.h, start, nullptr, FILE_BEGIN)) {
        bytes.clear();
        return unreadable("cannot be read");
    }
    size_t done = 0;
    while (done < length) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size_t(length) - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file.h, bytes.data() + done, chunk, &got, nullptr) || got == 0) {
            bytes.clear();
            return unreadable("shortened while being read");
        }
        done += got;
    }
    return FileReadStatus::ok;
}

bool writeOwnFile(const char* name, const unsigned char* bytes, size_t size) {
    std::wstring wide = name ? wideFromUtf8(name) : std::wstring();
    if (wide.empty()) return false;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself rather
    // than what it points to; it is then refused below as not a plain file.
    // OPEN_ALWAYS does not truncate: that waits for the checks.
    Handle file;
    file.h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!isPlainFile(file.h, &info) || info.nNumberOfLinks > 1) return false;
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file.h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(file.h)) return false;
    size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(file.h, bytes + done, chunk, &wrote, nullptr) || wrote == 0) return false;
        done += wrote;
    }
    return true;
}

bool isReadableRegularFile(const char* name) {
    std::wstring wide = name ? wideFromUtf8(name) : std::wstring();
    if (wide.empty()) return false;
    // Opening for reading is the test of "may read"; attributes alone do not
    // say what the file's access list allows.
    Handle file;
    file.h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file.h) == FILE_TYPE_DISK && GetFileInformationByHandle(file.h, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

std::FILE* openFile(const char* name, const char* mode) {
    std::wstring wideName = name ? wideFromUtf8(name) : std::wstring();
    std::wstring wideMode = mode ? wideFromUtf8(mode) : std::wstring();
    if (wideName.empty() || wideMode.empty()) return nullptr;
    return _wfopen(wideName.c_str(), wideMode.c_str());
}
