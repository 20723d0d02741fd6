#include "editlink/editlink.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

// The name lookup runs getaddrinfo on a thread of its own (a lookup can take
// seconds; the frames go on). The record is shared: whichever of the link and
// the thread lets go of it last frees it, decided by one atomic exchange.
struct EditLinkLookup {
    enum Stage { running, done, abandoned };
    std::string host;
    std::string service;
    // Written by the thread before it publishes `done`.
    int error = 0;
    addrinfo* result = nullptr;
    std::atomic<int> stage{running};
};

namespace {

constexpr char clientGreeting[] = "hello, synctracker!";
constexpr char serverGreeting[] = "hello, demo!";
constexpr size_t serverGreetingLength = sizeof serverGreeting - 1;

// Command bytes.
constexpr unsigned char setKeyCommand = 0;
constexpr unsigned char deleteKeyCommand = 1;
constexpr unsigned char getTrackCommand = 2;
constexpr unsigned char setRowCommand = 3;
constexpr unsigned char pauseCommand = 4;
constexpr unsigned char saveTracksCommand = 5;

// A sample frame at 44.1 kHz is 0.0007 rows.
constexpr double rowTolerance = 1.0 / 1024.0;

// More unsent output than this means the editor has stopped reading.
constexpr size_t outputLimit = 256 * 1024;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void putU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

std::string where(const EditLink& link) { return link.settings.host + ":" + std::to_string(link.settings.port); }

void closeSocket(EditLink& link) {
    if (link.socket >= 0) close(link.socket);
    link.socket = -1;
    link.input.clear();
    link.output.clear();
    link.greetingMatched = 0;
}

void freeLookup(EditLinkLookup* lookup) {
    if (lookup->result != nullptr) freeaddrinfo(lookup->result);
    delete lookup;
}

void runLookup(EditLinkLookup* lookup) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    lookup->error = getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &lookup->result);
    int expected = EditLinkLookup::running;
    // The link gave the lookup up meanwhile: the thread frees it.
    if (!lookup->stage.compare_exchange_strong(expected, EditLinkLookup::done, std::memory_order_acq_rel))
        freeLookup(lookup);
}

void releaseLookup(EditLink& link) {
    if (link.lookup == nullptr) return;
    int expected = EditLinkLookup::running;
    // Still running: the thread frees it when it ends.
    if (!link.lookup->stage.compare_exchange_strong(expected, EditLinkLookup::abandoned, std::memory_order_acq_rel))
        freeLookup(link.lookup);
    link.lookup = nullptr;
    link.nextAddress = nullptr;
}

// Back to waiting for the next attempt.
void rest(EditLink& link) {
    closeSocket(link);
    releaseLookup(link);
    link.state = EditLinkState::Idle;
}

void unreachable(EditLink& link, const std::string& why) {
    if (!link.unreachableReported) {
        std::fprintf(stderr, "demo: editor link: cannot reach the editor at %s (%s); trying again about every %g s\n",
                     where(link).c_str(), why.c_str(), link.settings.retrySeconds);
        link.unreachableReported = true;
    }
    rest(link);
}

void drop(EditLink& link, const std::string& why) {
    // A server that keeps failing the same way is reported once, not once a second.
    if (why != link.lastComplaint) {
        std::fprintf(stderr, "demo: editor link: %s: %s; keeping the keys and connecting again\n", where(link).c_str(),
                     why.c_str());
        link.lastComplaint = why;
    }
    rest(link);
}

void startLookup(EditLink& link, double time) {
    link.nextAttempt = time + link.settings.retrySeconds;
    EditLinkLookup* lookup = new EditLinkLookup;
    lookup->host = link.settings.host;
    lookup->service = std::to_string(link.settings.port);
    try {
        std::thread(runLookup, lookup).detach();
    } catch (const std::system_error& e) {
        delete lookup;
        unreachable(link, e.what());
        return;
    }
    link.lookup = lookup;
    link.state = EditLinkState::Resolving;
}

// Starts connecting to the next address; false when none is left.
bool connectNext(EditLink& link, double time, std::string& why) {
    while (link.nextAddress != nullptr) {
        const addrinfo* address = link.nextAddress;
        link.nextAddress = address->ai_next;
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Commands are small and the editor waits for whole ones: send each at once.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(fd, address->ai_addr, address->ai_addrlen) == 0 || errno == EINPROGRESS) {
            link.socket = fd;
            link.state = EditLinkState::Connecting;
            link.phaseDeadline = time + link.settings.patienceSeconds;
            return true;
        }
        why = std::strerror(errno);
        close(fd);
    }
    return false;
}

// Sends what the socket takes now; false when the connection failed.
bool flush(EditLink& link) {
    size_t sent = 0;
    while (sent < link.output.size()) {
        const ssize_t n = send(link.socket, link.output.data() + sent, link.output.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) return false;
        sent += size_t(n);
    }
    link.output.erase(link.output.begin(), link.output.begin() + ptrdiff_t(sent));
    return link.output.size() <= outputLimit;
}

void greeted(EditLink& link, const EditLinkHost& host) {
    link.state = EditLinkState::Connected;
    link.greetedAt = now();
    link.connections += 1;
    link.unreachableReported = false;
    link.lastComplaint.clear();
    link.sentRow = -1;
    link.editorSpoke = false;
    std::fprintf(stderr, "demo: editor link: connected to the editor at %s\n", where(link).c_str());
    // The editor's keys replace the show's: empty first, then ask for all.
    if (host.clearTracks) host.clearTracks(host.user);
    for (const std::string& name : link.settings.trackNames) {
        link.output.push_back(getTrackCommand);
        putU32(link.output, uint32_t(name.size()));
        link.output.insert(link.output.end(), name.begin(), name.end());
    }
}

// The size of the command starting at `p`, or 0 for an unknown command.
size_t commandSize(unsigned char command) {
    switch (command) {
        case setKeyCommand: return 14;
        case deleteKeyCommand: return 9;
        case setRowCommand: return 5;
        case pauseCommand: return 2;
        case saveTracksCommand: return 1;
        default: return 0;
    }
}

// Applies the whole commands in the input. False with `why` on anything
// outside the protocol; `seeked` tells whether a SET_ROW came.
bool applyCommands(EditLink& link, const EditLinkHost& host, bool& seeked, std::string& why) {
    const unsigned char* data = link.input.data();
    const size_t size = link.input.size();
    size_t at = 0;
    // The greeting first, byte by byte as it arrives.
    while (link.state == EditLinkState::Greeting && at < size) {
        if (data[at] != static_cast<unsigned char>(serverGreeting[link.greetingMatched])) {
            why = "the server's greeting is not the sync editor's";
            return false;
        }
        ++at;
        if (++link.greetingMatched == serverGreetingLength) greeted(link, host);
    }
    const int32_t trackCount = int32_t(link.settings.trackNames.size());
    while (link.state == EditLinkState::Connected && at < size) {
        const unsigned char command = data[at];
        const size_t need = commandSize(command);
        if (need == 0) {
            why = "unknown command " + std::to_string(command);
            return false;
        }
        if (size - at < need) break;
        const unsigned char* p = data + at + 1;
        at += need;
        link.editorSpoke = true;
        switch (command) {
            case setKeyCommand:
            case deleteKeyCommand: {
                const uint32_t track = readU32(p);
                const uint32_t row = readU32(p + 4);
                if (track >= uint32_t(trackCount)) {
                    why = "track " + std::to_string(track) + " was never requested";
                    return false;
                }
                if (row > uint32_t(INT32_MAX)) {
                    why = "row " + std::to_string(row) + " is beyond the track format";
                    return false;
                }
                if (command == deleteKeyCommand) {
                    if (host.deleteKey) host.deleteKey(host.user, int(track), int32_t(row));
                    break;
                }
                const uint32_t bits = readU32(p + 8);
                const unsigned char kind = p[12];
                if (kind > Quadratic) {
                    why = "interpolation " + std::to_string(kind) + " is unknown";
                    return false;
                }
                TrackKey key;
                key.row = int32_t(row);
                std::memcpy(&key.value, &bits, sizeof key.value);
                key.kind = kind;
                if (host.setKey) host.setKey(host.user, int(track), key);
                break;
            }
            case setRowCommand: {
                const uint32_t row = readU32(p);
                if (row > uint32_t(INT32_MAX)) {
                    why = "row " + std::to_string(row) + " is beyond the track format";
                    return false;
                }
                if (host.seek) host.seek(host.user, int32_t(row));
                // The editor knows where it put the cursor: no echo.
                link.sentRow = row;
                seeked = true;
                break;
            }
            case pauseCommand:
                if (host.setPaused) host.setPaused(host.user, p[0] != 0);
                break;
            case saveTracksCommand:
                if (host.saveTracks) host.saveTracks(host.user);
                break;
        }
    }
    link.input.erase(link.input.begin(), link.input.begin() + ptrdiff_t(at));
    return true;
}

// Reads what has arrived (within the budget) and applies it.
void receive(EditLink& link, const EditLinkHost& host, bool& seeked) {
    unsigned char buffer[16 * 1024];
    size_t budget = editLinkReadBudget;
    while (budget > 0 && link.socket >= 0) {
        const ssize_t n = recv(link.socket, buffer, budget < sizeof buffer ? budget : sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            const bool greeting = link.state == EditLinkState::Greeting;
            drop(link, n == 0 ? (greeting ? "closed during the greeting (is another show connected?)"
                                          : "the editor closed the connection")
                              : std::string("connection failed: ") + std::strerror(errno));
            return;
        }
        budget -= size_t(n);
        link.input.insert(link.input.end(), buffer, buffer + n);
        std::string why;
        if (!applyCommands(link, host, seeked, why)) {
            drop(link, why);
            return;
        }
    }
}

}  // namespace

std::unique_ptr<EditLink> newEditLink(const EditLinkSettings& settings) {
    std::unique_ptr<EditLink> link(new EditLink);
    link->settings = settings;
    return link;
}

bool editLinkConnected(const EditLink& link) { return link.state == EditLinkState::Connected; }

void closeEditLink(EditLink& link) { rest(link); }

EditLink::~EditLink() { closeEditLink(*this); }

void editLinkUpdate(EditLink& link, const EditLinkHost& host, double row, bool playing) {
    const double time = now();
    if (link.state == EditLinkState::Idle) {
        if (time < link.nextAttempt) return;
        startLookup(link, time);
    }
    if (link.state == EditLinkState::Resolving) {
        if (link.lookup->stage.load(std::memory_order_acquire) != EditLinkLookup::done) return;
        if (link.lookup->error != 0) {
            unreachable(link, gai_strerror(link.lookup->error));
            return;
        }
        link.nextAddress = link.lookup->result;
        std::string why = "no address";
        if (!connectNext(link, time, why)) {
            unreachable(link, why);
            return;
        }
    }
    while (link.state == EditLinkState::Connecting) {
        pollfd ready{link.socket, POLLOUT, 0};
        const int polled = poll(&ready, 1, 0);
        int error = 0;
        if (polled == 0) {
            if (time < link.phaseDeadline) return;
            error = ETIMEDOUT;
        } else {
            socklen_t length = sizeof error;
            if (polled < 0 || getsockopt(link.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
        if (error == 0) {
            link.state = EditLinkState::Greeting;
            link.phaseDeadline = time + link.settings.patienceSeconds;
            link.output.assign(clientGreeting, clientGreeting + sizeof clientGreeting - 1);
            break;
        }
        close(link.socket);
        link.socket = -1;
        std::string why = std::strerror(error);
        if (!connectNext(link, time, why)) {
            unreachable(link, why);
            return;
        }
    }

    bool seeked = false;
    if (!flush(link)) {
        drop(link, "cannot send to the editor");
        return;
    }
    receive(link, host, seeked);
    if (link.state == EditLinkState::Greeting && time >= link.phaseDeadline) {
        drop(link, "no greeting from the server");
        return;
    }
    if (link.state != EditLinkState::Connected) return;
    // The editor opens with its pause and its cursor; until it has spoken
    // (or an editor that does not has had its time) the show's row would
    // only move the cursor away from where the maker left it.
    const bool editorFirst = !link.editorSpoke && time < link.greetedAt + link.settings.retrySeconds;
    if (playing && !seeked && !editorFirst && !std::isnan(row)) {
        // The clock's position goes through whole sample frames, so a seek to
        // row r can read back a sample short of r.
        const double whole = std::floor(row + rowTolerance);
        const int64_t current = whole >= 0.0 && whole <= double(INT32_MAX) ? int64_t(whole)
                                : whole < 0.0                              ? 0
                                                                           : INT32_MAX;
        if (current != link.sentRow) {
            link.output.push_back(setRowCommand);
            putU32(link.output, uint32_t(current));
            link.sentRow = current;
        }
    }
    if (!flush(link)) drop(link, "cannot send to the editor");
}
