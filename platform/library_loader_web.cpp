// The browser form of the loader: nothing can be loaded at run time (a build
// without dynamic linking aborts in dlopen), so the libraries the program
// would load are linked in and registered by name.
#include <cstring>
#include <string>
#include <vector>

#include "platform/library_loader.h"

struct LoadedLibrary {
    std::string name;
    const LinkedSymbol* symbols;
};

namespace {

std::vector<LoadedLibrary*>& linkedLibraries() {
    static std::vector<LoadedLibrary*> libraries;
    return libraries;
}

std::string lastError;

}  // namespace

void registerLinkedLibrary(const char* name, const LinkedSymbol* symbols) {
    linkedLibraries().push_back(new LoadedLibrary{name, symbols});
}

LoadedLibrary* openLibrary(const char* name, const std::vector<std::string>& /*searchFolders*/) {
    if (!name || !*name) {
        lastError = "no library name given";
        return nullptr;
    }
    // A path names the library by its last part, as a search would find it.
    const char* slash = std::strrchr(name, '/');
    const char* leaf = slash ? slash + 1 : name;
    for (LoadedLibrary* library : linkedLibraries())
        if (library->name == leaf) return library;
    lastError = std::string(name) + ": not linked into this build";
    return nullptr;
}

void* findLibrarySymbol(LoadedLibrary* library, const char* symbol) {
    if (!library || !symbol) {
        lastError = "no library or no symbol name";
        return nullptr;
    }
    for (const LinkedSymbol* entry = library->symbols; entry->name; ++entry)
        if (std::strcmp(entry->name, symbol) == 0) return entry->address;
    lastError = library->name + ": undefined symbol: " + symbol;
    return nullptr;
}

void closeLibrary(LoadedLibrary* /*library*/) {}

const char* libraryLoadError() { return lastError.c_str(); }

// The program sits at the root of the browser's in-memory file system, with
// the files preloaded beside it.
std::string programFolder() { return "/"; }
