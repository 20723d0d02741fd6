// Running the generator again writes exactly the files kept in exeres/.
#include "tests/tools/pictures/image_readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(Regenerate, WritesByteIdenticalFiles) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/pictures-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const std::string command = std::string(MAKE_PICTURES) + " " + folder.string();
    // Waits for the generator to end, so the files are complete before they are compared.
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0);
    std::vector<std::string> names = {"font.ttf"};
    for (int id = 1; id <= 40; ++id) {
        char name[32];
        // These ids must match the GIF rows of the catalogue in pictures_test.cpp.
        const bool gif = id == 5 || id == 6 || id == 7 || id == 8 || id == 19;
        std::snprintf(name, sizeof name, "image%02d.%s", id, gif ? "gif" : "png");
        names.push_back(name);
    }
    for (const std::string& name : names) {
        const std::vector<uint8_t> kept = readFileBytes(std::string(PICTURES_DIR) + "/" + name);
        const std::vector<uint8_t> fresh = readFileBytes((folder / name).string());
        // Needed because two unreadable files would both read as empty and compare equal.
        EXPECT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(kept == fresh) << name << " differs from the kept file";
    }
    fs::remove_all(folder);
}

}  // namespace
