// libbass.so exports the entry points its header declares and nothing else,
// and the ones the show binds resolve by name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "audiolib/bass.h"

namespace {

// Turns each name in the header's list into a string, so this set follows the list without being
// kept by hand.
#define DEMO_NAME(name) #name,
const std::set<std::string> boundEntryPoints = {BASS_BOUND_ENTRY_POINTS(DEMO_NAME)};
#undef DEMO_NAME

// The names the header marks BASS_EXPORT.
std::set<std::string> declaredExports() {
    std::set<std::string> names;
    FILE* header = std::fopen(BASS_HEADER_PATH, "r");
    // An empty set is enough to report a header that cannot be opened: every name looked up in it
    // then fails.
    if (header == nullptr) return names;
    char line[1024];
    // Takes the BASS_ name directly before the first parenthesis, so the marker, the type and the
    // name must stand on one line: "BASS_EXPORT int BASS_Start(void);" gives BASS_Start.
    const std::regex declaration("^BASS_EXPORT [^(]*[ *](BASS_[A-Za-z0-9_]+)\\(");
    while (std::fgets(line, sizeof line, header)) {
        std::cmatch match;
        if (std::regex_search(line, match, declaration)) names.insert(match[1].str());
    }
    std::fclose(header);
    return names;
}

TEST(BassExports, ExactlyTheDeclaredEntryPointsAmongThemTheTwelveBound) {
    const std::set<std::string> declared = declaredExports();
    EXPECT_EQ(boundEntryPoints.size(), 12u);
    for (const std::string& name : boundEntryPoints) EXPECT_EQ(declared.count(name), 1u) << name;
    // Lists the dynamic symbols the library defines and leaves out those it imports.
    std::string command = std::string("nm -D --defined-only ") + BASS_LIBRARY_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char type;
        char name[400];
        // A line holds an address, a type letter and a name. The width of 399 leaves room for the
        // terminator.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) exported.insert(name);
    }
    // popen succeeds once a shell starts, so a missing or failing nm shows only in this status.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(exported, declared);
}

TEST(BassExports, EachResolvesByName) {
    // RTLD_NOW resolves the library's own references at once, so an unresolved function fails here
    // and not at its first call.
    void* library = dlopen(BASS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : boundEntryPoints) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    dlclose(library);
}

}  // namespace
