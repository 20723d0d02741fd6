// The whole program on a virtual X display: it covers the screen, ends on
// Escape, on a right click and on the window manager's close, and without a
// display says so and fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// The status stays at -1 when the command could not be started or did not end by an ordinary exit,
// so it cannot be mistaken for an exit code, which lies in 0 to 255.
struct Outcome {
    int status = -1;
    std::string output;
};

Outcome runCommand(const std::string& command) {
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) outcome.output += buffer;
    // The pipe is read to its end before this call. pclose waits for the command, and a command
    // still blocked on a full pipe would not end.
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code, so the code has to be unpacked. A shell killed
    // by a signal has no code and is reported as -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The scenario's report: the first word of each line, and the rest.
std::map<std::string, std::string> scenario(int width, int height, const char* action) {
    // The three program paths are string literals joined by the preprocessor. The -a option lets
    // xvfb-run pick a free display number, so a running X server does not get in the way.
    const std::string command = "xvfb-run -a -s \"-screen 0 " + std::to_string(width) + "x" + std::to_string(height) +
                                "x24\" sh " SCENARIO_SCRIPT " " DEMO_PROGRAM " " WM_CLOSE_PROGRAM " " + action;
    const Outcome outcome = runCommand(command);
    std::map<std::string, std::string> facts;
    std::istringstream lines(outcome.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "WINDOW 0 0 1280 720 IsViewable" is filed under WINDOW with the rest as its value. A
        // line without a space is filed whole with an empty value, and a repeated first word keeps
        // the last line's value.
        const size_t space = line.find(' ');
        facts[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return facts;
}

struct WholeCase {
    const char* name;
    int width;
    int height;
    const char* action;
};

void PrintTo(const WholeCase& c, std::ostream* out) { *out << c.name; }

class WholeProgram : public ::testing::TestWithParam<WholeCase> {};

TEST_P(WholeProgram, CoversTheScreenAndEndsWithCodeZero) {
    const WholeCase& c = GetParam();
    auto facts = scenario(c.width, c.height, c.action);
    // Presence is tested with count, because operator[] would add an empty entry for a missing
    // word. Without a window the later facts mean nothing, so the test stops here.
    ASSERT_EQ(facts.count("WINDOW"), 1u) << "no window appeared";
    EXPECT_EQ(facts["WINDOW"], "0 0 " + std::to_string(c.width) + " " + std::to_string(c.height) + " IsViewable");
    // What keeps it above panels and docks under a window manager.
    EXPECT_EQ(facts["STATE"], "_NET_WM_STATE_FULLSCREEN");
    // Bars are expected off 16:9 alone: 1280 * 9 = 11520 = 720 * 16 skips the check, while 1024 *
    // 9 = 9216 against 768 * 16 = 12288 makes it.
    if (c.width * 9 != c.height * 16) {
        EXPECT_EQ(facts["BARS"], "0 0") << "letterbox bars are not black";
    }
    EXPECT_EQ(facts.count("STILL_RUNNING"), 0u) << "the program did not end";
    ASSERT_EQ(facts.count("EXIT"), 1u);
    EXPECT_EQ(facts["EXIT"], "0");
}

INSTANTIATE_TEST_SUITE_P(Xvfb, WholeProgram,
                         ::testing::Values(WholeCase{"Escape720p", 1280, 720, "escape"},
                                           WholeCase{"RightClick720p", 1280, 720, "rightclick"},
                                           WholeCase{"WindowManagerClose720p", 1280, 720, "close"},
                                           WholeCase{"Escape1024x768", 1024, 768, "escape"}),
                         [](const ::testing::TestParamInfo<WholeCase>& info) { return info.param.name; });

TEST(WholeProgramWithoutDisplay, SaysWhatFailedAndExitsWithOne) {
    // With the display variables removed, the program has nothing to open even when the tests run
    // on a desktop. popen reads standard output alone, so 2>&1 brings the message in; a hang ends
    // with timeout's own code 124, not 1.
    const Outcome outcome = runCommand("cd \"$(dirname " DEMO_PROGRAM
                                       ")\" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "
                                       "timeout 60 " DEMO_PROGRAM " 2>&1");
    EXPECT_EQ(outcome.status, 1);
    // The whole output is compared, so an extra line fails the test as surely as a missing one.
    EXPECT_EQ(outcome.output, "demo: cannot open the display (no X11, Wayland or KMS display is available)\n");
}

// The loader's context shares textures with the show's.
TEST(WholeProgramLoader, TextureMadeOnTheLoaderThreadIsSeenByTheShow) {
    const Outcome outcome =
        runCommand("xvfb-run -a -s \"-screen 0 640x360x24\" timeout 120 " LOADER_PROBE_PROGRAM " 2>&1");
    // Both checks print the probe's output on failure, since it holds the reason. A probe that
    // exits with 0 but does not report sharing still fails the second one.
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find(" shared\n"), std::string::npos) << outcome.output;
}

}  // namespace
