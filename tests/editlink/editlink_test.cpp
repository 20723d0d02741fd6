// The editor link against an editor stand-in on 127.0.0.1: the greeting,
// commands split and merged, the connect sequence, the row while playing,
// saving, malformed input, the editor going away, and no editor at all.
#include "editlink/editlink.h"
#include "editlink/editlink_testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sync/track_data.h"
#include "tests/editlink/editor_stand_in.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Valid track indices run from 0 to 21, so the malformed cases further down use 22 as the first
// index out of range.
constexpr int trackCount = 22;

// Row, value and kind in one string, so that a failed comparison prints readable keys. %g keeps
// six significant digits: 1e9f becomes "1e+09", and values differing only beyond the sixth digit
// would compare equal.
std::string describe(const TrackKey& key) {
    char text[80];
    std::snprintf(text, sizeof text, "%d %g %d", key.row, double(key.value), key.kind);
    return text;
}

// The show's side: 22 tracks changed through the sync operations, and a log
// of what the link asked for.
struct FakeShow {
    std::vector<std::string> names;
    std::vector<Track> tracks;
    std::vector<std::string> log;
    std::string exportDir;

    // All names go in before the first track, because each track points at its name's characters.
    // A later push_back could move the strings and leave those pointers dangling. Copying a
    // FakeShow would likewise leave the copy's tracks pointing into the original's names.
    FakeShow() {
        for (int i = 0; i < trackCount; ++i) names.push_back("track" + std::to_string(i));
        for (const std::string& name : names) tracks.push_back({const_cast<char*>(name.c_str()), nullptr, 0});
    }
    ~FakeShow() {
        for (Track& track : tracks) clearKeys(&track);
    }

    // The callbacks capture nothing, so the user pointer that host() puts first is their only way
    // to the show. A host must therefore not outlive its FakeShow.
    static FakeShow& of(void* user) { return *static_cast<FakeShow*>(user); }
    EditLinkHost host() {
        return {this,
                [](void* user) {
                    for (Track& track : of(user).tracks) clearKeys(&track);
                    of(user).log.push_back("clear");
                },
                [](void* user, int track, TrackKey key) {
                    // The index is used as it comes, which relies on the link refusing tracks
                    // outside 0 to 21 before it calls. The malformed-input test sends track 22 to
                    // hold it to that.
                    setKey(&of(user).tracks[size_t(track)], key);
                    of(user).log.push_back("key " + std::to_string(track) + " " + describe(key));
                },
                [](void* user, int track, int32_t row) {
                    deleteKey(&of(user).tracks[size_t(track)], row);
                    of(user).log.push_back("delete " + std::to_string(track) + " " + std::to_string(row));
                },
                [](void* user, int32_t row) { of(user).log.push_back("seek " + std::to_string(row)); },
                [](void* user, bool paused) { of(user).log.push_back(paused ? "pause" : "play"); },
                [](void* user) {
                    FakeShow& show = of(user);
                    show.log.push_back("save");
                    // With no folder set, a save succeeds and writes nothing, so the command tests
                    // can send saves without touching the disk.
                    if (show.exportDir.empty()) return true;
                    std::vector<const char*> names;
                    std::vector<const Track*> tracks;
                    for (size_t i = 0; i < show.tracks.size(); ++i) {
                        names.push_back(show.names[i].c_str());
                        tracks.push_back(&show.tracks[i]);
                    }
                    std::string error;
                    // The "sync" prefix must match the one given to loadTracksFromFolder in the
                    // save test, or the files would not be found again.
                    const bool saved =
                        saveTracksToFolder(show.exportDir, "sync", names.data(), tracks.data(), trackCount, error);
                    EXPECT_TRUE(saved) << error;
                    return saved;
                }};
    }

    // Keys come out in stored order, not sorted here, so comparing the result also checks that the
    // track keeps its rows ascending.
    std::vector<std::string> keysOf(int track) const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < tracks[size_t(track)].keyCount; ++i)
            out.push_back(describe(tracks[size_t(track)].keys[i]));
        return out;
    }
};

// Lines of `text` holding `containing` (every line for "").
size_t countLines(const std::string& text, const std::string& containing) {
    size_t count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, and a closing newline adds no empty line:
        // "a\nb" has two lines, "a\n" has one, and an empty text none.
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(containing) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

class EditLinkTest : public ::testing::Test {
protected:
    EditorStandIn editor;
    FakeShow show;
    std::unique_ptr<EditLink> link;

    EditLinkSettings settingsFor(uint16_t port, double patience = 2.0) {
        EditLinkSettings settings;
        settings.host = "127.0.0.1";
        settings.port = port;
        settings.trackNames = show.names;
        // Retries are this short so that a dropped link comes back well within the five seconds a
        // test waits, and so that a 200 ms window has room for several failed attempts.
        settings.retrySeconds = 0.02;
        settings.patienceSeconds = patience;
        return settings;
    }

    // Updates the link, as frames would, until `done` or five seconds pass.
    bool pump(const std::function<bool()>& done, double row = 0.0, bool playing = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const EditLinkHost host = show.host();
        while (std::chrono::steady_clock::now() < deadline) {
            // The update runs before the condition is checked, so at least one frame always
            // passes. Row and playing stay the same on every frame, which lets a test see that an
            // unchanged row is not sent twice.
            editLinkUpdate(*link, host, row, playing);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // The editor started and the link connected, every track requested and
    // the editor's connect sequence applied.
    void connect(size_t logEntriesAfter = 1) {
        editor.start();
        link = newEditLink(settingsFor(editor.port));
        ASSERT_TRUE(pump([&] {
            return editLinkConnected(*link) && editor.requestedNames().size() == trackCount &&
                   show.log.size() >= logEntriesAfter;
        }));
    }
};

// ---- the greeting

TEST_F(EditLinkTest, GreetingDecidesWhetherTheLinkStands) {
    // The wrong greeting has the same length as the right one and differs in its last byte. The
    // short one is a correct beginning, so only running out of patience can end it; 0.2 seconds
    // keeps that case quick.
    const struct {
        const char* what;
        const char* reply;
        double patience;
        const char* complaint;  // null: the link stands
    } cases[] = {
        {"the editor's greeting", "hello, demo!", 2.0, nullptr},
        {"one byte wrong", "hello, demo?", 2.0, "greeting"},
        {"another server", "HTTP/1.1 400 Bad Request\r\n", 2.0, "greeting"},
        {"a greeting cut short", "hello", 0.2, "no greeting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorStandIn server;
        server.reply = c.reply;
        server.start();
        FakeShow fresh;
        link = newEditLink(settingsFor(server.port, c.patience));
        CaptureStderr();
        const EditLinkHost host = fresh.host();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // For a refused greeting the second accepted connection is the proof: the link must have
        // dropped the first and tried again, and its complaint is printed by then.
        const auto finished = [&] {
            return c.complaint == nullptr ? editLinkConnected(*link) && server.requestedNames().size() == trackCount
                                          : server.acceptedCount() >= 2;
        };
        while (!finished() && std::chrono::steady_clock::now() < deadline) {
            editLinkUpdate(*link, host, 0.0, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The capture is ended before any ASSERT can leave the test, because GoogleTest allows
        // only one stderr capture at a time and an open one would break the next.
        const std::string said = GetCapturedStderr();
        ASSERT_TRUE(finished());
        EXPECT_GE(server.greeted, 1) << "the client's greeting is exactly the editor's";
        if (c.complaint == nullptr) {
            EXPECT_EQ(server.requestedNames(), fresh.names);
            EXPECT_EQ(fresh.log, std::vector<std::string>{"clear"});
            EXPECT_EQ(countLines(said, "connected"), 1u) << said;
        } else {
            // Dropped, nothing emptied or requested, and tried again.
            EXPECT_TRUE(fresh.log.empty());
            EXPECT_GE(countLines(said, c.complaint), 1u) << said;
        }
        // The link belongs to the fixture and would outlive this case's server and show, so it
        // goes before them.
        link.reset();
        server.stop();
    }
}

TEST_F(EditLinkTest, TheEditorIsFoundByName) {
    // The name is looked up off the frame; where it has several addresses
    // (::1 and 127.0.0.1) the ones refused are passed over.
    editor.start();
    EditLinkSettings settings = settingsFor(editor.port);
    settings.host = "localhost";
    link = newEditLink(settings);
    ASSERT_TRUE(pump([&] { return editLinkConnected(*link) && editor.requestedNames().size() == trackCount; }));
}

// ---- commands

struct CommandCase {
    Bytes bytes;
    std::string logged;
};

// The order matters to the merged test: row 7 of track 2 is set, replaced, then deleted, while row
// 9 of track 21 stays. The seek uses 0x7fffffff, the largest row a signed 32-bit number holds; the
// malformed cases start one above it.
const std::vector<CommandCase>& commandCases() {
    static const std::vector<CommandCase> cases = {
        {setKeyBytes(2, 7, 2.5f, 1), "key 2 7 2.5 1"},
        {setKeyBytes(21, 9, -1.0f, 3), "key 21 9 -1 3"},
        {setKeyBytes(2, 7, 0.25f, 0), "key 2 7 0.25 0"},
        {deleteKeyBytes(2, 7), "delete 2 7"},
        {setRowBytes(0x7fffffff), "seek 2147483647"},
        {pauseBytes(1), "pause"},
        {pauseBytes(0), "play"},
        {saveBytes(), "save"},
    };
    return cases;
}

TEST_F(EditLinkTest, EveryCommandSplitAtEveryByteIsAppliedOnceWhole) {
    connect();
    for (const CommandCase& c : commandCases()) {
        // A command of n bytes has n - 1 cuts: 13 for a key (14 bytes), 8 for a deletion, 4 for a
        // seek, 1 for a pause. The one-byte save has none, so only the merged test applies it.
        for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
            SCOPED_TRACE(c.logged + ", cut after byte " + std::to_string(cut));
            const size_t before = show.log.size();
            editor.send(Bytes(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(cut)));
            // Waiting until the link holds exactly the first part proves that it arrived and was
            // left alone. Without this, both parts could arrive together and nothing would have
            // been split.
            ASSERT_TRUE(pump([&] { return link->input.size() == cut; }));
            EXPECT_EQ(show.log.size(), before) << "applied before it was whole";
            editor.send(Bytes(c.bytes.begin() + ptrdiff_t(cut), c.bytes.end()));
            // The wait ends at the first new entry; the checks after it then rule out a second one
            // and any leftover bytes that would upset the next cut.
            ASSERT_TRUE(pump([&] { return show.log.size() > before; }));
            EXPECT_EQ(show.log.size(), before + 1);
            EXPECT_EQ(show.log.back(), c.logged);
            EXPECT_TRUE(link->input.empty());
        }
    }
    EXPECT_TRUE(editLinkConnected(*link));
}

TEST_F(EditLinkTest, MergedCommandsAreAppliedInOrderAndSeenByTheNextFrame) {
    connect();
    Bytes merged;
    // Starts from what connecting has already logged, the "clear", so the whole log can be
    // compared.
    std::vector<std::string> expected = show.log;
    for (const CommandCase& c : commandCases()) {
        merged = merged + c.bytes;
        expected.push_back(c.logged);
    }
    editor.send(merged);
    ASSERT_TRUE(pump([&] { return show.log.size() == expected.size(); }));
    EXPECT_EQ(show.log, expected);
    // The keys changed through the tracks themselves: 2 lost row 7, 21 has 9.
    EXPECT_TRUE(show.keysOf(2).empty());
    EXPECT_EQ(show.keysOf(21), std::vector<std::string>{"9 -1 3"});
    // Row 8 is sent before row 6, so the order expected below comes from the insertion and not
    // from the order of arrival.
    editor.send(setKeyBytes(2, 4, 1.0f, 1) + setKeyBytes(2, 8, 5.0f, 0) + setKeyBytes(2, 6, 3.0f, 2));
    ASSERT_TRUE(pump([&] { return show.tracks[2].keyCount == 3; }));
    EXPECT_EQ(show.keysOf(2), (std::vector<std::string>{"4 1 1", "6 3 2", "8 5 0"}));
    // Row 5 is halfway between row 4 (value 1) and row 6 (value 3): 1 + 0.5 * (3 - 1) = 2.
    EXPECT_EQ(valueAtRow(&show.tracks[2], 5.0), 2.0);
}

TEST_F(EditLinkTest, TheConnectSequenceReplacesTheShowsKeys) {
    // Keys the show had beforehand. Track 0 gets a new key at another row and track 21 gets none,
    // so the checks catch both a merge with old keys and a track that was left unemptied.
    setKey(&show.tracks[0], {0, 1.0f, Linear});
    setKey(&show.tracks[0], {5, 2.0f, Hold});
    setKey(&show.tracks[21], {3, 9.0f, Hold});
    editor.onConnect = pauseBytes(1) + setRowBytes(100) + setKeyBytes(0, 1, 3.0f, 0) + setKeyBytes(5, 2, 4.0f, 2);
    connect(5);
    EXPECT_EQ(show.log, (std::vector<std::string>{"clear", "pause", "seek 100", "key 0 1 3 0", "key 5 2 4 2"}));
    EXPECT_EQ(show.keysOf(0), std::vector<std::string>{"1 3 0"});
    EXPECT_EQ(show.keysOf(5), std::vector<std::string>{"2 4 2"});
    EXPECT_TRUE(show.keysOf(21).empty());
}

TEST_F(EditLinkTest, WhilePlayingTheEditorHearsEachNewWholeRowButNoEchoOfItsSeek) {
    editor.onConnect = pauseBytes(1) + setRowBytes(0);
    connect(3);
    const EditLinkHost host = show.host();
    const struct {
        double row;
        bool playing;
    } frames[] = {{10.2, true}, {10.7, true}, {10.9995, true}, {12.5, false}, {12.9, true}, {-3.0, false}};
    // Of these frames 10.2 reports row 10, 10.7 is still row 10 and stays silent, 10.9995 already
    // counts as row 11, and 12.9 reports row 12. The frames at 12.5 and -3.0 are not playing and
    // report nothing.
    for (const auto& f : frames) editLinkUpdate(*link, host, f.row, f.playing);
    ASSERT_TRUE(pump([&] { return editor.reportedRows().size() >= 3; }, 12.9, true));
    // The editor moves the cursor: the frame that seeks does not send its
    // old row back, and the seeked row is not repeated.
    editor.send(setRowBytes(50));
    // The seek must be readable before the single update that follows. Pumping instead could run a
    // frame at 13.4 before the seek arrives, and row 13 would be reported.
    ASSERT_TRUE(waitForInput(link->socket, 5000));
    editLinkUpdate(*link, host, 13.4, true);
    ASSERT_EQ(show.log.back(), "seek 50");
    // Row 50 is where the editor itself put the cursor, so this frame sends nothing; 51.0 is the
    // first row that is news to it.
    editLinkUpdate(*link, host, 50.4, true);
    editLinkUpdate(*link, host, 51.0, true);
    ASSERT_TRUE(pump([&] { return editor.reportedRows().size() >= 4; }, 51.0, true));
    EXPECT_EQ(editor.reportedRows(), (std::vector<uint32_t>{10, 11, 12, 51}));
    EXPECT_TRUE(editor.unexpected.empty()) << "the link sent something besides its requests and rows";
}

TEST_F(EditLinkTest, TheShowsRowWaitsForTheEditorsOpening) {
    // An editor that stays silent after the greeting, with a long grace.
    editor.start();
    EditLinkSettings settings = settingsFor(editor.port);
    settings.retrySeconds = 30.0;
    link = newEditLink(settings);
    ASSERT_TRUE(
        pump([&] { return editLinkConnected(*link) && editor.requestedNames().size() == trackCount; }, 7.5, true));
    // Twenty frames at row 8 while the editor is silent. Had the link sent or queued them, or the
    // row 7 of the frames before, they would show up ahead of the 9 expected at the end.
    for (int i = 0; i < 20; ++i) editLinkUpdate(*link, show.host(), 8.5, true);
    editor.send(pauseBytes(0));
    ASSERT_TRUE(pump([&] { return !editor.reportedRows().empty(); }, 9.5, true));
    EXPECT_EQ(editor.reportedRows(), std::vector<uint32_t>{9});
}

TEST_F(EditLinkTest, SavedTracksLoadBackFromTheFolder) {
    // The process id keeps test runs going on at the same time out of each other's folder; the
    // removal clears what an earlier process with the same id may have left.
    const fs::path folder = fs::temp_directory_path() / ("editlink-save-" + std::to_string(getpid()));
    fs::remove_all(folder);
    show.exportDir = folder.string();
    editor.onConnect = setKeyBytes(0, 0, 1.0f, 1) + setKeyBytes(0, 64, -2.5f, 2) + setKeyBytes(13, 7, 1e9f, 3);
    connect(4);
    editor.send(saveBytes());
    // The entry is logged before the files are written, but the condition is checked only after
    // the update has returned, so the save has finished by then.
    ASSERT_TRUE(pump([&] { return show.log.back() == "save"; }));

    FakeShow loaded;
    // Every track starts with a key that was never saved. Loading must replace it, also in the 20
    // tracks saved without keys, and the returned count of 22 shows that those were loaded too.
    for (Track& track : loaded.tracks) setKey(&track, {1, 42.0f, Hold});
    std::vector<const char*> names;
    std::vector<Track*> tracks;
    for (int i = 0; i < trackCount; ++i) {
        names.push_back(loaded.names[size_t(i)].c_str());
        tracks.push_back(&loaded.tracks[size_t(i)]);
    }
    EXPECT_EQ(loadTracksFromFolder(folder.string(), "sync", names.data(), tracks.data(), trackCount), trackCount);
    for (int i = 0; i < trackCount; ++i) EXPECT_EQ(loaded.keysOf(i), show.keysOf(i)) << i;
    EXPECT_EQ(loaded.keysOf(13), std::vector<std::string>{"7 1e+09 3"});
    fs::remove_all(folder);
}

// ---- failures

TEST_F(EditLinkTest, MalformedInputDropsTheLinkKeepsTheKeysAndRetries) {
    const struct {
        const char* what;
        Bytes bytes;
        const char* complaint;
    } cases[] = {
        {"unknown command byte", {9, 0, 0, 0}, "unknown command 9"},
        {"key for a track never requested", setKeyBytes(22, 1, 1.0f, 0), "never requested"},
        {"deletion in a track never requested", deleteKeyBytes(0xffffffff, 1), "never requested"},
        {"interpolation 4", setKeyBytes(0, 1, 1.0f, 4), "interpolation 4"},
        {"interpolation 255", setKeyBytes(0, 1, 1.0f, 255), "interpolation 255"},
        {"key row beyond the format", setKeyBytes(0, 0x80000000u, 1.0f, 0), "beyond"},
        {"deleted row beyond the format", deleteKeyBytes(1, 0xffffffffu), "beyond"},
        {"cursor row beyond the format", setRowBytes(0x80000000u), "beyond"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorStandIn server;
        // Gives the show a key to keep, and its arrival tells the test that the connect sequence
        // is through.
        server.onConnect = setKeyBytes(1, 4, 2.0f, 1);
        server.start();
        FakeShow fresh;
        link = newEditLink(settingsFor(server.port));
        const EditLinkHost host = fresh.host();
        // The same loop as pump(), but on this case's own show. It never plays, so no rows are
        // reported.
        const auto until = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                editLinkUpdate(*link, host, 0.0, false);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return done();
        };
        ASSERT_TRUE(until([&] { return fresh.tracks[1].keyCount == 1; }));
        // Capturing starts once the link stands and ends as soon as it is down, so neither the
        // first connection's message nor the retry's falls into the text where one line is
        // expected.
        CaptureStderr();
        // A valid key in the same burst, before the fault, still counts.
        server.send(setKeyBytes(1, 8, 3.0f, 0) + c.bytes + setKeyBytes(1, 12, 4.0f, 0));
        const bool dropped = until([&] { return !editLinkConnected(*link); });
        const std::string said = GetCapturedStderr();
        ASSERT_TRUE(dropped);
        EXPECT_EQ(countLines(said, "editor link"), 1u) << said;
        EXPECT_EQ(countLines(said, c.complaint), 1u) << said;
        // Row 8 came before the fault and stays; row 12 came after it in the same burst and is
        // discarded with the rest of the input.
        EXPECT_EQ(fresh.keysOf(1), (std::vector<std::string>{"4 2 1", "8 3 0"}));
        // Dropping the link does not empty the tracks: the single "clear" is the one from
        // connecting.
        EXPECT_EQ(std::count(fresh.log.begin(), fresh.log.end(), "clear"), 1);
        ASSERT_TRUE(until([&] { return server.acceptedCount() == 2 && editLinkConnected(*link); }));
        link.reset();
        server.stop();
    }
}

TEST_F(EditLinkTest, TheEditorGoingAwayLeavesTheKeysAndItsReturnIsNoticed) {
    editor.onConnect = setKeyBytes(3, 10, 6.0f, 1);
    connect(2);
    ASSERT_EQ(show.keysOf(3), std::vector<std::string>{"10 6 1"});

    // The editor closes the connection but stays.
    editor.closeClient();
    ASSERT_TRUE(pump([&] { return !editLinkConnected(*link); }));
    EXPECT_EQ(show.keysOf(3), std::vector<std::string>{"10 6 1"});
    // Connecting again replaces the keys: wait until the editor's have arrived.
    ASSERT_TRUE(pump([&] {
        return editLinkConnected(*link) && editor.acceptedCount() == 2 &&
               show.keysOf(3) == std::vector<std::string>{"10 6 1"};
    }));

    // The editor quits: every attempt is refused, reported once.
    CaptureStderr();
    editor.stop();
    ASSERT_TRUE(pump([&] { return !editLinkConnected(*link); }));
    const auto away = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // Used as a timer: the condition is the clock, so the link goes on retrying for 200 ms and the
    // result does not matter.
    pump([&] { return std::chrono::steady_clock::now() > away; });
    EXPECT_EQ(show.keysOf(3), std::vector<std::string>{"10 6 1"});

    // It comes back on the same port with other keys.
    editor.onConnect = setKeyBytes(3, 20, 7.0f, 0);
    editor.start();
    ASSERT_TRUE(pump([&] { return editLinkConnected(*link) && show.keysOf(3) == std::vector<std::string>{"20 7 0"}; }));
    const std::string said = GetCapturedStderr();
    EXPECT_EQ(countLines(said, "cannot reach"), 1u) << said;
    EXPECT_EQ(countLines(said, "connected to the editor"), 1u) << said;
    EXPECT_EQ(editor.requestedNames(), show.names);
}

TEST_F(EditLinkTest, WithoutAnEditorTheLinkOnlyRetries) {
    link = newEditLink(settingsFor(unusedPort()));
    CaptureStderr();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // The frames are playing at row 5, to show that this causes neither output nor callbacks while
    // there is no connection.
    pump([&] { return std::chrono::steady_clock::now() > until; }, 5.0, true);
    const std::string said = GetCapturedStderr();
    EXPECT_FALSE(editLinkConnected(*link));
    EXPECT_TRUE(show.log.empty());
    EXPECT_EQ(countLines(said, "cannot reach"), 1u) << said;
    // An empty search text matches every line, so the "cannot reach" message is the only thing
    // printed.
    EXPECT_EQ(countLines(said, ""), 1u) << said;
}

}  // namespace
