// Links on Windows: a junction is a mount-point reparse point set on an empty
// folder; a file's symbolic link is asked for without elevation (Windows 10
// in developer mode), as an administrator otherwise.
#include "tests/support/file_links.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

bool reparsePoint(const std::filesystem::path& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    // The mount-point buffer: tag, sizes, then the NT name and the printed
    // name, each ending in a null.
    const std::wstring nt = L"\\??\\" + std::filesystem::absolute(target).make_preferred().wstring();
    const std::wstring printed = std::filesystem::absolute(target).make_preferred().wstring();
    const size_t ntBytes = nt.size() * sizeof(wchar_t);
    const size_t printedBytes = printed.size() * sizeof(wchar_t);
    const size_t pathBytes = ntBytes + printedBytes + 2 * sizeof(wchar_t);
    std::vector<unsigned char> buffer(8 + 8 + pathBytes);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD dataLength = WORD(8 + pathBytes);
    const WORD fields[4] = {0, WORD(ntBytes), WORD(ntBytes + sizeof(wchar_t)), WORD(printedBytes)};
    std::memcpy(buffer.data(), &tag, 4);
    std::memcpy(buffer.data() + 4, &dataLength, 2);
    std::memcpy(buffer.data() + 8, fields, sizeof fields);
    std::memcpy(buffer.data() + 16, nt.c_str(), ntBytes + sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + fields[2], printed.c_str(), printedBytes + sizeof(wchar_t));
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made =
        folder != INVALID_HANDLE_VALUE && DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                                          DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    if (!made) RemoveDirectoryW(link.c_str());
    return made && reparsePoint(link);
}

bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link) {
    const DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), unprivileged) &&
        !CreateSymbolicLinkW(link.c_str(), target.c_str(), 0))
        return false;
    // Some systems report success and make nothing.
    return reparsePoint(link);
}

bool isLink(const std::filesystem::path& name) { return reparsePoint(name); }
