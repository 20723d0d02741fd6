// Finding the files that belong beside the program, whatever the working
// folder is.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/library_loader.h"

#ifndef DEMO_INSTALL_DATADIR
// Relative to the program's folder: besideProgram puts that folder in front, so an override must
// be relative as well.
#define DEMO_INSTALL_DATADIR "../share/hero-of-fools"
#endif
#ifndef DEMO_INSTALL_LIBDIR
#define DEMO_INSTALL_LIBDIR "../lib/hero-of-fools"
#endif

namespace {

// Empty when the program's folder is unknown, so callers simply have fewer places to search.
std::vector<std::string> besideProgram(const char* installed) {
    const std::string program = programFolder();
    if (program.empty()) return {};
    return {program, program + "/" + installed};
}

}  // namespace

// The working folder comes first and so wins in findProgramFile, ahead of the program's own folder
// and the installed one.
std::vector<std::string> programDataFolders() {
    std::vector<std::string> folders = {"."};
    for (std::string& folder : besideProgram(DEMO_INSTALL_DATADIR)) folders.push_back(std::move(folder));
    return folders;
}

std::vector<std::string> programLibraryFolders() { return besideProgram(DEMO_INSTALL_LIBDIR); }

std::string findProgramFile(const char* name, const std::vector<std::string>& folders) {
    if (name == nullptr || *name == '\0') return {};
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        // Files in the working folder keep their bare name, "a.png" rather than "./a.png".
        const std::string path = folder == "." ? std::string(name) : folder + "/" + name;
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0) return path;
    }
    return {};
}
