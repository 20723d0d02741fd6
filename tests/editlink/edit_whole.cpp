// The whole program with the editor stand-in (run under Xvfb): `demo --edit`
// connects, takes the editor's keys (scene 777 from row 0, the show's end),
// holds at the end instead of ending, writes the export folder on the
// editor's save; then `demo --tracks` on that folder plays the edit: it ends
// after its first frame, where the built-in show would play 102 seconds.
// The same on Windows (under Wine) with demo.exe, into an export folder whose
// name no 8-bit code page holds.
// Usage: edit_whole <demo>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sync/track_data.h"
#include "tests/editlink/child_process.h"
#include "tests/editlink/editor_stand_in.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t sceneTrack = 1;  // the show's second track

[[noreturn]] void fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    std::exit(1);
}

// Names as the program takes them: UTF-8.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

ChildProcess launch(const std::vector<std::string>& args, const fs::path& err) {
    ChildProcess child = startChild(args, utf8(err));
    if (child.id == -1) fail("cannot start " + args[0]);
    return child;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: edit_whole <demo>");
    const std::string demo = utf8(fs::absolute(argv[1]));
    fs::path work;
    std::random_device random;
    do work = fs::temp_directory_path() / ("edit-whole-" + std::to_string(random()));
    while (!fs::create_directories(work));
    const fs::path out = work / fs::path(u8"export \u266b");

    EditorStandIn editor;
    editor.onConnect = pauseBytes(1) + setRowBytes(40) + setKeyBytes(sceneTrack, 0, 777.0f, 0);
    editor.start();
    ChildProcess show =
        launch({demo, "--edit=127.0.0.1:" + std::to_string(editor.port), "--window", "--mute", "--export=" + utf8(out)},
               work / "edit.err");
    const auto connected = Clock::now() + std::chrono::seconds(60);
    while (editor.requestedNames().size() < 22 && Clock::now() < connected) {
        if (waitForChild(show, 0.05) >= 0) fail("demo --edit ended: " + readText(work / "edit.err"));
    }
    if (editor.requestedNames().size() < 22) fail("demo --edit never asked for its tracks");

    // Played into its end (scene 777) the show holds there instead of ending.
    editor.send(pauseBytes(0));
    if (waitForChild(show, 3.0) >= 0) fail("demo --edit ended at the end of the timeline");
    editor.send(saveBytes());
    const auto saved = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out / "sync_bdy.vemb") && Clock::now() < saved)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    askChildToEnd(show);
    waitForChild(show, 10.0);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out)) files += entry.path().extension() == ".vemb";
    if (files != 22) fail("the save wrote " + std::to_string(files) + " track files, not 22");
    const TrackKey end = {0, 777.0f, Hold};
    std::ifstream scene(out / "sync_scene.vemb", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(scene), std::istreambuf_iterator<char>()};
    if (bytes != encodeTrackData(&end, 1)) fail("sync_scene.vemb does not hold the editor's key");
    editor.stop();

    // The exported edit, played without the editor.
    ChildProcess replay = launch({demo, "--tracks=" + utf8(out), "--window", "--mute"}, work / "replay.err");
    const int code = waitForChild(replay, 30.0);
    if (code < 0) {
        endChild(replay);
        waitForChild(replay, 5.0);
        fail("demo --tracks did not play the exported end");
    }
    const std::string complaints = readText(work / "replay.err");
    if (code != 0 || complaints.find(".vemb") != std::string::npos)
        fail("demo --tracks: exit " + std::to_string(code) + ", " + complaints);
    // Under Wine the desktop process, started by the first window, inherits
    // the show's error file and holds it open: the caller removes what stays.
    std::error_code kept;
    fs::remove_all(work, kept);
    std::printf("PASS\n");
    return 0;
}
