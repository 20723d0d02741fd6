// The folder watch on Windows: a change notification on the folder, asked
// without waiting.
#include "platform/watch.h"

#include <windows.h>

#include "platform/text_win.h"

struct FolderWatch {
    HANDLE notification = INVALID_HANDLE_VALUE;
};

FolderWatch* openFolderWatch(const char* folder) {
    if (folder == nullptr) return nullptr;
    // Names (a file created or renamed over another), sizes and write
    // times: every way a program saves a file.
    const HANDLE notification = FindFirstChangeNotificationW(
        wideFromUtf8(folder).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (notification == INVALID_HANDLE_VALUE) return nullptr;
    return new FolderWatch{notification};
}

bool folderWatchFired(FolderWatch* watch) {
    if (watch == nullptr) return false;
    const DWORD state = WaitForSingleObject(watch->notification, 0);
    if (state == WAIT_TIMEOUT) return false;
    // Signalled (or failed, which counts as a change): armed again for the next.
    FindNextChangeNotification(watch->notification);
    return true;
}

void closeFolderWatch(FolderWatch* watch) {
    if (watch == nullptr) return;
    FindCloseChangeNotification(watch->notification);
    delete watch;
}

FileStamp fileStamp(const char* path) {
    FileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path == nullptr || !GetFileAttributesExW(wideFromUtf8(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return stamp;
    stamp.present = true;
    stamp.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.modified =
        int64_t((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    // A file renamed over the old one keeps its own creation time.
    stamp.identity = (uint64_t(data.ftCreationTime.dwHighDateTime) << 32) | data.ftCreationTime.dwLowDateTime;
    return stamp;
}

bool isFolder(const char* path) {
    if (path == nullptr) return false;
    const DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
