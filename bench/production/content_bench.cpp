// Prints what a content folder's saves cost the running show, offscreen at
// 1920x1080 (EGL surfaceless, Mesa), the music on our audio library's null
// sink in real time, the folder watched for real:
//   - a picture's save (renamed over the old file, as programs save) to the
//     end of the first frame that shows it (drawn and finished), for the
//     largest picture (the backdrop) and a caption;
//   - the longest frame from the save until two frames after it went in,
//     against the frame before the save;
//   - the music's save: how far the row moved in the frame that took it,
//     beyond what the time of that frame explains;
//   - plain frames beside them: the most one outlasts the one before, and
//     the row's stray, the floor the figures above stand on (a loaded
//     machine raises it).
// Goals: at most 0.3 s from save to frame; no frame over 1.5 times the one
// before; the row moved by less than one.
//
// Usage: content_bench [saves]   (default 6 of each picture, 4 of the music)
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/audio.h"
#include "platform/timing.h"
#include "production/content.h"
#include "production/player.h"
#include "production/production.h"
#include "tests/production/show_harness.h"

namespace fs = std::filesystem;

namespace {

std::vector<char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void save(const fs::path& path, const std::vector<char>& bytes) {
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    fs::rename(part, path);
}

struct FrameMark {
    double seconds;  // drawn and finished
    double rowBefore;
    double rowAfter;
    double start;
    double end;
};

FrameMark frame(Show& show) {
    ShowClock& clock = show.production.clock;
    FrameMark mark{};
    mark.start = monotonicSeconds();
    mark.rowBefore = clock.row(clock.user);
    drawFrame(show);
    glFinish();
    mark.end = monotonicSeconds();
    mark.rowAfter = clock.row(clock.user);
    mark.seconds = mark.end - mark.start;
    return mark;
}

struct SaveResult {
    double latency = 0;  // save to the end of the frame that showed it
    double worstRatio = 0;
    double rowMoved = 0;  // in the frame that took it, beyond the frame's time
};

// Saves `bytes` as `path` while frames go on; waits (bounded) until it was
// taken and two frames more.
SaveResult measureSave(Show& show, const fs::path& path, const std::vector<char>& bytes) {
    SaveResult result;
    const FrameMark before = frame(show);
    const int taken = contentTiming(show.production).taken;
    const double saved = monotonicSeconds();
    save(path, bytes);
    int after = -1;
    for (int i = 0; i < 2000 && after < 2; ++i) {
        const FrameMark mark = frame(show);
        result.worstRatio = std::max(result.worstRatio, mark.seconds / before.seconds);
        if (after < 0 && contentTiming(show.production).taken > taken) {
            after = 0;
            result.latency = mark.end - saved;
            const double expected = (mark.end - mark.start) * rowsPerSecond;
            result.rowMoved = std::abs(mark.rowAfter - mark.rowBefore - expected);
        } else if (after >= 0) {
            ++after;
        }
    }
    if (after < 0) result.latency = -1;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int saves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const fs::path folder = fs::temp_directory_path() / ("content_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(CONTENT_FOLDER))
        if (entry.path().filename() != "timeline.rocket") fs::copy_file(entry.path(), folder / entry.path().filename());
    const std::string folderText = folder.string();

    std::string why;
    if (!openShow(1920, 1080, &why)) {
        std::fprintf(stderr, "content_bench: no offscreen GL: %s\n", why.c_str());
        return 1;
    }
    Show& show = harnessShow();
    show.audio.settings.libraryPath = CONTENT_BENCH_AUDIO_LIBRARY;
    show.production.clock = ShowClock{};
    show.production.setup.soundOutput = SoundOutput::NullSink;
    show.production.setup.contentFolder = folderText.c_str();
    show.production.setup.atEnd = ShowEnd::Loop;
    registerExeresTable(exeresTable);
    if (chdir(CONTENT_FOLDER) != 0) return 1;
    startUp(show);
    ShowClock& clock = show.production.clock;
    // The closing, with the backdrop and a caption (image38) in view.
    clock.seek(clock.user, 2700.0);
    for (int i = 0; i < 20; ++i) frame(show);

    std::printf("content_bench: 1920x1080 offscreen, %d saves of each picture\n", saves);
    std::printf("%-28s %12s %12s %14s\n", "save", "to frame", "worst frame", "row moved");
    struct Case {
        const char* label;
        const char* name;
        const char* other;  // saved in turns with the file's own bytes
    } cases[] = {
        {"backdrop image03.png", "image03.png", "image01.png"},
        {"caption image38.png", "image38.png", "image37.png"},
    };
    bool goalsMet = true;
    for (const Case& c : cases) {
        const std::vector<char> own = readBytes(folder / c.name);
        const std::vector<char> other = readBytes(folder / c.other);
        double worstLatency = 0, sumLatency = 0, worstRatio = 0;
        for (int i = 0; i < saves; ++i) {
            if (clock.row(clock.user) > 3000.0) clock.seek(clock.user, 2700.0);
            const SaveResult r = measureSave(show, folder / c.name, i % 2 == 0 ? other : own);
            worstLatency = r.latency < 0 ? 1e9 : std::max(worstLatency, r.latency);
            sumLatency += r.latency;
            worstRatio = std::max(worstRatio, r.worstRatio);
        }
        std::printf("%-28s %9.3f s  %10.2fx %14s   (mean %.3f s)\n", c.label, worstLatency, worstRatio, "-",
                    sumLatency / saves);
        goalsMet = goalsMet && worstLatency <= 0.3 && worstRatio <= 1.5;
    }
    const std::vector<char> music = readBytes(folder / "music.xm");
    double worstMoved = 0, worstRatio = 0, worstLatency = 0;
    for (int i = 0; i < 4; ++i) {
        if (clock.row(clock.user) > 3000.0) clock.seek(clock.user, 2700.0);
        const SaveResult r = measureSave(show, folder / "music.xm", music);
        worstMoved = std::max(worstMoved, r.rowMoved);
        worstRatio = std::max(worstRatio, r.worstRatio);
        worstLatency = r.latency < 0 ? 1e9 : std::max(worstLatency, r.latency);
    }
    // How far the row strays, and how much a frame outlasts the one before,
    // in plain frames: the floor the figures above stand on.
    double plainMoved = 0, plainRatio = 0, plainSum = 0;
    FrameMark last = frame(show);
    constexpr int plainFrames = 60;
    for (int i = 0; i < plainFrames; ++i) {
        const FrameMark mark = frame(show);
        plainMoved = std::max(plainMoved, std::abs(mark.rowAfter - mark.rowBefore - mark.seconds * rowsPerSecond));
        plainRatio = std::max(plainRatio, mark.seconds / last.seconds);
        plainSum += mark.seconds;
        last = mark;
    }
    std::printf("%-28s %9.3f s  %10.2fx %9.3f rows\n", "music music.xm", worstLatency, worstRatio, worstMoved);
    std::printf("%-28s %9s    %10.2fx %9.3f rows   (mean frame %.1f ms)\n", "plain frames", "-", plainRatio, plainMoved,
                plainSum / plainFrames * 1e3);
    goalsMet = goalsMet && worstMoved < 1.0 && worstRatio <= 1.5;
    std::printf("goals (0.3 s, 1.5x, under one row): %s\n", goalsMet ? "met" : "NOT met");
    endContent(show.production);
    closeShow();
    fs::remove_all(folder);
    return 0;
}
