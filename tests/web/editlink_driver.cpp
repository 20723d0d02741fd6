// The editor link built for the browser's WebSocket and run under node, for
// tests/web/editlink_node.py: a host that prints what the editor made it do,
// one line each, and a clock of its own that plays at 8 rows a second from
// where the editor puts it. Usage: editlink_driver.js HOST PORT SECONDS.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "editlink/editlink.h"
#include "platform/timing.h"

namespace {

struct Driver {
    std::unique_ptr<EditLink> link;
    double row = 0.0;
    bool paused = false;
    double lastTime = 0.0;
    double endTime = 0.0;
    int connections = 0;
};

Driver driver;

void clearTracks(void*) { std::printf("clear\n"); }
void setKey(void*, int track, TrackKey key) {
    std::printf("key %d %d %g %d\n", track, key.row, double(key.value), key.kind);
}
void deleteKey(void*, int track, int32_t row) { std::printf("delete %d %d\n", track, row); }
void seek(void*, int32_t row) {
    driver.row = row;
    std::printf("seek %d\n", row);
}
void setPaused(void*, bool paused) {
    driver.paused = paused;
    std::printf("pause %d\n", paused ? 1 : 0);
}
bool saveTracks(void*) {
    std::printf("save\n");
    return true;
}

void frame() {
    const double now = monotonicSeconds();
    if (!driver.paused) driver.row += (now - driver.lastTime) * 8.0;
    driver.lastTime = now;
    const EditLinkHost host = {nullptr, clearTracks, setKey, deleteKey, seek, setPaused, saveTracks};
    editLinkUpdate(*driver.link, host, driver.row, !driver.paused);
    if (driver.link->connections != driver.connections) {
        driver.connections = driver.link->connections;
        std::printf("connected %d\n", driver.connections);
    }
    std::fflush(stdout);
    if (now >= driver.endTime) {
        closeEditLink(*driver.link);
        emscripten_cancel_main_loop();
        std::printf("done\n");
        std::fflush(stdout);
        emscripten_force_exit(0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: editlink_driver HOST PORT SECONDS\n");
        return 2;
    }
    EditLinkSettings settings;
    settings.host = argv[1];
    settings.port = std::atoi(argv[2]);
    for (int i = 0; i < 22; ++i) settings.trackNames.push_back("track" + std::to_string(i));
    settings.retrySeconds = 0.25;
    driver.link = newEditLink(settings);
    driver.lastTime = monotonicSeconds();
    driver.endTime = driver.lastTime + std::atof(argv[3]);
    emscripten_set_main_loop(frame, 60, 1);
    return 0;
}
