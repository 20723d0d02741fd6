// The command line: one table of arguments and what they give.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/options.h"
#include "audio/rates.h"

namespace {

// One row of the table. The arguments leave out the program name, which parse adds. A null check
// means the outcome alone is tested, as in the help and version rows.
struct OptionCase {
    std::vector<const char*> args;
    OptionsOutcome outcome;
    // Checks the settings (Run) or the error text (UsageError).
    std::function<void(const ParsedOptions&)> check;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of OptionCase. A
// failing row then shows its command line instead of raw bytes.
void PrintTo(const OptionCase& c, std::ostream* out) {
    for (const char* a : c.args) *out << a << ' ';
}

// Puts a program name in front, as in a real argv, so that the first argument of a row is not
// taken for it. The count passed on includes that name.
ParsedOptions parse(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"demo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseOptions(int(argv.size()), argv.data());
}

// Builds a check that wants text somewhere in the error. The text is captured by value because the
// check is stored in the table and runs long after this call has returned.
auto errorMentions(const std::string& text) {
    return [text](const ParsedOptions& p) { EXPECT_NE(p.error.find(text), std::string::npos) << p.error; };
}

// Rows are independent, each parsed from fresh settings, and the order of arguments within a row
// matters: "-wf" ends up full screen because the later flag wins. Long names may be shortened
// while they stay unique, so "--hel" is help, but "--f" fits --fullscreen, --fps and --force and
// is refused as ambiguous.
const OptionCase optionCases[] = {
    // The plain show.
    {{},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         const ShowSettings& s = p.settings;
         EXPECT_FALSE(s.windowed);
         // -1 stands for no display chosen. It can only come from leaving the option out, since
         // "--display=-1" is refused further down.
         EXPECT_EQ(s.display, -1);
         EXPECT_TRUE(s.vsync);
         EXPECT_FALSE(s.mute || s.startGiven || s.paused || s.loop || s.edit);
         EXPECT_TRUE(s.record.path.empty());
         // False for the plain show. Rows below turn it true with a window, a start position, or
         // pause and loop, while display, vsync and mute settings leave it false.
         EXPECT_FALSE(s.playerKeys());
     }},
    {{"-h"}, OptionsOutcome::Help, nullptr},
    {{"--help"}, OptionsOutcome::Help, nullptr},
    {{"--version"}, OptionsOutcome::Version, nullptr},
    {{"--hel"}, OptionsOutcome::Help, nullptr},
    // Windows.
    {{"-w"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         EXPECT_TRUE(p.settings.windowed);
         // The size used when the option names none.
         EXPECT_EQ(p.settings.window.width, 1280);
         EXPECT_EQ(p.settings.window.height, 720);
         EXPECT_TRUE(p.settings.playerKeys());
     }},
    {{"--window=800x600"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         // The size must be joined to --window by an equals sign. In the next row "-f" is
         // therefore read as an option of its own, and it cancels the window.
         EXPECT_EQ(p.settings.window.width, 800);
         EXPECT_EQ(p.settings.window.height, 600);
     }},
    {{"--window", "-f"}, OptionsOutcome::Run, [](const ParsedOptions& p) { EXPECT_FALSE(p.settings.windowed); }},
    {{"-wf"}, OptionsOutcome::Run, [](const ParsedOptions& p) { EXPECT_FALSE(p.settings.windowed); }},
    {{"--window=800"}, OptionsOutcome::UsageError, errorMentions("WIDTHxHEIGHT")},
    {{"--window=0x600"}, OptionsOutcome::UsageError, errorMentions("'0x600'")},
    {{"--window=99999x10"}, OptionsOutcome::UsageError, errorMentions("--window")},
    {{"--display=1", "--no-vsync", "--mute"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         EXPECT_EQ(p.settings.display, 1);
         EXPECT_FALSE(p.settings.vsync);
         EXPECT_TRUE(p.settings.mute);
         // These three options change how the show is presented but not how it is played, so they
         // do not switch the player keys on.
         EXPECT_FALSE(p.settings.playerKeys());
     }},
    {{"--display", "2"}, OptionsOutcome::Run, [](const ParsedOptions& p) { EXPECT_EQ(p.settings.display, 2); }},
    {{"--display=-1"}, OptionsOutcome::UsageError, errorMentions("--display")},
    {{"--display"}, OptionsOutcome::UsageError, errorMentions("requires an argument")},
    // Where and how play begins.
    {{"--start=64.6"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         EXPECT_TRUE(p.settings.startGiven);
         // Times are given in seconds and stored in rows. The next row writes the same moment as
         // 1:04.6, which is 60 + 4.6 = 64.6 seconds, while "row:2000" skips the scaling and gives
         // row 2000 itself. The refused spellings after them fix the grammar: no sign, no
         // exponent, no "nan", seconds below 60 after a colon, and two digits for them, so "1:5"
         // fails where "1:04.6" passes.
         EXPECT_DOUBLE_EQ(p.settings.startRow, 64.6 * rowsPerSecond);
         EXPECT_TRUE(p.settings.playerKeys());
     }},
    {{"--start", "1:04.6"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) { EXPECT_DOUBLE_EQ(p.settings.startRow, 64.6 * rowsPerSecond); }},
    {{"--start=row:2000"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) { EXPECT_DOUBLE_EQ(p.settings.startRow, 2000.0); }},
    {{"--start=-3"}, OptionsOutcome::UsageError, errorMentions("--start")},
    {{"--start=1:75"}, OptionsOutcome::UsageError, errorMentions("'1:75'")},
    {{"--start=1:5"}, OptionsOutcome::UsageError, errorMentions("--start")},
    {{"--start=nan"}, OptionsOutcome::UsageError, errorMentions("--start")},
    {{"--start=1e3"}, OptionsOutcome::UsageError, errorMentions("--start")},
    {{"--start=row:"}, OptionsOutcome::UsageError, errorMentions("--start")},
    {{"--paused", "--loop"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         EXPECT_TRUE(p.settings.paused);
         EXPECT_TRUE(p.settings.loop);
         EXPECT_TRUE(p.settings.playerKeys());
     }},
    // The editor link.
    {{"--edit"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         EXPECT_TRUE(p.settings.edit);
         // Host and port used when --edit stands alone.
         EXPECT_EQ(p.settings.editHost, "localhost");
         EXPECT_EQ(p.settings.editPort, 1338);
     }},
    {{"--edit=127.0.0.1:4000", "--export=out"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         // The part after the colon is the port, which must be present and above 0, as the two
         // "host:" rows below show. --export is accepted here only because --edit is there too.
         EXPECT_EQ(p.settings.editHost, "127.0.0.1");
         EXPECT_EQ(p.settings.editPort, 4000);
         EXPECT_EQ(p.settings.exportDir, "out");
     }},
    {{"--edit=[::1]:5000"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         // The brackets keep the colons of an IPv6 address apart from the one before the port, and
         // they are dropped from the stored host.
         EXPECT_EQ(p.settings.editHost, "::1");
         EXPECT_EQ(p.settings.editPort, 5000);
     }},
    {{"--edit=host:0"}, OptionsOutcome::UsageError, errorMentions("--edit")},
    {{"--edit=host:"}, OptionsOutcome::UsageError, errorMentions("--edit")},
    {{"--export=out"}, OptionsOutcome::UsageError, errorMentions("--export goes with --edit")},
    {{"--tracks", "dir"}, OptionsOutcome::Run, [](const ParsedOptions& p) { EXPECT_EQ(p.settings.tracksDir, "dir"); }},
    // A content folder, with the editor and with the capture.
    {{"--content=pictures", "--edit"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         // Without a capture the folder lands in the show's own settings; with --record, in the
         // next row, it is read from the capture settings instead.
         EXPECT_EQ(p.settings.contentDir, "pictures");
         EXPECT_TRUE(p.settings.edit);
     }},
    {{"--record=a.mp4", "--content", "c"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) { EXPECT_EQ(p.settings.record.contentDir, "c"); }},
    {{"--content="}, OptionsOutcome::UsageError, errorMentions("--content")},
    // Capture.
    {{"--record=show.mp4", "--size=1280x720", "--fps=30", "--quality=23", "--force"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         const ShowSettings& s = p.settings;
         EXPECT_EQ(s.record.path, "show.mp4");
         EXPECT_EQ(s.record.width, 1280);
         EXPECT_EQ(s.record.height, 720);
         EXPECT_EQ(s.record.fps, 30);
         EXPECT_EQ(s.record.quality, 23);
         EXPECT_TRUE(s.record.force);
         // Lossless has to be asked for, and it changes which sizes are allowed: 1279x720 is
         // refused in an ordinary capture, while 1281x721 passes with --lossless. That passing row
         // also puts --size before --record, so whether the two go together can be judged only
         // after the whole line has been read.
         EXPECT_FALSE(s.record.lossless);
     }},
    {{"--record", "a.mkv", "--lossless"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) { EXPECT_TRUE(p.settings.record.lossless); }},
    {{"--record=a.mp4", "--size=1279x720"}, OptionsOutcome::UsageError, errorMentions("even")},
    {{"--size=1281x721", "--record=a.mkv", "--lossless"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) { EXPECT_EQ(p.settings.record.width, 1281); }},
    {{"--record=a.mp4", "--fps=0"}, OptionsOutcome::UsageError, errorMentions("--fps")},
    {{"--record=a.mp4", "--quality=52"}, OptionsOutcome::UsageError, errorMentions("--quality")},
    {{"--size=640x360"}, OptionsOutcome::UsageError, errorMentions("--size goes with --record")},
    {{"--record=a.mp4", "--edit"}, OptionsOutcome::UsageError, errorMentions("cannot go together")},
    {{"--record=a.mp4", "--paused"}, OptionsOutcome::UsageError, errorMentions("--record")},
    // A stretch, and the picture's samples for the capture and the live show.
    {{"--record=a.mp4", "--start=3", "--until=1:00.5", "--samples=2", "--supersample=3"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         const CaptureSettings& r = p.settings.record;
         // The start position reaches the capture settings as well, in rows like the end: 1:00.5
         // is 60.5 seconds. The end must lie strictly after the start, so the rows with --start=20
         // refuse both 10 and 20 for --until.
         EXPECT_DOUBLE_EQ(r.startRow, 3 * rowsPerSecond);
         EXPECT_DOUBLE_EQ(r.untilRow, 60.5 * rowsPerSecond);
         EXPECT_EQ(r.samples, 2);
         EXPECT_EQ(r.supersample, 3);
     }},
    {{"--record=a.mp4"},
     OptionsOutcome::Run,
     [](const ParsedOptions& p) {
         // The default is a marker of its own rather than 0, because "--samples=0" is a valid
         // choice and must be told apart from no choice.
         EXPECT_EQ(p.settings.record.samples, captureDefaultSamples);
         EXPECT_EQ(p.settings.record.supersample, 1);
         // Any negative row means that no end was given, since row 0 is a real position.
         EXPECT_LT(p.settings.record.untilRow, 0.0);
     }},
    {{"--samples=0"}, OptionsOutcome::Run, [](const ParsedOptions& p) { EXPECT_EQ(p.settings.samples, 0); }},
    {{"--samples=4", "-w"}, OptionsOutcome::Run, [](const ParsedOptions& p) { EXPECT_EQ(p.settings.samples, 4); }},
    {{"--samples=-1"}, OptionsOutcome::UsageError, errorMentions("--samples")},
    {{"--samples=four"}, OptionsOutcome::UsageError, errorMentions("--samples")},
    {{"--samples=17"}, OptionsOutcome::UsageError, errorMentions("--samples")},
    {{"--record=a.mp4", "--supersample=5"}, OptionsOutcome::UsageError, errorMentions("--supersample")},
    {{"--record=a.mp4", "--supersample=0"}, OptionsOutcome::UsageError, errorMentions("--supersample")},
    {{"--supersample=2"}, OptionsOutcome::UsageError, errorMentions("--supersample goes with --record")},
    {{"--until=10"}, OptionsOutcome::UsageError, errorMentions("--until goes with --record")},
    {{"--record=a.mp4", "--until=x"}, OptionsOutcome::UsageError, errorMentions("--until")},
    {{"--record=a.mp4", "--start=20", "--until=10"}, OptionsOutcome::UsageError, errorMentions("after --start")},
    {{"--record=a.mp4", "--start=20", "--until=20"}, OptionsOutcome::UsageError, errorMentions("after --start")},
    {{"--record="}, OptionsOutcome::UsageError, errorMentions("file name")},
    // What is not an option of ours.
    {{"--frobnicate"}, OptionsOutcome::UsageError, errorMentions("unrecognized option '--frobnicate'")},
    {{"-x"}, OptionsOutcome::UsageError, errorMentions("invalid option -- 'x'")},
    {{"--mute=yes"}, OptionsOutcome::UsageError, errorMentions("doesn't allow an argument")},
    {{"--f"}, OptionsOutcome::UsageError, errorMentions("ambiguous")},
    {{"show.mp4"}, OptionsOutcome::UsageError, errorMentions("unexpected argument 'show.mp4'")},
    {{"--", "--help"}, OptionsOutcome::UsageError, errorMentions("unexpected argument '--help'")},
    {{"--help", "--frobnicate"}, OptionsOutcome::UsageError, errorMentions("--frobnicate")},
    // Control characters given (a link's %0A, an escape sequence) are shown
    // escaped: the message stays one line.
    {{"--start=1\n2"}, OptionsOutcome::UsageError, errorMentions("'1\\n2'")},
    {{"--\x1b[2Jx"}, OptionsOutcome::UsageError, errorMentions("'--\\x1b[2Jx'")},
    {{"-\t"}, OptionsOutcome::UsageError, errorMentions("-- '\\t'")},
    {{"a\rb"}, OptionsOutcome::UsageError, errorMentions("'a\\x0db'")},
};

// Holds nothing; it only ties the table's row type to the parameterized test below.
class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, GiveTheirOutcome) {
    const OptionCase& c = GetParam();
    const ParsedOptions parsed = parse(c.args);
    // Stops the row here on a mismatch, because the check reads either settings or error text and
    // would mislead on the wrong kind of result. The parser's message is printed to show why a
    // line was refused.
    ASSERT_EQ(parsed.outcome, c.outcome) << parsed.error;
    if (c.outcome == OptionsOutcome::UsageError) {
        // Applies to every usage error in the table, so the rows with control characters need only
        // look for the escaped text.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line";
        EXPECT_FALSE(parsed.error.empty());
    }
    // An empty std::function tests false, which skips rows that give no check.
    if (c.check) c.check(parsed);
}

// Makes one test per row, named by its index. Inserting a row renumbers the tests after it, which
// matters to anyone filtering by name.
INSTANTIATE_TEST_SUITE_P(Table, Options, ::testing::ValuesIn(optionCases));

// The list is kept by hand: an option added to the parser is covered here only once its name is
// added too.
TEST(OptionsHelp, NamesEveryOption) {
    const std::string help = usageText("demo");
    for (const char* name :
         {"--window", "--fullscreen", "--display",     "--no-vsync", "--mute", "--start",  "--paused",  "--loop",
          "--edit",   "--export",     "--tracks",      "--content",  "--record",   "--size", "--fps",    "--quality", "--lossless",
          "--force",  "--samples",    "--supersample", "--until",    "--help", "--version"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

// The usage, version and hint lines name the program as it was started.
TEST(OptionsHelp, NameTheProgramAsStarted) {
    // Folders are cut at either kind of slash, and a closing ".exe" goes in any letter case.
    // ".exe" alone is kept, since nothing would remain without it. A path ending in a slash, an
    // empty string and null leave no name, so "demo" steps in.
    const struct {
        const char* argv0;
        const char* name;
    } cases[] = {
        {"/usr/games/hero-of-fools", "hero-of-fools"},
        {"./demo", "demo"},
        {"demo", "demo"},
        {"C:\\Shows\\demo.exe", "demo"},
        {"DEMO.EXE", "DEMO"},
        {".exe", ".exe"},
        {"/usr/games/", "demo"},
        {"", "demo"},
        {nullptr, "demo"},
    };
    for (const auto& c : cases) EXPECT_EQ(programName(c.argv0), c.name) << (c.argv0 ? c.argv0 : "(null)");
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(usageText("hero-of-fools").rfind("Usage: hero-of-fools [OPTION]...\n", 0), 0u);
    EXPECT_EQ(versionText("hero-of-fools").rfind("hero-of-fools (Hero Of Fools) ", 0), 0u);
}

// The hosts a link may name without the viewer's say: this machine alone,
// in the spellings the option gives; every other spelling asks first.
TEST(OptionsEditHost, LoopbackOnlyInPlainSpellings) {
    // All of 127.x.x.x counts, with 126 and 128 pinning the edges, but only as four plain decimal
    // numbers of 0 to 255. Shortened, hexadecimal, zero-padded and single-number forms are refused
    // even though some resolvers read them as this machine: 2130706433 is 127 * 2^24 + 1, or
    // 127.0.0.1. Names that merely contain "localhost" are refused as well.
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"localhost", true},        {"LocalHost", true},       {"127.0.0.1", true},
        {"127.255.3.9", true},      {"::1", true},             {"editor.example", false},
        {"10.0.0.7", false},        {"128.0.0.1", false},      {"126.0.0.1", false},
        {"127.0.0.1.example", false}, {"localhost.example", false}, {"evil-localhost", false},
        {"127.0.0", false},         {"127.1", false},          {"0x7f.0.0.1", false},
        {"127.0.0.256", false},     {"127.00.0.1", false},     {"127.0.0.1.", false},
        {"127..0.1", false},        {"2130706433", false},     {"::ffff:127.0.0.1", false},
        {"0:0:0:0:0:0:0:1", false}, {"", false},               {"[::1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(loopbackHost(c.host), c.loopback) << c.host;
}

}  // namespace
