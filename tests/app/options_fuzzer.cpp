// Feeds arbitrary command lines to the option parser, as the browser's page
// hands it a link's query string: the input's bytes split at each NUL into
// arguments (an argument can hold any other byte, as argv can). The parser
// must not fault; a usage error must come with a non-empty message of one
// line holding no control character; settings it accepts must lie within
// the ranges the program relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A bounded count keeps each input quick; real command lines are short.
    std::vector<std::string> args(1, "demo");
    std::string current;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    if (!current.empty() && args.size() < 64) args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);

    const ParsedOptions parsed = parseOptions(int(args.size()), argv.data());
    if (parsed.outcome == OptionsOutcome::UsageError) {
        if (parsed.error.empty()) std::abort();
        for (char c : parsed.error)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        return 0;
    }
    if (!parsed.error.empty()) std::abort();
    if (parsed.outcome != OptionsOutcome::Run) return 0;
    const ShowSettings& s = parsed.settings;
    if (s.window.width < 1 || s.window.height < 1 || s.window.width > 16384 || s.window.height > 16384) std::abort();
    if (!std::isfinite(s.startRow) || s.startRow < 0) std::abort();
    if (s.display < -1 || s.display > 63) std::abort();
    if (s.samples < 0 && s.samples != captureDefaultSamples) std::abort();
    if (s.edit) {
        if (s.editHost.empty() || s.editPort < 1 || s.editPort > 65535) std::abort();
        // What the page decides on, from what the parser let through.
        (void)loopbackHost(s.editHost);
    }
    if (s.exportDir.empty()) std::abort();
    if (!s.record.path.empty()) {
        if (s.record.fps < 0 || s.record.quality < 0 || s.record.supersample < 0) std::abort();
        if (s.record.untilRow >= 0 && !(s.record.untilRow > s.startRow)) std::abort();
    }
    return 0;
}
