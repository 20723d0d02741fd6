// The link to the sync editor (GNU Rocket's protocol): the show is the
// editor's client; it takes the editor's keys, follows its cursor and its
// pause, tells it the row while playing, and saves the tracks on its command.
//
// Contract: editLinkUpdate is called once per frame on the thread that owns
// the tracks, between frames, and never waits: the editor's name is resolved
// in the background, sockets are non-blocking, a connection is attempted at
// most once per retry interval (every resolved address in turn), and one
// update reads at most editLinkReadBudget bytes. Each command (the greeting
// first) is handed to the socket in a send of its own. Whole commands are applied
// through the host's callbacks in the order they arrived, within the update;
// a command split across reads waits for its remainder. After the greeting the
// link asks the host to empty its tracks, then requests every track by name,
// once per connection, so the editor's keys replace the show's. Track numbers
// given to the host are indices into settings.trackNames. While the host is
// playing, the link sends the row whenever its whole part changes - not in an
// update that seeked, and not before the editor has sent its first command on
// a connection (its pause and cursor) or a retry interval has passed. It never
// sends PAUSE.
// Failures: anything that is not the protocol (a wrong greeting, an unknown
// command, a track never requested, an interpolation of 4 or more, a row
// beyond int32) drops the connection with one line on stderr, as does the
// editor closing it; the tracks keep their keys and the link connects again
// later. An editor that cannot be reached, or the same fault again, is
// reported once until a connection succeeds. Without updates nothing is opened; nothing ever listens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "sync/sync.h"

// What the link acts on, supplied by the show; a null callback is skipped.
struct EditLinkHost {
    void* user;
    void (*clearTracks)(void* user);
    void (*setKey)(void* user, int track, TrackKey key);
    void (*deleteKey)(void* user, int track, int32_t row);
    void (*seek)(void* user, int32_t row);
    void (*setPaused)(void* user, bool paused);
    // Writes the tracks; false when it could not (the host says why).
    bool (*saveTracks)(void* user);
};

struct EditLinkSettings {
    std::string host = "localhost";
    int port = 1338;
    std::vector<std::string> trackNames;  // in the show's order; requested in this order
    double retrySeconds = 1.0;            // between connection attempts
    double patienceSeconds = 3.0;         // for one address to connect, and for the greeting
};

constexpr size_t editLinkReadBudget = 64 * 1024;

enum class EditLinkState { Idle, Resolving, Connecting, Greeting, Connected };

struct EditLink {
    EditLinkSettings settings;
    EditLinkState state = EditLinkState::Idle;
    NetSocket socket = netNoSocket;
    double nextAttempt = 0.0;          // monotonic seconds
    double phaseDeadline = 0.0;        // of the connect or the greeting under way
    NetLookup* lookup = nullptr;       // the name lookup under way, or its result
    size_t nextAddress = 0;            // the next of its addresses to try
    std::vector<unsigned char> input;  // received, not yet parsed
    // Commands not yet sent, one to an element: each goes to the socket in
    // sends of its own, as a message-based transport needs.
    std::deque<std::vector<unsigned char>> output;
    size_t outputSent = 0;   // bytes of the first already sent
    size_t outputBytes = 0;  // in all of output
    size_t greetingMatched = 0;
    int64_t sentRow = -1;      // the last row told to the editor
    bool editorSpoke = false;  // a command came since the greeting
    double greetedAt = 0.0;
    bool unreachableReported = false;
    std::string lastComplaint;  // the last drop reported; repeats are not
    int connections = 0;        // greetings completed

    EditLink() = default;
    EditLink(const EditLink&) = delete;
    EditLink& operator=(const EditLink&) = delete;
    ~EditLink();  // closes, as closeEditLink
};

// A link that has done nothing yet; the first update starts connecting.
std::unique_ptr<EditLink> newEditLink(const EditLinkSettings& settings);
// `row` is the clock's row at the start of the frame; `playing` whether the
// show is running (not paused).
void editLinkUpdate(EditLink& link, const EditLinkHost& host, double row, bool playing);
// Closes the connection and abandons a lookup under way.
void closeEditLink(EditLink& link);
