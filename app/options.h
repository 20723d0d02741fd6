// The player's settings and the command line that fills them.
//
// Contract: parseOptions reads GNU-style options (`--name=value`,
// `--name value`, short forms `-h`, `-w`, `-f`, bundled flags) into one
// ShowSettings record, which main hands to the parts that need it; nothing
// here opens, prints or exits. With no option the settings are the plain
// show: full screen on the primary display, from the start, ending by itself.
// A usage error (an unknown option, a bad or missing value, a stray argument,
// options that cannot go together) gives outcome UsageError and a one-line
// message naming what is wrong; --help and --version give their outcomes.
#pragma once

#include <string>

#include "capture/capture.h"

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct ShowSettings {
    // Display.
    bool windowed = false;                // -w: a normal window instead of full screen
    WindowSize window = {1280, 720};      // its size
    int display = -1;                     // --display=N; -1: the primary one
    bool vsync = true;                    // --no-vsync clears it (V still toggles)
    int samples = captureDefaultSamples;  // --samples=N: multisampling, 0 plain; the show's 8 by default
    // Sound.
    bool mute = false;  // --mute: no sound device, the silent clock
    // Playing.
    bool startGiven = false;  // --start=TIME
    double startRow = 0.0;    // where play begins, in rows
    bool paused = false;      // --paused
    bool loop = false;        // --loop
    // Editing with the sync editor.
    bool edit = false;  // --edit[=HOST[:PORT]]
    std::string editHost = "localhost";
    int editPort = 1338;
    std::string exportDir = "tracks";  // --export=DIR: where the editor's save writes
    std::string tracksDir;             // --tracks=DIR: play from track files there
    std::string contentDir;            // --content=DIR: pictures, font, music and stream from there, live
    // Capture to a video file: --record=FILE, --size=WxH, --fps=N,
    // --quality=CRF, --lossless, --force, --supersample=N, --until=TIME (and
    // --start and --samples, copied in); no file: play live.
    CaptureSettings record;

    // Whether the player's keys (Space, arrows, F) act: in a window, or when
    // the way of playing was chosen. The plain full-screen show keeps only
    // its own keys, so a stray key on a party screen cannot pause it.
    bool playerKeys() const { return windowed || startGiven || paused || loop || edit; }
};

enum class OptionsOutcome { Run, Help, Version, UsageError };

struct ParsedOptions {
    OptionsOutcome outcome = OptionsOutcome::Run;
    ShowSettings settings;
    std::string error;  // UsageError: what is wrong, one line, no trailing newline
};

ParsedOptions parseOptions(int argc, const char* const* argv);

// The name the program was started under (argv[0] without its folder, and
// without ".exe"), which its usage, version and hint lines give: the build's
// `demo` and the installed `hero-of-fools` each tell their own name. "demo"
// when argv[0] gives none.
std::string programName(const char* argv0);

// The --help text (ends with a newline) and the --version line.
std::string usageText(const std::string& program);
std::string versionText(const std::string& program);

// Whether an editor's host is this machine itself: "localhost", "::1" or an
// IPv4 address in 127.0.0.0/8 written as four decimal parts. Any other name
// or spelling is another machine (the browser's page asks before linking).
bool loopbackHost(const std::string& host);

// A time as --start takes it: seconds ("64.6"), minutes and seconds
// ("1:04.6"), or a row ("row:2000"); false when it is none of these or
// negative.
bool parseStartTime(const std::string& text, double* row);
