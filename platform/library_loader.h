// Run-time loading of shared libraries by name, the stand-in for the
// platform's library loader: dlopen/dlsym in library_loader.cpp,
// LoadLibraryExW/GetProcAddress in library_loader_win.cpp. Names and paths
// are UTF-8; on Windows '\\' separates folders as well as '/'.
//
// Contract: openLibrary tries each folder of the search list in turn, then the
// system's own search by bare name; it returns null when nothing loads and
// leaves the reason in libraryLoadError(). findLibrarySymbol returns null for
// a missing name or a null library. Nothing here throws; loaded libraries stay
// loaded until closeLibrary.
#pragma once

#include <string>
#include <vector>

// An opaque loaded library (the loader's own handle).
struct LoadedLibrary;

// A library name (e.g. "libbass.so") or a path containing '/', which is used
// as it stands and skips the search list.
LoadedLibrary* openLibrary(const char* name, const std::vector<std::string>& searchFolders);
void* findLibrarySymbol(LoadedLibrary* library, const char* symbol);
void closeLibrary(LoadedLibrary* library);
// The browser form has no run-time loading: a library the program would
// load is linked in, and its entry points are registered under the file name
// the program opens (a table ending in a null name, which must outlive the
// program). openLibrary then finds it by that name, wherever it is searched.
struct LinkedSymbol {
    const char* name;
    void* address;
};
void registerLinkedLibrary(const char* name, const LinkedSymbol* symbols);
// Why the last openLibrary or findLibrarySymbol on this thread failed.
const char* libraryLoadError();
// The folder holding the running program (/proc/self/exe, or
// GetModuleFileNameW on Windows), without a trailing separator; empty when it
// cannot be read.
std::string programFolder();

// Where the program's companion files are looked for, in order. Data (the
// audio stream): the working folder, the program's folder, then the data
// folder of an installed program (DEMO_INSTALL_DATADIR, relative to the
// program's folder). Libraries: the program's folder, then the installed
// library folder (DEMO_INSTALL_LIBDIR); the system's search comes after.
std::vector<std::string> programDataFolders();
std::vector<std::string> programLibraryFolders();
// `folder/name` for the first folder that holds a regular file `name` that
// can be read; empty when none does.
std::string findProgramFile(const char* name, const std::vector<std::string>& folders);
