// The whole program with the editor stand-in (run under Xvfb): `demo --edit`
// connects, takes the editor's keys (scene 777 from row 0, the show's end),
// holds at the end instead of ending, writes the export folder on the
// editor's save; then `demo --tracks` on that folder plays the edit: it ends
// after its first frame, where the built-in show would play 102 seconds.
// Usage: edit_whole <demo>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sync/track_data.h"
#include "tests/editlink/editor_stand_in.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t sceneTrack = 1;  // the show's second track

[[noreturn]] void fail(const std::string& why) {
    std::printf("FAIL: %s\n", why.c_str());
    std::exit(1);
}

pid_t launch(const std::vector<std::string>& args, const fs::path& err) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(err.c_str(), "w", stderr);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The exit status once the child ends within `seconds`, or -1.
int waitFor(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) fail("usage: edit_whole <demo>");
    const std::string demo = fs::absolute(argv[1]).string();
    const fs::path work = fs::temp_directory_path() / ("edit-whole-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path out = work / "out";

    EditorStandIn editor;
    editor.onConnect = pauseBytes(1) + setRowBytes(40) + setKeyBytes(sceneTrack, 0, 777.0f, 0);
    editor.start();
    const pid_t show = launch({demo, "--edit=127.0.0.1:" + std::to_string(editor.port), "--window", "--mute",
                               "--export=" + out.string()},
                              work / "edit.err");
    const auto connected = Clock::now() + std::chrono::seconds(60);
    while (editor.requestedNames().size() < 22 && Clock::now() < connected) {
        if (waitFor(show, 0.05) >= 0) fail("demo --edit ended: " + readText(work / "edit.err"));
    }
    if (editor.requestedNames().size() < 22) fail("demo --edit never asked for its tracks");

    // Played into its end (scene 777) the show holds there instead of ending.
    editor.send(pauseBytes(0));
    if (waitFor(show, 3.0) >= 0) fail("demo --edit ended at the end of the timeline");
    editor.send(saveBytes());
    const auto saved = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out / "sync_bdy.vemb") && Clock::now() < saved)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(show, SIGTERM);
    waitFor(show, 10.0);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out)) files += entry.path().extension() == ".vemb";
    if (files != 22) fail("the save wrote " + std::to_string(files) + " track files, not 22");
    const TrackKey end = {0, 777.0f, Hold};
    std::ifstream scene(out / "sync_scene.vemb", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(scene), std::istreambuf_iterator<char>()};
    if (bytes != encodeTrackData(&end, 1)) fail("sync_scene.vemb does not hold the editor's key");
    editor.stop();

    // The exported edit, played without the editor.
    const pid_t replay = launch({demo, "--tracks=" + out.string(), "--window", "--mute"}, work / "replay.err");
    const int code = waitFor(replay, 30.0);
    if (code < 0) {
        kill(replay, SIGKILL);
        waitFor(replay, 5.0);
        fail("demo --tracks did not play the exported end");
    }
    const std::string complaints = readText(work / "replay.err");
    if (code != 0 || complaints.find(".vemb") != std::string::npos)
        fail("demo --tracks: exit " + std::to_string(code) + ", " + complaints);
    fs::remove_all(work);
    std::printf("PASS\n");
    return 0;
}
