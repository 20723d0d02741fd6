// The platform's library loader: search folders, paths, missing names.
#include "platform/library_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(LibraryLoader, FindsALibraryInTheSearchFoldersInOrder) {
    // The first folder does not exist, so this succeeds only if the search goes on past a folder
    // that fails.
    LoadedLibrary* library = openLibrary(FAKE_LIBRARY_NAME, {"/nonexistent", FAKE_LIBRARY_FOLDER});
    ASSERT_NE(library, nullptr) << libraryLoadError();
    EXPECT_NE(findLibrarySymbol(library, "BASS_Init"), nullptr);
    closeLibrary(library);
}

TEST(LibraryLoader, ReportsWhatCouldNotBeLoadedOrFound) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
    };
    // The last case names a library that does exist, but not in the folder given, so a failed
    // search must not fall back to finding it elsewhere.
    for (const Case& c : {Case{"libnot-a-library.so", {FAKE_LIBRARY_FOLDER}}, Case{"/nonexistent/libbass.so", {}},
                          Case{"", {}}, Case{FAKE_LIBRARY_NAME, {"/nonexistent"}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openLibrary(c.name, c.folders), nullptr);
        EXPECT_STRNE(libraryLoadError(), "");
    }
    // A full path needs no search folders.
    LoadedLibrary* library = openLibrary(FAKE_LIBRARY_PATH, {});
    ASSERT_NE(library, nullptr);
    // The fake does not define this name; the error text must say which one was missing.
    EXPECT_EQ(findLibrarySymbol(library, "BASS_Free"), nullptr);
    EXPECT_NE(std::string(libraryLoadError()).find("BASS_Free"), std::string::npos) << libraryLoadError();
    EXPECT_EQ(findLibrarySymbol(nullptr, "BASS_Init"), nullptr);
    closeLibrary(library);
    // Closing null must do nothing.
    closeLibrary(nullptr);
}

TEST(LibraryLoader, ProgramFolderHoldsTheRunningProgram) {
    std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    std::string program = folder + "/" + PROGRAM_FILE_NAME;
    // The folder's bytes are taken as UTF-8; a path built from a plain string would read them in
    // the platform's narrow encoding.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::u8string(program.begin(), program.end()))) << folder;
}

}  // namespace
