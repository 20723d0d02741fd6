// libbass.so exports the show's twelve entry points and the capture's pull,
// nothing else, and they can be bound by name as the show binds them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

const std::set<std::string> entryPoints = {
    "BASS_Init",           "BASS_StreamCreateFile",     "BASS_Start",
    "BASS_ChannelPlay",    "BASS_ChannelSetAttribute",  "BASS_ChannelGetPosition",
    "BASS_ChannelBytes2Seconds", "BASS_ChannelPause",   "BASS_ChannelSeconds2Bytes",
    "BASS_ChannelSetPosition",   "BASS_ChannelIsActive", "BASS_MusicLoad",
    "BASS_MixPull"};

TEST(BassExports, ExactlyTheEntryPoints) {
    std::string command = std::string("nm -D --defined-only ") + BASS_LIBRARY_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        char type;
        char name[400];
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) exported.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(exported, entryPoints);
}

TEST(BassExports, EachResolvesByName) {
    void* library = dlopen(BASS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : entryPoints) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    dlclose(library);
}

}  // namespace
