#include "tests/editlink/editor_stand_in.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The few calls whose names differ between POSIX sockets and Winsock.
#ifdef _WIN32
using Fd = SOCKET;
using PollFd = WSAPOLLFD;
const Fd noFd = INVALID_SOCKET;
constexpr int noSignal = 0;
Fd tcpSocket() {
    // A static local, so Winsock is started once per process, and a failed start is remembered:
    // every later call returns noFd.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT) : noFd;
}
Fd acceptClient(Fd listener) { return accept(listener, nullptr, nullptr); }
void closeFd(Fd fd) { closesocket(fd); }
int pollFds(PollFd* fds, size_t count, int milliseconds) { return WSAPoll(fds, ULONG(count), milliseconds); }
#else
using Fd = int;
using PollFd = pollfd;
const Fd noFd = -1;
// Writing to a client that has gone then returns an error, which writeAll reports, instead of
// raising SIGPIPE and ending the test program.
constexpr int noSignal = MSG_NOSIGNAL;
Fd tcpSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
// The close-on-exec flag does not pass from the listener to accepted sockets, so it is asked for
// again. Without it a program started by the test could hold the connection open.
Fd acceptClient(Fd listener) { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
void closeFd(Fd fd) { close(fd); }
int pollFds(PollFd* fds, size_t count, int milliseconds) { return poll(fds, nfds_t(count), milliseconds); }
#endif

// Highest byte first: 777 is 0x309 and goes out as 0, 0, 3, 9.
void putU32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// send() may take only part of the bytes, so the rest is offered again until all are gone. False
// means that the connection failed, perhaps after some bytes went out.
bool writeAll(Fd fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const auto n =
            ::send(fd, reinterpret_cast<const char*>(bytes.data() + sent), int(bytes.size() - sent), noSignal);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

constexpr char clientGreeting[] = "hello, synctracker!";

}  // namespace

// Fourteen bytes: command 0, track, row, the float's bits and the kind. Nothing is checked, so
// tests can build keys the link has to refuse. The value 1.0f travels as 3f 80 00 00.
Bytes setKeyBytes(uint32_t track, uint32_t row, float value, uint8_t kind) {
    Bytes out = {0};
    putU32(out, track);
    putU32(out, row);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
    out.push_back(kind);
    return out;
}

Bytes deleteKeyBytes(uint32_t track, uint32_t row) {
    Bytes out = {1};
    putU32(out, track);
    putU32(out, row);
    return out;
}

Bytes setRowBytes(uint32_t row) {
    Bytes out = {3};
    putU32(out, row);
    return out;
}

Bytes pauseBytes(uint8_t flag) { return {4, flag}; }

Bytes saveBytes() { return {5}; }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

EditorStandIn::~EditorStandIn() { stop(); }

void EditorStandIn::start() {
    const Fd listener = tcpSocket();
    listener_ = intptr_t(listener);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = loopback(port);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("editor stand-in");
        std::abort();
    }
    // With port 0 the system picks one, and getsockname has just put it into address. Storing it
    // tells the test where to connect and makes a later start() reuse it.
    port = ntohs(address.sin_port);
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
}

void EditorStandIn::stop() {
    // Nothing to do if never started or already stopped, so the destructor can follow an explicit
    // stop().
    if (!thread_.joinable()) return;
    stopping_ = true;
    // The thread polls the listener, so that is closed only after the join.
    thread_.join();
    closeFd(Fd(listener_));
    listener_ = -1;
}

void EditorStandIn::send(const Bytes& bytes) {
    std::lock_guard<std::mutex> hold(lock);
    actions_.push_back({false, bytes});
}

void EditorStandIn::closeClient() {
    std::lock_guard<std::mutex> hold(lock);
    actions_.push_back({true, {}});
}

int EditorStandIn::acceptedCount() {
    std::lock_guard<std::mutex> hold(lock);
    return accepted;
}

std::vector<std::string> EditorStandIn::requestedNames() {
    std::lock_guard<std::mutex> hold(lock);
    return requested;
}

std::vector<uint32_t> EditorStandIn::reportedRows() {
    std::lock_guard<std::mutex> hold(lock);
    return rowsReported;
}

bool EditorStandIn::clientConnected() {
    std::lock_guard<std::mutex> hold(lock);
    return peerOpen;
}

void EditorStandIn::serve() {
    const Fd listener = Fd(listener_);
    Fd peer = noFd;
    Bytes in;
    bool greetingRead = false;
    bool keysSent = false;
    // Resets everything that belongs to one connection, so the next client starts with its
    // greeting. It takes the lock itself, and the mutex is not recursive: call it without holding
    // the lock.
    const auto closePeer = [&] {
        if (peer != noFd) closeFd(peer);
        peer = noFd;
        in.clear();
        greetingRead = false;
        keysSent = false;
        std::lock_guard<std::mutex> hold(lock);
        peerOpen = false;
    };
    while (!stopping_) {
        std::vector<Action> due;
        {
            std::lock_guard<std::mutex> hold(lock);
            // Scripted actions wait for a client that has asked for its tracks.
            if (peer != noFd && keysSent) due.swap(actions_);
        }
        // Bytes queued behind a close in the same batch are discarded, not kept for the next
        // client.
        for (const Action& action : due) {
            if (action.close) {
                closePeer();
            } else if (peer != noFd) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    lastWrite = std::chrono::steady_clock::now();
                }
                if (!writeAll(peer, action.bytes)) closePeer();
            }
        }

        PollFd watched[2] = {{listener, POLLIN, 0}, {peer, POLLIN, 0}};
        // The client is watched only when there is one. The 1 ms limit bounds how long a queued
        // action or stop() waits while the sockets are quiet.
        if (pollFds(watched, peer != noFd ? 2 : 1, 1) <= 0) continue;
        if (watched[0].revents & POLLIN) {
            const Fd client = acceptClient(listener);
            if (client != noFd && peer != noFd) {
                closeFd(client);  // one client at a time
            } else if (client != noFd) {
                peer = client;
                std::lock_guard<std::mutex> hold(lock);
                accepted += 1;
                // Names are counted per connection, because onConnect waits for them; accepted and
                // greeted add up over all connections.
                requested.clear();
                peerOpen = true;
            }
        }
        if (peer == noFd || !(watched[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        unsigned char buffer[4096];
        const auto n = recv(peer, reinterpret_cast<char*>(buffer), sizeof buffer, 0);
        if (n <= 0) {
            closePeer();
            continue;
        }
        in.insert(in.end(), buffer, buffer + n);
        if (!greetingRead) {
            const size_t length = sizeof clientGreeting - 1;
            if (in.size() < length) continue;
            const bool good = std::memcmp(in.data(), clientGreeting, length) == 0;
            in.erase(in.begin(), in.begin() + ptrdiff_t(length));
            greetingRead = true;
            if (good) {
                std::lock_guard<std::mutex> hold(lock);
                greeted += 1;
            }
            // The reply goes out even if the client's greeting was wrong; only the greeted count
            // tells the difference.
            if (!writeAll(peer, Bytes(reply.begin(), reply.end()))) {
                closePeer();
                continue;
            }
        }
        size_t at = 0;
        while (at < in.size()) {
            std::lock_guard<std::mutex> hold(lock);
            if (in[at] == 2 && in.size() - at >= 5) {
                const uint32_t length = readU32(&in[at + 1]);
                // The name has not fully arrived: leave the request in place for the next read.
                // Comparing what remains avoids adding to a length that may be huge.
                if (in.size() - at - 5 < length) break;
                requested.emplace_back(in.begin() + ptrdiff_t(at + 5), in.begin() + ptrdiff_t(at + 5 + length));
                at += 5 + length;
            } else if (in[at] == 3 && in.size() - at >= 5) {
                rowsReported.push_back(readU32(&in[at + 1]));
                at += 5;
            } else if (in[at] == 2 || in[at] == 3) {
                break;
            } else {
                // An unknown command has no known length, so everything after it is set aside as
                // well.
                unexpected.insert(unexpected.end(), in.begin() + ptrdiff_t(at), in.end());
                at = in.size();
            }
        }
        in.erase(in.begin(), in.begin() + ptrdiff_t(at));
        bool sendKeys = false;
        {
            std::lock_guard<std::mutex> hold(lock);
            sendKeys = !keysSent && requested.size() >= tracksExpected;
        }
        if (sendKeys) {
            // Set before writing, because closePeer() resets it when the write fails; the other
            // way round the next client would never get its keys.
            keysSent = true;
            if (!writeAll(peer, onConnect)) closePeer();
        }
    }
    closePeer();
}

uint16_t unusedPort() {
    // A port the kernel hands out and takes back: nothing listens there.
    const Fd probe = tcpSocket();
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Port 0 asks the system for a free port. The probe never listens.
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    closeFd(probe);
    return ntohs(address.sin_port);
}

bool waitForInput(intptr_t socket, int milliseconds) {
    PollFd arrived = {Fd(socket), POLLIN, 0};
    // Also true when the other side has closed, since poll reports that as an event; a timeout or
    // a failed poll gives false.
    return pollFds(&arrived, 1, milliseconds) == 1;
}
