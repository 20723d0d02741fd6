// A sync editor of our own for tests and the benchmark: a thread serving on
// 127.0.0.1 that speaks the editor's side of the protocol. It answers the
// greeting (with `reply`, which a case may spoil), reads the track requests
// and, once all `tracksExpected` have come, sends `onConnect` as the editor
// sends its pause, its row and its keys. Everything else is scripted by the
// test: bytes to send, the connection to close, the editor to go away and
// come back on the same port. It keeps one client at a time, as the editor
// does (a second is closed at once). POSIX sockets, or Winsock 2 on Windows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<unsigned char>;

// The editor's commands, as bytes.
Bytes setKeyBytes(uint32_t track, uint32_t row, float value, uint8_t kind);
Bytes deleteKeyBytes(uint32_t track, uint32_t row);
Bytes setRowBytes(uint32_t row);
Bytes pauseBytes(uint8_t flag);
Bytes saveBytes();
Bytes operator+(Bytes a, const Bytes& b);

struct EditorStandIn {
    // Set before start().
    std::string reply = "hello, demo!";
    size_t tracksExpected = 22;
    Bytes onConnect;

    // Seen from the client, under `lock`.
    std::mutex lock;
    int accepted = 0;                    // connections taken
    int greeted = 0;                     // correct client greetings
    std::vector<std::string> requested;  // track names of the current connection
    std::vector<uint32_t> rowsReported;  // SET_ROWs from the client, all connections
    Bytes unexpected;                    // anything else the client sent
    bool peerOpen = false;
    std::chrono::steady_clock::time_point lastWrite;  // when the last scripted bytes began to go out

    uint16_t port = 0;

    EditorStandIn() = default;
    EditorStandIn(const EditorStandIn&) = delete;
    ~EditorStandIn();

    // Listens on 127.0.0.1 (the same port again after stop()) and serves.
    void start();
    // The editor goes away: listener and client closed, thread ended.
    void stop();
    // Scripted actions, carried out in order by the serving thread for a
    // client that has asked for all its tracks.
    void send(const Bytes& bytes);
    void closeClient();

    // Snapshots under the lock.
    int acceptedCount();
    std::vector<std::string> requestedNames();
    std::vector<uint32_t> reportedRows();
    bool clientConnected();

private:
    void serve();
    struct Action {
        bool close;
        Bytes bytes;
    };
    std::vector<Action> actions_;  // under lock
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    intptr_t listener_ = -1;
};

// A port on 127.0.0.1 where nothing listens.
uint16_t unusedPort();
// Whether bytes arrived on a client socket within `milliseconds`.
bool waitForInput(intptr_t socket, int milliseconds);
