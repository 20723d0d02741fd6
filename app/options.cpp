/*
 * Turns the command line into one settings record or a one-line error. parseOptions walks the
 * arguments once, left to right: each is matched against optionTable, and Parser::apply converts
 * its value and stores it in the result. The first error ends the walk. Rules that involve two
 * options wait until the whole line has been read, so options may come in any order. The small
 * parse functions write their output only on success, which lets defaults stand until a valid
 * value replaces them. The name, usage and version texts are built as strings for the caller to
 * print.
 */
#include "app/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/rates.h"

#ifndef DEMO_VERSION
// Has to be a string literal, since versionText joins it to the literals beside it at compile
// time.
#define DEMO_VERSION "unknown"
#endif

namespace {

// Optional takes a value only in the --name=value form, while Required also accepts the next
// argument. An optional value given after a space would be read as a stray argument: "--window
// 800x600" fails on "800x600".
enum class Arg { None, Required, Optional };

// A new option needs an entry here, a row in optionTable, a case in Parser::apply and its lines in
// usageText. The switch in apply has no default, so a compiler that warns about unhandled
// enumerators can point out a forgotten case.
enum class Opt {
    Help,
    Version,
    Window,
    Fullscreen,
    Display,
    NoVsync,
    Mute,
    Start,
    Paused,
    Loop,
    Edit,
    Export,
    Tracks,
    Content,
    Record,
    Size,
    Fps,
    Quality,
    Lossless,
    Force,
    Samples,
    Supersample,
    Until,
};

struct OptionSpec {
    const char* name;
    char shortName;  // 0: none
    Arg arg;
    Opt id;
};

// The order of the rows does not affect matching, but their names do: adding one can make an
// abbreviation ambiguous that used to work. "--sa" finds samples today, and a second name starting
// with "sa" would end that.
constexpr OptionSpec optionTable[] = {
    {"help", 'h', Arg::None, Opt::Help},
    {"version", 0, Arg::None, Opt::Version},
    {"window", 'w', Arg::Optional, Opt::Window},
    {"fullscreen", 'f', Arg::None, Opt::Fullscreen},
    {"display", 0, Arg::Required, Opt::Display},
    {"no-vsync", 0, Arg::None, Opt::NoVsync},
    {"mute", 0, Arg::None, Opt::Mute},
    {"start", 0, Arg::Required, Opt::Start},
    {"paused", 0, Arg::None, Opt::Paused},
    {"loop", 0, Arg::None, Opt::Loop},
    {"edit", 0, Arg::Optional, Opt::Edit},
    {"export", 0, Arg::Required, Opt::Export},
    {"tracks", 0, Arg::Required, Opt::Tracks},
    {"content", 0, Arg::Required, Opt::Content},
    {"record", 0, Arg::Required, Opt::Record},
    {"size", 0, Arg::Required, Opt::Size},
    {"fps", 0, Arg::Required, Opt::Fps},
    {"quality", 0, Arg::Required, Opt::Quality},
    {"lossless", 0, Arg::None, Opt::Lossless},
    {"force", 0, Arg::None, Opt::Force},
    {"samples", 0, Arg::Required, Opt::Samples},
    {"supersample", 0, Arg::Required, Opt::Supersample},
    {"until", 0, Arg::Required, Opt::Until},
};

// Bounds each side in parseSize, and so holds for both --window and --size.
constexpr int maxSide = 16384;

// A whole decimal number in [low, high], nothing else.
bool parseInt(const std::string& text, long low, long high, int* out) {
    // Nine digits are at most 999999999, which fits even a 32-bit long, so strtol cannot overflow.
    // The length limit counts leading zeros too: "007" is 7, but ten zeros are refused.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < low || value > high) return false;
    *out = int(value);
    return true;
}

// A plain non-negative decimal number ("64", "64.6", ".5"): no sign, no
// exponent, no hexadecimal, no infinity.
bool parsePlainNumber(const std::string& text, double* out) {
    if (text.empty() || text.size() > 32) return false;
    // At least one digit is required because a lone "." would otherwise pass the character check.
    // "5." and ".5" both pass.
    bool digit = false;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c == '.' && !point) point = true;
        else return false;
    }
    if (!digit) return false;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    if (errno != 0 || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// Splits at the first x of either case. With "1280x720x3" the height text becomes "720x3", which
// parseInt refuses. Both sides are read into a local, so a good width with a bad height leaves the
// caller's size as it was.
bool parseSize(const std::string& text, WindowSize* size) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    WindowSize parsed;
    if (!parseInt(text.substr(0, x), 1, maxSide, &parsed.width)) return false;
    if (!parseInt(text.substr(x + 1), 1, maxSide, &parsed.height)) return false;
    *size = parsed;
    return true;
}

// HOST, HOST:PORT, [V6]:PORT or [V6].
bool parseEndpoint(const std::string& text, std::string* host, int* port) {
    // Without a port in the text, p stays empty and the caller's port is kept. "[::1]:2000" gives
    // host "::1" and port 2000; "[::1]" gives the same host with the port unchanged.
    std::string h = text;
    std::string p;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        h = text.substr(1, close - 1);
        const std::string rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            p = rest.substr(1);
            if (p.empty()) return false;
        }
    } else {
        const size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            // More than one colon without brackets is a bare IPv6 address.
            if (text.find(':') == colon) {
                h = text.substr(0, colon);
                p = text.substr(colon + 1);
                // A colon with nothing after it is an error, not a request for the default port.
                if (p.empty()) return false;
            }
        }
    }
    // Catches "[]" and ":1338", where the text has the right shape but names no host.
    if (h.empty()) return false;
    for (char c : h)
        if (c <= ' ' || c == '/' || c == '\\') return false;
    int parsedPort = *port;
    if (!p.empty() && !parseInt(p, 1, 65535, &parsedPort)) return false;
    *host = h;
    *port = parsedPort;
    return true;
}

// Text from the command line (or the page's query string) as a message
// shows it: a control character as an escape, so that the message stays one
// line and says what was given.
std::string shownText(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // The unsigned value keeps bytes from 0x80 up out of the control range where char is
        // signed, so UTF-8 text passes through unchanged. It also keeps "%02x" to two digits, so
        // the escape is four characters and its terminator.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            shown += c;
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        }
    }
    return shown;
}

// Collects the outcome while the arguments are read. The given flags record that an option
// appeared, which its value cannot tell: --fps=60 may equal the default and still needs --record.
struct Parser {
    ParsedOptions result;
    bool sizeGiven = false, fpsGiven = false, qualityGiven = false;
    bool losslessGiven = false, forceGiven = false, exportGiven = false;
    bool supersampleGiven = false, untilGiven = false;

    // Returns false so that callers can write "return fail(...)". It replaces whatever outcome was
    // set before, so "--help --bogus" ends as a usage error and not as help.
    bool fail(const std::string& message) {
        result.outcome = OptionsOutcome::UsageError;
        result.error = message;
        return false;
    }

    // Stores one option and returns true when reading may go on, false once fail has set the
    // error. The shown text is the option's name for messages. Repeated options overwrite each
    // other, so the last one wins, except for --help and --version.
    bool apply(const OptionSpec& o, const std::string& shown, bool hasValue, const std::string& value) {
        ShowSettings& s = result.settings;
        WindowSize size;
        auto bad = [&](const std::string& what) {
            return fail("invalid value '" + shownText(value) + "' for " + shown + ": " + what);
        };
        switch (o.id) {
            case Opt::Help:
                // The first of --help and --version wins, and reading continues so that a later
                // mistake is still reported.
                if (result.outcome == OptionsOutcome::Run) result.outcome = OptionsOutcome::Help;
                return true;
            case Opt::Version:
                if (result.outcome == OptionsOutcome::Run) result.outcome = OptionsOutcome::Version;
                return true;
            case Opt::Window:
                s.windowed = true;
                // A bare --window leaves the size alone, so it keeps the default or the size of an
                // earlier --window=WxH. A later --fullscreen clears only the windowed flag.
                if (hasValue && !parseSize(value, &s.window)) return bad("expected WIDTHxHEIGHT, e.g. 1280x720");
                return true;
            case Opt::Fullscreen: s.windowed = false; return true;
            case Opt::Display:
                if (!parseInt(value, 0, 63, &s.display)) return bad("expected a display number from 0");
                return true;
            case Opt::NoVsync: s.vsync = false; return true;
            case Opt::Mute: s.mute = true; return true;
            case Opt::Start:
                if (!parseStartTime(value, &s.startRow))
                    return bad("expected seconds (64.6), minutes:seconds (1:04.6) or row:N");
                s.startGiven = true;
                return true;
            case Opt::Paused: s.paused = true; return true;
            case Opt::Loop: s.loop = true; return true;
            case Opt::Edit:
                s.edit = true;
                // The current port goes in as the fallback: "--edit=studio" changes the host and
                // leaves the port at 1338.
                if (hasValue && !parseEndpoint(value, &s.editHost, &s.editPort))
                    return bad("expected HOST, HOST:PORT or [ADDRESS]:PORT");
                return true;
            case Opt::Export:
                if (value.empty()) return bad("expected a folder");
                s.exportDir = value;
                exportGiven = true;
                return true;
            case Opt::Tracks:
                if (value.empty()) return bad("expected a folder");
                s.tracksDir = value;
                return true;
            case Opt::Content:
                if (value.empty()) return bad("expected a folder");
                s.contentDir = value;
                // The capture is handed only the record part of the settings, so the folder is
                // stored there as well.
                s.record.contentDir = value;
                return true;
            case Opt::Record:
                // An empty path is how the rest of the program recognises a live show, so
                // "--record=" has to be refused here or it would play instead of recording.
                if (value.empty()) return bad("expected a file name");
                s.record.path = value;
                return true;
            case Opt::Size:
                if (!parseSize(value, &size)) return bad("expected WIDTHxHEIGHT, e.g. 1920x1080");
                s.record.width = size.width;
                s.record.height = size.height;
                sizeGiven = true;
                return true;
            case Opt::Fps:
                if (!parseInt(value, 1, recordMaxFps, &s.record.fps))
                    return bad("expected frames per second from 1 to " + std::to_string(recordMaxFps));
                fpsGiven = true;
                return true;
            case Opt::Quality:
                if (!parseInt(value, 0, recordMaxQuality, &s.record.quality))
                    return bad("expected a rate factor from 0 (best) to " + std::to_string(recordMaxQuality));
                qualityGiven = true;
                return true;
            case Opt::Lossless: s.record.lossless = losslessGiven = true; return true;
            case Opt::Force: s.record.force = forceGiven = true; return true;
            case Opt::Samples:
                if (!parseInt(value, 0, recordMaxSamples, &s.samples))
                    return bad("expected samples a pixel from 0 (plain) to " + std::to_string(recordMaxSamples));
                return true;
            case Opt::Supersample:
                if (!parseInt(value, 1, recordMaxSupersample, &s.record.supersample))
                    return bad("expected a factor from 1 to " + std::to_string(recordMaxSupersample));
                supersampleGiven = true;
                return true;
            case Opt::Until:
                if (!parseStartTime(value, &s.record.untilRow))
                    return bad("expected seconds (64.6), minutes:seconds (1:04.6) or row:N");
                untilGiven = true;
                return true;
        }
        // Each enumerator returns inside the switch; this line gives the function a return value
        // on the path after it.
        return true;
    }

    // Options that only mean something together with another.
    bool checkCombinations() {
        // Runs after the last argument and sees only the final state: "-w -f --record=a.mkv"
        // passes because -f has cleared windowed again.
        const ShowSettings& s = result.settings;
        if (s.record.path.empty()) {
            // Names only the first match in this order, so "--fps=30 --size=640x480" complains
            // about --size. --samples and --content are absent because they also apply to a live
            // show.
            const char* needsRecord = sizeGiven          ? "--size"
                                      : fpsGiven         ? "--fps"
                                      : qualityGiven     ? "--quality"
                                      : losslessGiven    ? "--lossless"
                                      : forceGiven       ? "--force"
                                      : supersampleGiven ? "--supersample"
                                      : untilGiven       ? "--until"
                                                         : nullptr;
            if (needsRecord) return fail(std::string(needsRecord) + " goes with --record");
        } else {
            if (s.edit) return fail("--record and --edit cannot go together");
            if (s.windowed) return fail("--record renders offscreen; --window does not go with it");
            if (s.paused || s.loop)
                return fail("--record captures the show once; --paused and --loop do not go with it");
            // startRow is 0 when --start was not given, so --until=0 is refused. Equal times are
            // refused as well, since the stretch between them would be empty.
            if (untilGiven && !(s.record.untilRow > s.startRow)) return fail("--until must come after --start");
            // FFV1 takes any size; H.264's chroma halves both sides.
            if (sizeGiven && !s.record.lossless && (s.record.width % 2 != 0 || s.record.height % 2 != 0))
                return fail("--size: H.264 needs an even width and height (--lossless takes odd ones)");
        }
        if (exportGiven && !s.edit) return fail("--export goes with --edit");
        return true;
    }
};

// Returns the row for a full or abbreviated name, or null with the error text set. An exact match
// returns at once, so a name that is also the beginning of a longer one stays usable. "--s" fits
// start, size, samples and supersample and is ambiguous.
const OptionSpec* findLong(const std::string& name, std::string* error) {
    const OptionSpec* prefixMatch = nullptr;
    int prefixMatches = 0;
    for (const OptionSpec& o : optionTable) {
        if (name == o.name) return &o;
        if (std::strncmp(o.name, name.c_str(), name.size()) == 0) {
            prefixMatch = &o;
            ++prefixMatches;
        }
    }
    // An unambiguous abbreviation counts, as GNU programs allow.
    if (prefixMatches == 1 && !name.empty()) return prefixMatch;
    *error = prefixMatches > 1 ? "option '--" + shownText(name) + "' is ambiguous"
                               : "unrecognized option '--" + shownText(name) + "'";
    return nullptr;
}

// Rows without a short form hold 0, which no argument character can equal, because the arguments
// are C strings and end at their first zero.
const OptionSpec* findShort(char c) {
    for (const OptionSpec& o : optionTable)
        if (o.shortName == c) return &o;
    return nullptr;
}

}  // namespace

// Decides from the spelling alone, with no name lookup. The answer leans towards false: "127.1"
// and "0177.0.0.1" count as other machines, even though some address parsers read them as
// loopback.
bool loopbackHost(const std::string& host) {
    std::string lower;
    for (char c : host) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "localhost" || lower == "::1") return true;
    // Four decimal parts, the first 127: any other spelling of an address
    // (fewer parts, hexadecimal, octal) counts as another machine.
    int parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The last part runs to the end of the text, so a fifth part is caught: for "127.0.0.1.5"
        // it would be "1.5", which parseInt refuses.
        const size_t dot = i < 3 ? host.find('.', at) : host.size();
        if (dot == std::string::npos) return false;
        const std::string part = host.substr(at, dot - at);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        if (!parseInt(part, 0, 255, &parts[i])) return false;
        at = dot + 1;
    }
    return parts[0] == 127;
}

bool parseStartTime(const std::string& text, double* row) {
    // A row is stored as given, without the conversion from seconds, and may have a fraction:
    // "row:12.5" is 12.5.
    if (text.rfind("row:", 0) == 0) {
        double value = 0;
        if (!parsePlainNumber(text.substr(4), &value)) return false;
        *row = value;
        return true;
    }
    const size_t colon = text.find(':');
    double seconds = 0;
    if (colon == std::string::npos) {
        if (!parsePlainNumber(text, &seconds)) return false;
    } else {
        int minutes = 0;
        double part = 0;
        // For "1:04.6" the minutes are 1 and this is "04.6", giving 1 * 60 + 4.6 = 64.6 seconds.
        // "1:4", "1:60" and "1:02:03" are refused, while "90" without a colon is a valid count of
        // seconds.
        const std::string secondsText = text.substr(colon + 1);
        // Seconds of a minute are written with two digits: 1:04.6.
        if (!parseInt(text.substr(0, colon), 0, 9999, &minutes) || secondsText.size() < 2 || secondsText[0] < '0' ||
            secondsText[0] > '9' || secondsText[1] < '0' || secondsText[1] > '9' ||
            (secondsText.size() > 2 && secondsText[2] != '.') || !parsePlainNumber(secondsText, &part) || part >= 60.0)
            return false;
        seconds = minutes * 60.0 + part;
    }
    *row = rowAtSeconds(seconds);
    return true;
}

// Returns at the first error, so the message is about the leftmost mistake. A null entry in argv
// is treated as empty text and refused as an unexpected argument.
ParsedOptions parseOptions(int argc, const char* const* argv) {
    Parser p;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        // The program takes no plain arguments, so a lone "-" and anything after "--" are errors.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            p.fail("unexpected argument '" + shownText(arg) + "'");
            return p.result;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // Only the first '=' separates name and value, so a folder or file name may contain
            // more of them. In "--size=640x480" it is at index 6, and the name is the 4 characters
            // from index 2.
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            std::string error;
            const OptionSpec* o = findLong(name, &error);
            if (o == nullptr) {
                p.fail(error);
                return p.result;
            }
            // Messages use the full name from the table, so a bad "--sa=x" is reported as
            // --samples.
            const std::string shown = std::string("--") + o->name;
            bool hasValue = eq != std::string::npos;
            std::string value = hasValue ? arg.substr(eq + 1) : "";
            if (o->arg == Arg::None && hasValue) {
                p.fail("option '" + shown + "' doesn't allow an argument");
                return p.result;
            }
            if (o->arg == Arg::Required && !hasValue) {
                if (i + 1 >= argc) {
                    p.fail("option '" + shown + "' requires an argument");
                    return p.result;
                }
                // The next argument is taken whatever it looks like: "--record --force" records
                // into a file named "--force". The increment keeps the outer loop from reading it
                // again.
                value = argv[++i] != nullptr ? argv[i] : "";
                hasValue = true;
            }
            if (!p.apply(*o, shown, hasValue, value)) return p.result;
            continue;
        }
        // Short options, possibly bundled: -wf.
        for (size_t k = 1; k < arg.size(); ++k) {
            // Bundled letters apply from left to right, so "-wf" ends up full screen. No value is
            // ever passed on, so a short name suits only options that can do without one; in
            // "-w=800x600" the '=' is reported as an invalid option.
            const OptionSpec* o = findShort(arg[k]);
            if (o == nullptr) {
                p.fail("invalid option -- '" + shownText(std::string(1, arg[k])) + "'");
                return p.result;
            }
            if (!p.apply(*o, std::string("-") + arg[k], false, "")) return p.result;
        }
    }
    // Help and version skip the combination rules, so "--help --fps=30" still shows the help. When
    // a rule fails, checkCombinations has already set the error in the result.
    if (p.result.outcome == OptionsOutcome::Run && p.checkCombinations()) {
        // The capture's settings hold what it shares with the live show.
        CaptureSettings& record = p.result.settings.record;
        // Copied after the loop because --samples and --start may stand before or after --record.
        record.samples = p.result.settings.samples;
        record.startRow = p.result.settings.startRow;
    }
    return p.result;
}

// Both slash kinds count as separators on every platform, so "C:\bin\Demo.EXE" gives "Demo".
std::string programName(const char* argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // The name must be longer than the extension, so a file called just ".exe" keeps its name
    // instead of becoming empty.
    if (name.size() > 4) {
        std::string extension = name.substr(name.size() - 4);
        for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".exe") name.resize(name.size() - 4);
    }
    return name.empty() ? "demo" : name;
}

// The defaults and limits in this text are written by hand, while the parser takes them from
// ShowSettings and the recordMax constants. A change to either has to be repeated here.
std::string usageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]...\n"
           "Plays Hero Of Fools, a real-time show of textured scenes and tracker music.\n"
           "With no option it covers the primary display, plays from the start and ends by itself.\n"
           "\n"
           "Display:\n"
           "  -w, --window[=WxH]     play in a normal, resizable window (default 1280x720)\n"
           "  -f, --fullscreen       cover the display (the default)\n"
           "      --display=N        play on display N (0 is the first; default: the primary)\n"
           "      --no-vsync         start with vertical sync off\n"
           "Sound:\n"
           "      --mute             open no sound device; the show keeps real time\n"
           "Playing:\n"
           "      --start=TIME       begin at TIME: seconds (64.6), minutes:seconds (1:04.6)\n"
           "                         or a row of the timeline (row:2000); past the show's\n"
           "                         end, at its end\n"
           "      --paused           begin paused\n"
           "      --loop             play again from the start at the end\n"
           "Editing the timeline with the GNU Rocket editor:\n"
           "      --edit[=HOST[:PORT]]  follow the editor (default localhost:1338)\n"
           "      --export=DIR       where the editor's save writes track files (default ./tracks)\n"
           "      --tracks=DIR       play from track files in DIR instead of the built-in ones\n"
           "Content:\n"
           "      --content=DIR      take the pictures, font, music and stream from DIR (the\n"
           "                         names exeres/ uses), and again whenever one is saved\n"
           "Capture to a video file (no display or sound device needed):\n"
           "      --record=FILE      render the show into FILE (.mp4 or .mkv; .png or .jpg:\n"
           "                         the one frame at --start)\n"
           "      --size=WxH         picture size (default 1920x1080; even sides for H.264)\n"
           "      --fps=N            frames per second (default 60)\n"
           "      --quality=CRF      H.264 rate factor, 0 best to 51 worst (default 18)\n"
           "      --lossless         FFV1 video and FLAC sound in .mkv\n"
           "      --force            replace FILE if it exists\n"
           "      --supersample=N    draw each frame N times wider and higher (1 to 4) and\n"
           "                         filter it down (default 1)\n"
           "      --start=TIME, --until=TIME  record the stretch between these times\n"
           "                         (default: the whole show)\n"
           "Picture:\n"
           "      --samples=N        samples a pixel, 0 for plain drawing (default 8, or the\n"
           "                         most the graphics offer below that)\n"
           "\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Keys: Escape or the right mouse button quits; V toggles vertical sync.\n"
           "In a window, or with --start, --paused, --loop or --edit, also: Space pauses and\n"
           "resumes; Left and Right seek 5 seconds (with Shift: one beat, 16 rows); F toggles\n"
           "full screen.\n";
}

std::string versionText(const std::string& program) { return program + " (Hero Of Fools) " DEMO_VERSION "\n"; }
