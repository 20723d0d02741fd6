#include "platform/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// The last failure on this thread, kept as text because dlerror() is consumed
// by reading it.
thread_local std::string lastError;

LoadedLibrary* tryOpen(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        lastError = why ? why : (path + ": cannot be loaded");
        return nullptr;
    }
    // The loader's own handle stands for the library; nothing to allocate.
    return static_cast<LoadedLibrary*>(handle);
}

}  // namespace

LoadedLibrary* openLibrary(const char* name, const std::vector<std::string>& searchFolders) {
    if (!name || !*name) {
        lastError = "no library name given";
        return nullptr;
    }
    if (std::strchr(name, '/')) return tryOpen(name);
    std::string firstError;
    for (const std::string& folder : searchFolders) {
        if (folder.empty()) continue;
        if (LoadedLibrary* library = tryOpen(folder + "/" + name)) return library;
        if (firstError.empty()) firstError = lastError;
    }
    if (LoadedLibrary* library = tryOpen(name)) return library;
    // The first folder searched is where the library belongs; its reason is
    // the more useful one when the system search fails too.
    if (!firstError.empty() && lastError.find("cannot open shared object") != std::string::npos &&
        firstError.find("cannot open shared object") == std::string::npos) {
        lastError = firstError;
    }
    return nullptr;
}

void* findLibrarySymbol(LoadedLibrary* library, const char* symbol) {
    if (!library || !symbol) {
        lastError = "no library or no symbol name";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(library, symbol);
    if (!address) {
        const char* why = dlerror();
        lastError = why ? why : std::string(symbol) + ": null symbol";
    }
    return address;
}

void closeLibrary(LoadedLibrary* library) {
    if (!library) return;
    dlclose(library);
}

const char* libraryLoadError() { return lastError.c_str(); }

std::string programFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return {};
    if (slash == path) return "/";
    *slash = '\0';
    return path;
}
