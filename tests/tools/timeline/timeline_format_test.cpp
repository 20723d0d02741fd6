/*
 * Checks the path from editor document to track file on small inputs written out in the tests.
 * parseTimeline turns XML into tracks of keys or refuses it with a message, encodeTrack and
 * decodeTrack carry keys to bytes and back, and dumpTrack prints them. The last tests cover file
 * names and writing. Validation of rows and kinds sits in the parser, since the byte functions
 * pass keys through that the parser would refuse. The tests share no state, and the one that
 * writes files makes and removes its own folder.
 */
#include "tools/timeline/timeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Wraps track elements in a document of 100 rows, so rows 0 to 99 are valid. The tests lean on
// that limit: a key at row 99 is read and one at row 100 is refused.
std::string document(const std::string& tracks) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sync rows=\"100\"><tracks>" + tracks +
           "</tracks><bookmarks/></sync>";
}

TEST(TimelineDocument, ReadsTracksKeysAndKinds) {
    Timeline t;
    std::string error;
    // Covers the edges of what is accepted: first and last row, an exponent in a value, the
    // highest kind, 3, and a track without keys.
    ASSERT_TRUE(parseTimeline(document("<track name=\"cam.x\" folded=\"0\">"
                                       "<key row=\"0\" value=\"-1.79999995\" interpolation=\"2\"/>"
                                       "<key row=\"16\" value=\"999\" interpolation=\"0\"/>"
                                       "<key row=\"99\" value=\"1e-3\" interpolation=\"3\"/></track>"
                                       "<track name=\"empty\"/>"),
                              t, error))
        << error;
    EXPECT_EQ(t.rows, 100);
    ASSERT_EQ(t.tracks.size(), 2u);
    EXPECT_EQ(t.tracks[0].name, "cam.x");
    ASSERT_EQ(t.tracks[0].keys.size(), 3u);
    EXPECT_EQ(t.tracks[0].keys[0].value, -1.8f);  // nine digits bring the float back exactly
    EXPECT_EQ(t.tracks[0].keys[0].kind, 2);
    EXPECT_EQ(t.tracks[0].keys[1].row, 16);
    EXPECT_EQ(t.tracks[0].keys[2].kind, 3);
    EXPECT_EQ(t.tracks[0].keys[2].value, 0.001f);
    EXPECT_TRUE(t.tracks[1].keys.empty());
}

// Documents the program could not play back as written are refused whole.
TEST(TimelineDocument, RefusesWhatCannotBePlayedBack) {
    // The message column is a fragment that must occur in the error, so wording around it can
    // change freely. Cases about the root element or its rows spell out the whole document,
    // because document() fixes those parts.
    const struct {
        const char* what;
        std::string xml;
        const char* message;
    } cases[] = {
        {"not XML", "<sync rows=\"10\"><tracks>", "not well-formed"},
        {"wrong root", "<rocket rows=\"10\"><tracks/></rocket>", "<sync>"},
        {"no rows", "<sync><tracks/></sync>", "rows"},
        {"rows not a number", "<sync rows=\"ten\"><tracks/></sync>", "rows"},
        {"no tracks", "<sync rows=\"10\"/>", "<tracks>"},
        {"empty name", document("<track name=\"\"/>"), "cannot name a file"},
        {"path in name", document("<track name=\"../x\"/>"), "cannot name a file"},
        {"slash in name", document("<track name=\"a/b\"/>"), "cannot name a file"},
        {"same name twice", document("<track name=\"x\"/><track name=\"x\"/>"), "twice"},
        {"negative row", document("<track name=\"x\"><key row=\"-1\" value=\"0\" interpolation=\"0\"/></track>"),
         "row must be"},
        {"row past the end", document("<track name=\"x\"><key row=\"100\" value=\"0\" interpolation=\"0\"/></track>"),
         "row must be"},
        {"fractional row", document("<track name=\"x\"><key row=\"1.5\" value=\"0\" interpolation=\"0\"/></track>"),
         "row must be"},
        {"equal rows",
         document("<track name=\"x\"><key row=\"4\" value=\"0\" interpolation=\"0\"/>"
                  "<key row=\"4\" value=\"1\" interpolation=\"0\"/></track>"),
         "strictly increase"},
        {"falling rows",
         document("<track name=\"x\"><key row=\"5\" value=\"0\" interpolation=\"0\"/>"
                  "<key row=\"4\" value=\"1\" interpolation=\"0\"/></track>"),
         "strictly increase"},
        {"no value", document("<track name=\"x\"><key row=\"1\" interpolation=\"0\"/></track>"), "finite"},
        {"text value", document("<track name=\"x\"><key row=\"1\" value=\"1.5cm\" interpolation=\"0\"/></track>"),
         "finite"},
        {"infinite value", document("<track name=\"x\"><key row=\"1\" value=\"inf\" interpolation=\"0\"/></track>"),
         "finite"},
        {"value beyond float",
         document("<track name=\"x\"><key row=\"1\" value=\"1e40\" interpolation=\"0\"/></track>"), "finite"},
        {"not a number", document("<track name=\"x\"><key row=\"1\" value=\"nan\" interpolation=\"0\"/></track>"),
         "finite"},
        {"kind 4", document("<track name=\"x\"><key row=\"1\" value=\"0\" interpolation=\"4\"/></track>"),
         "interpolation"},
        {"kind -1", document("<track name=\"x\"><key row=\"1\" value=\"0\" interpolation=\"-1\"/></track>"),
         "interpolation"},
        {"no kind", document("<track name=\"x\"><key row=\"1\" value=\"0\"/></track>"), "interpolation"},
    };
    for (const auto& c : cases) {
        Timeline t;
        // Starts from a filled Timeline to show that a refusal does not leave the caller with its
        // earlier tracks.
        t.rows = 7;
        t.tracks.push_back({"left over", {}});
        std::string error;
        EXPECT_FALSE(parseTimeline(c.xml, t, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // One track read before the error may remain, but the planted one must be gone.
        EXPECT_TRUE(t.tracks.size() <= 1 && (t.tracks.empty() || t.tracks[0].name != "left over")) << c.what;
    }
}

TEST(TrackFile, LaysKeysOutNineBytesEachLittleEndian) {
    // The third key has a negative row, out of order, and kind -1. The parser would refuse it, but
    // here it shows that row and kind are both signed and that encoding does not filter.
    const std::vector<TimelineKey> keys = {{848, 1.0f, 2}, {3168, 777.0f, 0}, {-2, -0.5f, -1}};
    const std::vector<unsigned char> bytes = encodeTrack(keys);
    // Low byte first: 848 is 0x350 and becomes 50 03 00 00, and -2 becomes fe ff ff ff. The float
    // 1.0 is 0x3f800000, so its bytes end in 80 3f. Three keys take 4 + 3 * 9 = 31 bytes.
    const std::vector<unsigned char> expected = {
        3,    0,    0,    0,                               // count
        0x50, 0x03, 0,    0,    0, 0,    0x80, 0x3f, 2,    // 848, 1.0f, smoothstep
        0x60, 0x0c, 0,    0,    0, 0x40, 0x42, 0x44, 0,    // 3168, 777.0f, hold
        0xfe, 0xff, 0xff, 0xff, 0, 0,    0,    0xbf, 0xff  // -2, -0.5f, kind -1
    };
    EXPECT_EQ(bytes, expected);

    std::vector<TimelineKey> back;
    std::string error;
    ASSERT_TRUE(decodeTrack(bytes, back, error)) << error;
    ASSERT_EQ(back.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(back[i].row, keys[i].row);
        EXPECT_EQ(back[i].value, keys[i].value);
        // The kind byte 0xff has to come back as -1, not 255.
        EXPECT_EQ(back[i].kind, keys[i].kind);
    }
}

TEST(TrackFile, DecodingRefusesSizesThatDisagreeWithTheCount) {
    // The length must be exactly 4 + 9 * count. The last case announces 1073741824 keys in a file
    // of ten bytes, so the count has to be held against the size before it is relied on.
    const std::vector<std::vector<unsigned char>> bad = {
        {},                                          // nothing
        {1, 0, 0},                                   // short count
        {1, 0, 0, 0, 1, 2, 3},                       // one key announced, seven bytes
        {0, 0, 0, 0, 9},                             // a trailing byte
        {0xff, 0xff, 0xff, 0xff},                    // negative count
        {0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4, 5, 6},  // a huge count
    };
    for (const auto& bytes : bad) {
        std::vector<TimelineKey> keys;
        std::string error;
        EXPECT_FALSE(decodeTrack(bytes, keys, error)) << bytes.size() << " bytes";
        EXPECT_TRUE(keys.empty());
    }
    std::vector<TimelineKey> keys;
    std::string error;
    // Four zero bytes are a valid file: a track with no keys, not an error.
    EXPECT_TRUE(decodeTrack({0, 0, 0, 0}, keys, error));
    EXPECT_TRUE(keys.empty());
}

TEST(TrackFile, DumpShowsEveryKeyReadably) {
    // Values print in short form, so 0.4f reads 0.4 and not its longer exact decimal. A kind
    // without a name is still printed with its number, which keeps a damaged track readable.
    const std::string text = dumpTrack({{0, 0.4f, 0}, {576, -10.0f, 2}, {600, 3.5f, 9}});
    EXPECT_EQ(text,
              "3 keys\n"
              "       0              0.4 hold (0)\n"
              "     576              -10 smoothstep (2)\n"
              "     600              3.5 unknown (9)\n");
}

// The dot in a track name is kept, so the name can be read back from between prefix and suffix.
TEST(TrackFile, NamesFollowTheLoaderConvention) { EXPECT_EQ(trackFileName("cam.rx"), "sync_cam.rx.vemb"); }

// Regenerating an unchanged file must not touch it, or every build would
// reassemble the embedded content.
TEST(TrackFile, UnchangedOutputKeepsItsFile) {
    // The process id in the folder name keeps test runs going on at the same time apart.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("timeline_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "sync_x.vemb").string();
    std::string error;
    ASSERT_TRUE(writeFileIfChanged(path, {1, 2, 3}, error)) << error;
    // The inode identifies the file behind the path. A writer that put a new file in its place by
    // renaming would change it, even with equal bytes.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(writeFileIfChanged(path, {1, 2, 3}, error)) << error;
    struct stat same {};
    ASSERT_EQ(stat(path.c_str(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino);  // not replaced

    // The new content is shorter than the old, so a tail left from the first write would show in
    // the comparison.
    ASSERT_TRUE(writeFileIfChanged(path, {4, 5}, error)) << error;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(readWholeFile(path, bytes));
    EXPECT_EQ(bytes, (std::vector<unsigned char>{4, 5}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left behind

    // The parent folder does not exist, so the write must fail and say why instead of creating it.
    EXPECT_FALSE(writeFileIfChanged((dir / "missing" / "x").string(), {1}, error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

}  // namespace
