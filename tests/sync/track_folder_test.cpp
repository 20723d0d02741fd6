// Track folders: saving atomically without following links, and loading
// only whole, playable files, by UTF-8 names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sync/sync.h"
#include "sync/track_data.h"
#include "tests/support/file_links.h"
#include "tests/support/track_data.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Opening the stream empties a file that already exists, and the stream's end closes it, so the
// bytes are written when the function returns.
void writeBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as no bytes at all, which differs from an empty track's
// four-byte file.
std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes a copy and lengthens it by one byte, so that the file no longer fits its own key count.
std::vector<unsigned char> withTrailingByte(std::vector<unsigned char> bytes) {
    bytes.push_back(0);
    return bytes;
}

// The path as our code takes names: UTF-8 (on Windows string() would give
// the ANSI code page's).
std::string utf8(const fs::path& path) {
    // u8string gives char8_t, which does not convert to std::string by itself, so the bytes are
    // copied one by one.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A set makes the comparison independent of the order in which the system lists a folder. It also
// shows leftovers, such as a temporary file that a save did not remove.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Gives each test a folder of its own and three named tracks without keys. A test fills the tracks
// it needs, and save and load pass all three on in the order of the names.
class TrackFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // create_directory returns false when the folder already exists, so the loop goes on until
        // a new one was made, and tests running side by side do not share a folder.
        do scratch = fs::temp_directory_path() / ("track-folder-" + std::to_string(random()));
        while (!fs::create_directory(scratch));
        // The track's name is a pointer to char without const, hence the cast. It points at a
        // string literal, which must not be written to or freed.
        for (int i = 0; i < 3; ++i) tracks[i] = Track{const_cast<char*>(names[i]), nullptr, 0};
    }
    void TearDown() override {
        // Keys set by a test are freed here, so a test has to release just the tracks it loads
        // into. remove_all removes a symbolic link itself and leaves its target.
        for (Track& track : tracks) releaseKeys(track);
        fs::remove_all(scratch);
    }
    bool save(const fs::path& dir, std::string& error) {
        const Track* const list[] = {&tracks[0], &tracks[1], &tracks[2]};
        return saveTracksToFolder(utf8(dir), "sync", names, list, 3, error);
    }
    // The caller's array must have three tracks. The result is the number of tracks taken from
    // files, not an error code.
    int load(const fs::path& dir, Track* into) {
        Track* const list[] = {&into[0], &into[1], &into[2]};
        return loadTracksFromFolder(utf8(dir), "sync", names, list, 3);
    }

    fs::path scratch;
    // The dot in the first name checks that it stays part of the file name, as in sync_cam.x.vemb,
    // and is not taken for an extension.
    const char* names[3] = {"cam.x", "scene", "bd"};
    Track tracks[3];
};

TEST_F(TrackFolder, SavedTracksLoadBackAndReplaceOldFilesWholly) {
    setKey(&tracks[0], {0, 1.5f, Linear});
    setKey(&tracks[0], {32, -4.0f, Smoothstep});
    setKey(&tracks[1], {7, 777.0f, Hold});
    const fs::path dir = scratch / "tracks";
    // An older, longer file stands where one is written.
    fs::create_directory(dir);
    // 400 old bytes stand where a one-key track goes. Writing over their start without shortening
    // the file would leave a tail, which the byte comparison below would find.
    writeBytes(dir / "sync_scene.vemb", std::vector<unsigned char>(400, 0xAB));
    std::string error;
    ASSERT_TRUE(save(dir, error)) << error;
    // The names must match exactly, so a temporary file left in the folder fails the test.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"sync_cam.x.vemb", "sync_scene.vemb", "sync_bd.vemb"}));
    EXPECT_EQ(readBytes(dir / "sync_scene.vemb"), encodeTrackData(tracks[1].keys, 1));
    // A track without keys is still written, as a zero count of four bytes, so that loading can
    // tell it from a missing file.
    EXPECT_EQ(readBytes(dir / "sync_bd.vemb"), (std::vector<unsigned char>{0, 0, 0, 0}));

    Track loaded[3];
    for (int i = 0; i < 3; ++i) {
        loaded[i] = Track{const_cast<char*>(names[i]), nullptr, 0};
        // Each target starts with a key that no saved track has. Loading must replace it, also for
        // the third track, whose file holds no keys and which must end up empty.
        setKey(&loaded[i], {3, 3.0f, Hold});
    }
    EXPECT_EQ(load(dir, loaded), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(loaded[i].keyCount, tracks[i].keyCount) << names[i];
        for (int32_t k = 0; k < loaded[i].keyCount; ++k) {
            EXPECT_EQ(loaded[i].keys[k].row, tracks[i].keys[k].row);
            EXPECT_EQ(loaded[i].keys[k].value, tracks[i].keys[k].value);
            EXPECT_EQ(loaded[i].keys[k].kind, tracks[i].keys[k].kind);
        }
        releaseKeys(loaded[i]);
    }
}

TEST_F(TrackFolder, AMissingFolderIsCreatedAndALinkedOneRefused) {
    std::string error;
    ASSERT_TRUE(save(scratch / "fresh", error)) << error;
    // symlink_status does not follow links, so a link to a folder would not pass as a folder here.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(scratch / "fresh")));
    EXPECT_FALSE(isLink(scratch / "fresh"));
    EXPECT_EQ(listing(scratch / "fresh").size(), 3u);

    writeBytes(scratch / "plain file", {1, 2, 3});
    // A plain file in the folder's place must fail the save, and the message must name it.
    EXPECT_FALSE(save(scratch / "plain file", error));
    EXPECT_NE(error.find("plain file"), std::string::npos) << error;

    fs::create_directory(scratch / "elsewhere");
    // The checks above have already run by now, so a system without folder links skips the last
    // part alone.
    if (!makeFolderLink(scratch / "elsewhere", scratch / "linked")) GTEST_SKIP() << "this system makes no folder links";
    EXPECT_FALSE(save(scratch / "linked", error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // Failing is not enough: no file may have gone through the link before the save gave up.
    EXPECT_TRUE(listing(scratch / "elsewhere").empty());
}

TEST_F(TrackFolder, FolderNamesAreUtf8AllTheWayToTheSystem) {
    setKey(&tracks[1], {5, 2.0f, Linear});
    // Outside any 8-bit code page, and with a space.
    const fs::path dir = scratch / fs::path(u8"Spur \u00e4\u266b \u97f3");
    std::string error;
    ASSERT_TRUE(save(dir, error)) << error;
    ASSERT_TRUE(fs::is_directory(dir));
    // Listing by the same path object shows that the UTF-8 name passed to the save reached the
    // system as the same name and not as a garbled second folder.
    EXPECT_EQ(listing(dir), (std::set<std::string>{"sync_cam.x.vemb", "sync_scene.vemb", "sync_bd.vemb"}));
    EXPECT_EQ(readBytes(dir / "sync_scene.vemb"), encodeTrackData(tracks[1].keys, 1));
    Track loaded[3];
    for (int i = 0; i < 3; ++i) loaded[i] = Track{const_cast<char*>(names[i]), nullptr, 0};
    // The two tracks without keys count as loaded too, since their files exist and are whole.
    EXPECT_EQ(load(dir, loaded), 3);
    ASSERT_EQ(loaded[1].keyCount, 1);
    EXPECT_EQ(loaded[1].keys[0].row, 5);
    for (Track& track : loaded) releaseKeys(track);
}

TEST_F(TrackFolder, ALinkStandingAtAFileNameIsReplacedNotFollowed) {
    const fs::path dir = scratch / "tracks";
    fs::create_directory(dir);
    // The link's target lies outside the folder being saved. Writing through the link would change
    // these three bytes.
    writeBytes(scratch / "precious", {9, 9, 9});
    if (!makeFileLink(scratch / "precious", dir / "sync_bd.vemb")) GTEST_SKIP() << "this system makes no file links";
    std::string error;
    ASSERT_TRUE(save(dir, error)) << error;
    EXPECT_EQ(readBytes(scratch / "precious"), (std::vector<unsigned char>{9, 9, 9}));
    // The name must now be a file of its own; an untouched target alone would also fit a save that
    // had skipped this track.
    EXPECT_FALSE(isLink(dir / "sync_bd.vemb"));
    EXPECT_TRUE(fs::is_regular_file(dir / "sync_bd.vemb"));
}

TEST_F(TrackFolder, AMissingOrBrokenFileIsNamedAndItsTrackKept) {
    const std::vector<StoredKey> good = {{0, 1.0f, 1}, {4, 2.0f, 0}};
    // Each case puts one faulty file between two good ones. A count of 3 over two keys makes the
    // file too short, and the two keys at row 4 fail because rows must strictly increase. The kind
    // byte 0xff is read as signed, hence -1 in the complaint.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;  // empty with `absent`: no file
        bool absent;
        const char* complaint;
    } cases[] = {
        {"missing", {}, true, "missing"},
        {"shorter than its count", encodeTrack(3, good), false, "size"},
        {"bytes after the keys", withTrailingByte(encodeTrack(good)), false, "size"},
        {"no count", {1, 0}, false, "size"},
        {"rows out of order", encodeTrack({{4, 1.0f, 0}, {4, 2.0f, 0}}), false, "out of order"},
        {"a negative row", encodeTrack({{-1, 1.0f, 0}}), false, "out of order"},
        {"interpolation 4", encodeTrack({{0, 1.0f, 4}}), false, "interpolation 4"},
        {"interpolation -1", encodeTrack({{0, 1.0f, 0xff}}), false, "interpolation -1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratch / "load";
        // The folder is emptied for each case, so a file from the case before cannot stand in for
        // one that should be absent.
        fs::remove_all(dir);
        fs::create_directory(dir);
        writeBytes(dir / "sync_cam.x.vemb", encodeTrack(good));
        writeBytes(dir / "sync_bd.vemb", encodeTrack(good));
        if (!c.absent) writeBytes(dir / "sync_scene.vemb", c.bytes);
        Track loaded[3];
        for (int i = 0; i < 3; ++i) {
            loaded[i] = Track{const_cast<char*>(names[i]), nullptr, 0};
            // The key at row 3 marks the state before loading; the good files have rows 0 and 4,
            // so it shows whether a track was kept or replaced.
            setKey(&loaded[i], {3, 3.0f, Hold});
        }
        CaptureStderr();
        // The faulty file must not stop the others, so two of three load.
        EXPECT_EQ(load(dir, loaded), 2);
        const std::string said = GetCapturedStderr();
        // One line break means one complaint: the good files must cause none.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("sync_scene.vemb"), std::string::npos) << said;
        EXPECT_NE(said.find(c.complaint), std::string::npos) << said;
        // The refused track keeps its earlier key and is neither emptied nor partly filled.
        ASSERT_EQ(loaded[1].keyCount, 1);
        EXPECT_EQ(loaded[1].keys[0].row, 3);
        EXPECT_EQ(loaded[0].keyCount, 2);
        for (Track& track : loaded) releaseKeys(track);
    }
}

// A file of absurd size (sparse: it takes no room) is named in one line
// without being read, and its track plays as built in.
TEST_F(TrackFolder, AHugeFileIsRefusedByItsSizeAlone) {
    const fs::path dir = scratch / "load";
    fs::create_directory(dir);
    writeBytes(dir / "sync_cam.x.vemb", encodeTrack({{0, 1.0f, 0}}));
    writeBytes(dir / "sync_scene.vemb", encodeTrack({{0, 2.0f, 0}}));
    // 16 shifted left by 30 is 16 GiB, far above the 64 MiB named in the message. The shift is
    // done in uintmax_t because the result does not fit a 32-bit int. The start of the file is
    // still a valid track, so its size is the one fault.
    fs::resize_file(dir / "sync_scene.vemb", std::uintmax_t(16) << 30);
    Track loaded[3];
    for (int i = 0; i < 3; ++i) loaded[i] = Track{const_cast<char*>(names[i]), nullptr, 0};
    CaptureStderr();
    // Of the three tracks just the first loads: the second file is too large and the third was not
    // written.
    EXPECT_EQ(load(dir, loaded), 1);
    const std::string said = GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;  // bd is missing
    EXPECT_NE(said.find("sync_scene.vemb: larger than 64 MiB; the built-in track plays"), std::string::npos) << said;
    // The track had no keys before loading, so keeping it as it was means a count of 0.
    EXPECT_EQ(loaded[1].keyCount, 0);
    for (Track& track : loaded) releaseKeys(track);
}

TEST_F(TrackFolder, LinkedAndOtherNonFilesAreRefused) {
    const fs::path dir = scratch / "load";
    fs::create_directories(dir / "sync_bd.vemb");  // a folder where a file should be
    // The link's target is a valid one-key track, so following the link would load it and show up
    // in the result and in the key count.
    writeBytes(scratch / "outside", encodeTrack({{0, 1.0f, 0}}));
    // Without links, the linked name stays missing: still three complaints.
    const bool linked = makeFileLink(scratch / "outside", dir / "sync_scene.vemb");
    Track loaded[3];
    for (int i = 0; i < 3; ++i) loaded[i] = Track{const_cast<char*>(names[i]), nullptr, 0};
    CaptureStderr();
    // None loads: the first file is missing, the second is a link or missing, and the third is a
    // folder.
    EXPECT_EQ(load(dir, loaded), 0);
    const std::string said = GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find("sync_bd.vemb: not a regular file"), std::string::npos) << said;
    EXPECT_EQ(loaded[1].keyCount, 0);
    // Skipping comes last, so the folder in a file's place is checked even on a system that makes
    // no file links.
    if (!linked) GTEST_SKIP() << "this system makes no file links";
}

}  // namespace
