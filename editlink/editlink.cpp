/*
 * Keeps a non-blocking connection to a sync editor, moved forward by calling editLinkUpdate
 * regularly. The state goes from Idle through Resolving, Connecting and Greeting to Connected, and
 * a failure returns it to Idle until the next attempt is due. Outgoing commands wait in a queue
 * that flush empties as the socket allows; incoming bytes gather in a buffer from which
 * applyCommands takes whole commands and calls the host. Both buffers belong to one connection and
 * are cleared with it, while the host's keys stay until the next greeting succeeds.
 */
#include "editlink/editlink.h"

#include "editlink/editlink_testing.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/timing.h"

namespace {

constexpr char clientGreeting[] = "hello, synctracker!";
constexpr char serverGreeting[] = "hello, demo!";
// Leaves out the terminating zero, which is not expected on the wire: 12 bytes.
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

uint32_t readU32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Most significant byte first, matching readU32: 0x01020304 goes out as 1, 2, 3, 4.
void putU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

// Adds to outputBytes, the unsent total over all queued commands, which flush counts down and
// checks against outputLimit.
void queue(EditLink& link, std::vector<unsigned char> command) {
    link.outputBytes += command.size();
    link.output.push_back(std::move(command));
}

std::string where(const EditLink& link) { return link.settings.host + ":" + std::to_string(link.settings.port); }

// Clears everything tied to one connection. A half-received command or a partly sent one left here
// would shift the byte stream of the next connection.
void closeSocket(EditLink& link) {
    closeNetSocket(link.socket);
    link.input.clear();
    link.output.clear();
    link.outputSent = 0;
    link.outputBytes = 0;
    link.greetingMatched = 0;
}

void releaseLookup(EditLink& link) {
    releaseNetLookup(link.lookup);
    link.lookup = nullptr;
    link.nextAddress = 0;
}

// Back to waiting for the next attempt.
void rest(EditLink& link) {
    closeSocket(link);
    releaseLookup(link);
    link.state = EditLinkState::Idle;
}

// For attempts that never got a connection, whether the lookup or the last address failed. Prints
// once and then stays quiet through the retries until greeted resets the flag.
void unreachable(EditLink& link, const std::string& why) {
    if (!link.unreachableReported) {
        std::fprintf(stderr, "demo: editor link: cannot reach the editor at %s (%s); trying again about every %g s\n",
                     where(link).c_str(), why.c_str(), link.settings.retrySeconds);
        link.unreachableReported = true;
    }
    rest(link);
}

// For failures after the connection was made. The host is not called, so its keys stay as they
// are. greeted clears lastComplaint, so the same reason is printed again after a connection that
// worked.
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
    // Set before anything can fail, so the interval runs from the start of an attempt. If an
    // attempt outlasts retrySeconds, the next one starts on the first update after it fails.
    link.nextAttempt = time + link.settings.retrySeconds;
    std::string why;
    link.lookup = startNetLookup(link.settings.host, link.settings.port, why);
    if (link.lookup == nullptr) {
        unreachable(link, why);
        return;
    }
    link.nextAddress = 0;
    link.state = EditLinkState::Resolving;
}

// Starts connecting to the next address; false when none is left.
bool connectNext(EditLink& link, double time, std::string& why) {
    const size_t count = netLookupAddressCount(link.lookup);
    while (link.nextAddress < count) {
        // The index moves on even when the start fails, so each address is tried once per lookup.
        // `why` keeps what the last try left there, or the caller's text when there are no
        // addresses.
        const NetSocket socket = startNetConnection(link.lookup, link.nextAddress++, why);
        if (socket != netNoSocket) {
            link.socket = socket;
            link.state = EditLinkState::Connecting;
            // Each address gets the full patience: with 5 seconds and three silent addresses, an
            // attempt can take about 15.
            link.phaseDeadline = time + link.settings.patienceSeconds;
            return true;
        }
    }
    return false;
}

// Sends what the socket takes now; false when the connection failed.
bool flush(EditLink& link) {
    while (!link.output.empty()) {
        // outputSent counts the bytes of the front command already gone, so a partial send resumes
        // there. If 4 of 10 bytes went out, the next call offers the remaining 6.
        const std::vector<unsigned char>& command = link.output.front();
        size_t n = 0;
        std::string why;
        const NetTransfer result =
            netSend(link.socket, command.data() + link.outputSent, command.size() - link.outputSent, n, why);
        if (result == NetTransfer::wouldBlock) break;
        if (result != NetTransfer::moved) return false;
        link.outputSent += n;
        link.outputBytes -= n;
        if (link.outputSent == command.size()) {
            link.output.pop_front();
            link.outputSent = 0;
        }
    }
    // A full socket is no failure by itself; it becomes one when the backlog passes the limit.
    return link.outputBytes <= outputLimit;
}

// Runs once per connection, from inside applyCommands, when the last greeting byte matches. It
// starts the session afresh and queues the track requests, which the flush at the end of
// editLinkUpdate begins to send.
void greeted(EditLink& link, const EditLinkHost& host) {
    link.state = EditLinkState::Connected;
    link.greetedAt = monotonicSeconds();
    link.connections += 1;
    link.unreachableReported = false;
    link.lastComplaint.clear();
    // No row sent is ever below 0, so -1 makes the first one count as a change.
    link.sentRow = -1;
    link.editorSpoke = false;
    std::fprintf(stderr, "demo: editor link: connected to the editor at %s\n", where(link).c_str());
    // The editor's keys replace the show's: empty first, then ask for all.
    if (host.clearTracks) host.clearTracks(host.user);
    // The order matters: key commands name a track by its position in trackNames. A request is the
    // command byte, the name's length and the name without a terminator, so a five-letter name
    // takes 1 + 4 + 5 = 10 bytes.
    for (const std::string& name : link.settings.trackNames) {
        std::vector<unsigned char> command{getTrackCommand};
        putU32(command, uint32_t(name.size()));
        command.insert(command.end(), name.begin(), name.end());
        queue(link, std::move(command));
    }
}

// The size of the command starting at `p`, or 0 for an unknown command.
size_t commandSize(unsigned char command) {
    // Sizes include the command byte. Setting a key takes 1 + 4 (track) + 4 (row) + 4 (value) + 1
    // (interpolation) = 14; deleting one stops after the row, at 9.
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
    // These stay valid only while link.input is unchanged, so a host callback must not close or
    // update this link.
    const unsigned char* data = link.input.data();
    const size_t size = link.input.size();
    size_t at = 0;
    // The greeting first, byte by byte as it arrives.
    while (link.state == EditLinkState::Greeting && at < size) {
        // greetingMatched carries over between calls, so the greeting may arrive in pieces. It
        // stays inside the array because the full match ends the Greeting state.
        if (data[at] != static_cast<unsigned char>(serverGreeting[link.greetingMatched])) {
            why = "the server's greeting is not the sync editor's";
            return false;
        }
        ++at;
        if (++link.greetingMatched == serverGreetingLength) greeted(link, host);
    }
    const int32_t trackCount = int32_t(link.settings.trackNames.size());
    // Bytes that came right behind the greeting are handled in the same call, since greeted has
    // just changed the state.
    while (link.state == EditLinkState::Connected && at < size) {
        const unsigned char command = data[at];
        const size_t need = commandSize(command);
        if (need == 0) {
            why = "unknown command " + std::to_string(command);
            return false;
        }
        // An incomplete command stays for the next read. With 7 bytes holding a 5-byte row command
        // and 2 bytes of another, `at` stops at 5 and the 2 are kept.
        if (size - at < need) break;
        const unsigned char* p = data + at + 1;
        at += need;
        link.editorSpoke = true;
        switch (command) {
            case setKeyCommand:
            case deleteKeyCommand: {
                const uint32_t track = readU32(p);
                const uint32_t row = readU32(p + 4);
                // Compared unsigned, so a track sent as -1 reads as 4294967295 and is refused too.
                // Commands applied before a refused one stay applied.
                if (track >= uint32_t(trackCount)) {
                    why = "track " + std::to_string(track) + " was never requested";
                    return false;
                }
                // Checked before the cast to int32_t, which would turn larger values into negative
                // rows.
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
                // The value travels as a bit pattern; copying the bytes keeps it exact, where an
                // assignment would convert the integer's number.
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
    // Removes only what was consumed. On the false returns the input is left alone, as the caller
    // drops the link and that clears it.
    link.input.erase(link.input.begin(), link.input.begin() + ptrdiff_t(at));
    return true;
}

// Reads what has arrived (within the budget) and applies it.
void receive(EditLink& link, const EditLinkHost& host, bool& seeked) {
    unsigned char buffer[16 * 1024];
    // Bounds the work of one update; what is left waits in the socket for the next one.
    size_t budget = editLinkReadBudget;
    while (budget > 0 && link.socket != netNoSocket) {
        size_t n = 0;
        std::string failure;
        const NetTransfer result =
            netReceive(link.socket, buffer, budget < sizeof buffer ? budget : sizeof buffer, n, failure);
        if (result == NetTransfer::wouldBlock) return;
        if (result != NetTransfer::moved) {
            // Read before drop, which resets the state to Idle.
            const bool greeting = link.state == EditLinkState::Greeting;
            drop(link, result == NetTransfer::closed
                           ? (greeting ? "closed during the greeting (is another show connected?)"
                                       : "the editor closed the connection")
                           : "connection failed: " + failure);
            return;
        }
        budget -= n;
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

// Leaves the link Idle and reusable: a later editLinkUpdate connects again once nextAttempt has
// passed.
void closeEditLink(EditLink& link) { rest(link); }

EditLink::~EditLink() { closeEditLink(*this); }

// `row` is the show's position in rows and may be NaN, in which case none is sent. One call can
// pass through several states, and each wait returns at once to be resumed by the next call.
void editLinkUpdate(EditLink& link, const EditLinkHost& host, double row, bool playing) {
    const double time = monotonicSeconds();
    if (link.state == EditLinkState::Idle) {
        if (time < link.nextAttempt) return;
        startLookup(link, time);
    }
    if (link.state == EditLinkState::Resolving) {
        std::string why = "no address";
        const NetStatus status = netLookupStatus(link.lookup, why);
        if (status == NetStatus::pending) return;
        if (status == NetStatus::failed) {
            unreachable(link, why);
            return;
        }
        if (!connectNext(link, time, why)) {
            unreachable(link, why);
            return;
        }
    }
    // Loops so that when one address fails or times out, the next is started and checked in the
    // same update.
    while (link.state == EditLinkState::Connecting) {
        std::string why;
        const NetStatus status = netConnectionStatus(link.socket, why);
        if (status == NetStatus::pending) {
            if (time < link.phaseDeadline) return;
            why = "connection timed out";
        }
        if (status == NetStatus::done) {
            link.state = EditLinkState::Greeting;
            link.phaseDeadline = time + link.settings.patienceSeconds;
            // Queued first on an empty queue, so it precedes every command. The flush below starts
            // sending it in this same call.
            queue(link, std::vector<unsigned char>(clientGreeting, clientGreeting + sizeof clientGreeting - 1));
            break;
        }
        closeNetSocket(link.socket);
        if (!connectNext(link, time, why)) {
            unreachable(link, why);
            return;
        }
    }

    bool seeked = false;
    // A link left Idle by a failed startLookup also gets here: its queue is empty, so nothing is
    // sent, and the state check further down returns.
    if (!flush(link)) {
        drop(link, "cannot send to the editor");
        return;
    }
    receive(link, host, seeked);
    // Tested after receive, so a greeting completed in this very update still counts, even at the
    // deadline.
    if (link.state == EditLinkState::Greeting && time >= link.phaseDeadline) {
        drop(link, "no greeting from the server");
        return;
    }
    if (link.state != EditLinkState::Connected) return;
    // The editor opens with its pause and its cursor; until it has spoken
    // (or an editor that does not has had its time) the show's row would
    // only move the cursor away from where the maker left it.
    const bool editorFirst = !link.editorSpoke && time < link.greetedAt + link.settings.retrySeconds;
    // After a seek, `row` still holds the position from before it; sending that would pull the
    // editor's cursor back.
    if (playing && !seeked && !editorFirst && !std::isnan(row)) {
        // The clock's position goes through whole sample frames, so a seek to
        // row r can read back a sample short of r.
        const double whole = std::floor(row + rowTolerance);
        // Clamped before converting, because casting a double outside the integer's range is
        // undefined. NaN was excluded above.
        const int64_t current = whole >= 0.0 && whole <= double(INT32_MAX) ? int64_t(whole)
                                : whole < 0.0                              ? 0
                                                                           : INT32_MAX;
        // Sends once per whole row, however many updates fall within it.
        if (current != link.sentRow) {
            std::vector<unsigned char> command{setRowCommand};
            putU32(command, uint32_t(current));
            queue(link, std::move(command));
            link.sentRow = current;
        }
    }
    // Also sends the track requests queued by greeted during this update.
    if (!flush(link)) drop(link, "cannot send to the editor");
}
