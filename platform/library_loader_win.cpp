// The Windows form of the library loader: LoadLibraryExW/GetProcAddress, with
// UTF-8 names in our code and UTF-16 at the system's edge.
#include "platform/library_loader.h"

#include <windows.h>

#include <cstring>

#include "platform/text_win.h"

namespace {

thread_local std::string lastError;

std::string describe(DWORD code, const std::string& what) { return what + ": " + systemErrorText(code); }

bool hasFolder(const char* name) { return std::strchr(name, '/') || std::strchr(name, '\\'); }

LoadedLibrary* tryOpen(const std::string& path) {
    std::wstring wide = wideFromUtf8(path);
    if (wide.empty()) {
        lastError = path + ": not a valid UTF-8 name";
        return nullptr;
    }
    // A path with a folder is taken as it stands, its own folder first for
    // what it depends on; a bare name gets the system's search, which for a
    // program starts beside the program.
    DWORD flags = hasFolder(path.c_str()) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // No message box for a library that is not there.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, flags);
    DWORD code = GetLastError();
    SetErrorMode(oldMode);
    if (!module) {
        lastError = describe(code, path);
        return nullptr;
    }
    return reinterpret_cast<LoadedLibrary*>(module);
}

bool notFound(const std::string& error) {
    return error.find("not found") != std::string::npos || error.find("error 126") != std::string::npos;
}

}  // namespace

LoadedLibrary* openLibrary(const char* name, const std::vector<std::string>& searchFolders) {
    if (!name || !*name) {
        lastError = "no library name given";
        return nullptr;
    }
    if (hasFolder(name)) return tryOpen(name);
    std::string firstError;
    for (const std::string& folder : searchFolders) {
        if (folder.empty()) continue;
        std::string joined = folder;
        if (joined.back() != '/' && joined.back() != '\\') joined += '/';
        if (LoadedLibrary* library = tryOpen(joined + name)) return library;
        if (firstError.empty()) firstError = lastError;
    }
    if (LoadedLibrary* library = tryOpen(name)) return library;
    // As on Linux: the first folder's reason is the useful one unless it too
    // only says the file is not there.
    if (!firstError.empty() && notFound(lastError) && !notFound(firstError)) lastError = firstError;
    return nullptr;
}

void* findLibrarySymbol(LoadedLibrary* library, const char* symbol) {
    if (!library || !symbol) {
        lastError = "no library or no symbol name";
        return nullptr;
    }
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), symbol);
    if (!address) {
        lastError = describe(GetLastError(), symbol);
        return nullptr;
    }
    return reinterpret_cast<void*>(address);
}

void closeLibrary(LoadedLibrary* library) {
    if (!library) return;
    FreeLibrary(reinterpret_cast<HMODULE>(library));
}

const char* libraryLoadError() { return lastError.c_str(); }

std::string programFolder() {
    // The path may be longer than MAX_PATH: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() > 32768) return {};
        path.resize(path.size() * 2);
    }
    size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    path.resize(slash);
    // A drive's root keeps its separator ("C:\"), as "/" does on Linux.
    if (path.size() == 2 && path[1] == L':') path += L'\\';
    return utf8FromWide(path);
}
