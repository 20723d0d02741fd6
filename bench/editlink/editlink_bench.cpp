// The editor link's costs, printed as a table, against the editor stand-in
// on 127.0.0.1:
//  - one update per frame while the editor streams keys (20 keys a
//    millisecond into the 22 tracks, as a drag over many rows would), at a
//    frame every millisecond; goal: median under 0.1 ms;
//  - one update per frame with the editor connected and silent, and with no
//    editor at all (the link retrying);
//  - from the editor writing SET_ROW (at random moments) to the host's seek
//    call, with frames on a grid of 1 ms and of 16.7 ms (60 Hz); the seeked
//    frame is drawn in the frame that made the call, so "seeked frame
//    presented" is this plus one frame's drawing.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "editlink/editlink.h"
#include "editlink/editlink_testing.h"
#include "tests/editlink/editor_stand_in.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int trackCount = 22;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Host {
    std::vector<Track> tracks = std::vector<Track>(trackCount, Track{nullptr, nullptr, 0});
    long keys = 0;
    EditorStandIn* editor = nullptr;  // while seeks are timed
    std::vector<double> latencies;
};

EditLinkHost hostOf(Host& h) {
    return {
        &h,
        [](void* user) {
            for (Track& track : static_cast<Host*>(user)->tracks) clearKeys(&track);
        },
        [](void* user, int track, TrackKey key) {
            Host& host = *static_cast<Host*>(user);
            setKey(&host.tracks[size_t(track)], key);
            host.keys += 1;
        },
        [](void* user, int track, int32_t row) { deleteKey(&static_cast<Host*>(user)->tracks[size_t(track)], row); },
        [](void* user, int32_t) {
            Host& host = *static_cast<Host*>(user);
            if (host.editor == nullptr) return;
            const auto now = Clock::now();
            std::lock_guard<std::mutex> hold(host.editor->lock);
            host.latencies.push_back(milliseconds(now - host.editor->lastWrite));
        },
        [](void*, bool) {},
        [](void*) { return true; }};
}

EditLinkSettings settingsFor(uint16_t port) {
    EditLinkSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    for (int i = 0; i < trackCount; ++i) settings.trackNames.push_back("t" + std::to_string(i));
    return settings;
}

struct Summary {
    double median, p99, max;
};

Summary summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 99 / 100], v.back()};
}

void connectOrDie(EditLink& link, Host& host, EditorStandIn& editor) {
    const EditLinkHost callbacks = hostOf(host);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!(editLinkConnected(link) && editor.requestedNames().size() == trackCount) && Clock::now() < deadline) {
        editLinkUpdate(link, callbacks, 0.0, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!editLinkConnected(link)) {
        std::fprintf(stderr, "editlink_bench: the stand-in did not connect\n");
        std::exit(1);
    }
}

// Times `frames` updates, one per `period`, while `during` runs alongside.
std::vector<double> timeUpdates(EditLink& link, Host& host, int frames, std::chrono::microseconds period) {
    const EditLinkHost callbacks = hostOf(host);
    std::vector<double> costs;
    costs.reserve(size_t(frames));
    double row = 0.0;
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        editLinkUpdate(link, callbacks, row, true);
        costs.push_back(milliseconds(Clock::now() - start));
        row += 0.5;
        std::this_thread::sleep_for(period);
    }
    return costs;
}

void printRow(const char* what, const Summary& s, const char* note = "") {
    std::printf("| %-52s | %8.4f | %8.4f | %8.4f | %s\n", what, s.median, s.p99, s.max, note);
}

}  // namespace

int main() {
    std::printf("| %-52s | %8s | %8s | %8s |\n", "editor link, ms", "median", "p99", "max");
    {
        EditorStandIn editor;
        editor.start();
        Host host;
        std::unique_ptr<EditLink> link = newEditLink(settingsFor(editor.port));
        connectOrDie(*link, host, editor);

        printRow("update, editor connected and silent",
                 summarise(timeUpdates(*link, host, 2000, std::chrono::microseconds(1000))));

        std::atomic<bool> streaming{true};
        std::thread streamer([&] {
            uint32_t row = 0;
            while (streaming) {
                Bytes batch;
                for (int i = 0; i < 20; ++i, ++row)
                    batch = batch + setKeyBytes(row % trackCount, row % 4096, float(row), uint8_t(row % 4));
                editor.send(batch);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const long before = host.keys;
        const Summary streamed = summarise(timeUpdates(*link, host, 5000, std::chrono::microseconds(1000)));
        streaming = false;
        streamer.join();
        char note[96];
        std::snprintf(note, sizeof note, "%ld keys applied", host.keys - before);
        printRow("update, editor streaming 20 keys/ms (goal: median < 0.1)", streamed, note);

        // Frames on a fixed grid; the editor moves its cursor at random
        // moments, and each seek call is timed from the write it answers.
        for (const int periodUs : {1000, 16667}) {
            host.latencies.clear();
            host.editor = &editor;
            std::atomic<bool> moving{true};
            std::thread mover([&] {
                std::mt19937 generator(7);
                std::uniform_int_distribution<int> pause(40, 90);
                for (uint32_t row = 0; moving; ++row) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause(generator)));
                    editor.send(setRowBytes(row));
                }
            });
            const EditLinkHost callbacks = hostOf(host);
            const auto period = std::chrono::microseconds(periodUs);
            auto frame = Clock::now();
            for (int i = 0; i < int(std::chrono::seconds(6) / period); ++i) {
                editLinkUpdate(*link, callbacks, 0.0, false);
                frame += period;
                std::this_thread::sleep_until(frame);
            }
            moving = false;
            mover.join();
            host.editor = nullptr;
            printRow(periodUs == 1000 ? "SET_ROW written to seek call, a frame every 1 ms"
                                      : "SET_ROW written to seek call, a frame every 16.7 ms",
                     summarise(host.latencies));
        }
        link.reset();
        editor.stop();
    }
    {
        Host host;
        EditLinkSettings settings = settingsFor(unusedPort());
        std::unique_ptr<EditLink> link = newEditLink(settings);
        printRow("update, no editor (retrying once a second)",
                 summarise(timeUpdates(*link, host, 3000, std::chrono::microseconds(1000))));
    }
    return 0;
}
