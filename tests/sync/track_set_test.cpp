/*
 * Tests how a set of named tracks builds file names, appends and finds tracks, and fills their
 * keys from a file or an embedded blob. One table of encoded inputs drives both loaders, so each
 * is held to the same keys for the same bytes and the two differ only in their result codes. The
 * request tests then join the parts: a name becomes a path, the path is looked up in the
 * registered table or opened as a file, and the outcome is kept in the set. The table registration
 * and the working directory are shared by the whole process, so the tests that touch them run in a
 * fixture that resets both.
 */
#include "assets/exeres.h"
#include "sync/sync.h"
#include "tests/support/track_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Opening with "wb" truncates, so a test can write the same name again and no old bytes remain
// behind shorter data. A failed ASSERT here returns from this helper only; the calling test
// carries on.
void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    // A bare name such as track.vemb has no parent path, so there is no directory to create.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    // With no bytes the write is skipped but the file still exists with length zero, which the "no
    // bytes" loader case needs.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

// An empty track must have a null key pointer as well as a count of 0; an allocation of no keys
// would fail here.
void expectKeys(const Track& track, const std::vector<TrackKey>& expected) {
    ASSERT_EQ(track.keyCount, int32_t(expected.size()));
    if (expected.empty()) {
        EXPECT_EQ(track.keys, nullptr);
        return;
    }
    ASSERT_NE(track.keys, nullptr);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(track.keys[i].row, expected[i].row) << "key " << i;
        // Values are compared by their bytes, so 0.0 and -0.0 count as different and a NaN would
        // match an identical NaN.
        EXPECT_EQ(std::memcmp(&track.keys[i].value, &expected[i].value, sizeof(float)), 0) << "key " << i;
        EXPECT_EQ(track.keys[i].kind, expected[i].kind) << "key " << i;
    }
}

// Runs in a fresh temporary directory with no name table registered, and
// puts both back afterwards.
class InScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        registerExeresTable(nullptr);
        previous_ = fs::current_path();
        std::random_device random;
        for (int tries = 0; scratch_.empty() && tries < 100; ++tries) {
            fs::path candidate = fs::temp_directory_path() / ("sync-test-" + std::to_string(random()));
            // create_directory returns false when the directory already exists, so a name that is
            // taken leads to another try and never to sharing a directory.
            if (fs::create_directory(candidate)) scratch_ = candidate;
        }
        ASSERT_FALSE(scratch_.empty());
        fs::current_path(scratch_);
    }
    void TearDown() override {
        // A registered table and the blobs it points to are locals of the test body and are gone
        // by now, so the registration must not outlive the test.
        registerExeresTable(nullptr);
        // Leave the scratch directory before deleting it, so the process is not left in a
        // directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(scratch_);
    }
    fs::path previous_;
    fs::path scratch_;
};

// ---- names and the set

// The name built, or "(refused)".
std::string builtName(const char* base, const char* track) {
    TrackFileName name;
    // The buffer starts uninitialised and a refused build does not fill it, so it is read only
    // after success.
    return trackFileName(base, track, name) ? std::string(name) : "(refused)";
}

TEST(TrackFileName, BuildsThePathUnderExeres) {
    EXPECT_EQ(builtName("sync", "cam.rx"), "exeres/sync_cam.rx.vemb");
    EXPECT_EQ(builtName("sync", "glasses"), "exeres/sync_glasses.vemb");
    EXPECT_EQ(builtName("", ""), "exeres/_.vemb");
    // Each caller's name is its own: a second build leaves the first as it was.
    TrackFileName first, second;
    ASSERT_TRUE(trackFileName("sync", "x", first));
    ASSERT_TRUE(trackFileName("sync", "y", second));
    EXPECT_STREQ(first, "exeres/sync_x.vemb");
}

// The fixed parts "exeres/", "_" and ".vemb" take 7 + 1 + 5 = 13 characters. The longest accepted
// case is 13 + 4 + 242 = 259 characters; one more on either name is refused, so it is the sum that
// counts and not either length alone.
TEST(TrackFileName, NamesLongerThanTheBufferAreRefusedWhole) {
    const struct {
        size_t baseLength;
        size_t trackLength;
        bool fits;
    } cases[] = {
        {4, 242, true}, {4, 243, false}, {246, 0, true},    {247, 0, false},
        {0, 246, true}, {0, 247, false}, {200, 200, false}, {100000, 3, false},
    };
    for (const auto& c : cases) {
        const std::string base(c.baseLength, 'b');
        const std::string track(c.trackLength, 't');
        TrackFileName name;
        // Put a known name in the buffer first, so that a refused build which wrote even part of a
        // path would show.
        ASSERT_TRUE(trackFileName("sync", "bd", name));
        const bool built = trackFileName(base.c_str(), track.c_str(), name);
        SCOPED_TRACE(std::to_string(c.baseLength) + " + " + std::to_string(c.trackLength));
        ASSERT_EQ(built, c.fits);
        if (c.fits) {
            EXPECT_EQ(std::strlen(name), 13 + c.baseLength + c.trackLength);
            EXPECT_EQ(std::string(name), "exeres/" + base + "_" + track + ".vemb");
        } else {
            // The refused name left the caller's as it was.
            EXPECT_STREQ(name, "exeres/sync_bd.vemb");
        }
    }
}

TEST(TrackSet, NewSetOwnsACopyOfItsNameAndIsEmpty) {
    char name[] = "sync";
    TrackSet* set = newTrackSet(name);
    ASSERT_NE(set, nullptr);
    // Changing the caller's array afterwards shows whether the set kept a copy or only the
    // pointer.
    name[0] = 'X';
    EXPECT_STREQ(set->baseName, "sync");
    EXPECT_EQ(set->tracks, nullptr);
    EXPECT_EQ(set->trackCount, 0);
    EXPECT_EQ(trackIndex(set, "sync"), -1);
    EXPECT_EQ(trackIndex(set, ""), -1);
    releaseTrackSet(set);
}

// The names differ from "cam.x" by case, a trailing space, a missing end or an extra letter, and
// one is empty. Each gets its own index, so lookup neither folds case, trims nor matches prefixes.
TEST(TrackSet, NamesAreComparedExactly) {
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    const char* names[] = {"cam.x", "Cam.x", "cam.x ", "cam", "", "cam.xx"};
    for (int32_t i = 0; i < int32_t(std::size(names)); ++i) ASSERT_EQ(appendTrack(set, names[i]), i);
    for (int32_t i = 0; i < int32_t(std::size(names)); ++i) {
        EXPECT_EQ(trackIndex(set, names[i]), i) << names[i];
        EXPECT_STREQ(set->tracks[i]->name, names[i]);
        EXPECT_EQ(set->tracks[i]->keyCount, 0);
        EXPECT_EQ(set->tracks[i]->keys, nullptr);
    }
    EXPECT_EQ(trackIndex(set, "CAM.X"), -1);
    EXPECT_EQ(trackIndex(set, "am.x"), -1);
    releaseTrackSet(set);
}

// Callers keep the Track pointers they are given, so appending may move the array that holds the
// pointers but never the tracks themselves.
TEST(TrackSet, TrackReferencesSurviveLaterAppends) {
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    std::vector<Track*> seen;
    for (int32_t i = 0; i < 40; ++i) {
        const std::string name = "t" + std::to_string(i);
        ASSERT_EQ(appendTrack(set, name.c_str()), i);
        seen.push_back(set->tracks[i]);
    }
    ASSERT_EQ(set->trackCount, 40);
    for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(set->tracks[i], seen[size_t(i)]);
    // A second track of the same name is appended, but lookups find the first.
    EXPECT_EQ(appendTrack(set, "t3"), 40);
    EXPECT_EQ(trackIndex(set, "t3"), 3);
    releaseTrackSet(set);
}

TEST(TrackSet, NullArgumentsAreRefused) {
    EXPECT_EQ(newTrackSet(nullptr), nullptr);
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(appendTrack(set, nullptr), -1);
    EXPECT_EQ(appendTrack(nullptr, "x"), -1);
    EXPECT_EQ(trackIndex(set, nullptr), -1);
    EXPECT_EQ(requestTrack(set, nullptr), nullptr);
    EXPECT_EQ(requestTrack(nullptr, "x"), nullptr);
    EXPECT_EQ(builtName(nullptr, "x"), "(refused)");
    EXPECT_EQ(builtName("sync", nullptr), "(refused)");
    // None of the refused calls above may have left a half-made track in the set.
    EXPECT_EQ(set->trackCount, 0);
    releaseTrackSet(set);
}

// ---- the loaders: blob and file read the same cases

const std::vector<StoredKey> threeKeys = {{-7, 1.5f, 0x00}, {0x12345678, -2.25f, 0x02}, {0x7fffffff, 1e30f, 0x01}};
// What threeKeys must decode to: kind bytes 0, 1 and 2 are Hold, Linear and Smoothstep. The rows
// cover a negative number, the largest one, and 0x12345678, whose four different bytes expose a
// wrong byte order.
const std::vector<TrackKey> threeKeysLoaded = {
    {-7, 1.5f, Hold}, {0x12345678, -2.25f, Smoothstep}, {0x7fffffff, 1e30f, Linear}};

// n must not exceed the size, or the unsigned subtraction wraps to a huge length.
std::vector<unsigned char> withoutLast(std::vector<unsigned char> bytes, size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

// The first nine extra bytes have the shape of another key, with row 0x7fffffff and kind 3, so a
// loader that ran past its count would produce a visible fourth key.
std::vector<unsigned char> withExtra(std::vector<unsigned char> bytes) {
    bytes.insert(bytes.end(), {0xff, 0xff, 0xff, 0x7f, 9, 9, 9, 9, 3, 1, 2});
    return bytes;
}

struct LoaderCase {
    const char* what;
    std::vector<unsigned char> data;
    std::vector<TrackKey> expected;
    int blobResult;  // the file loader gives 0 for every file it could open
};

// A key takes 9 bytes after a 4-byte count, so three keys make 4 + 27 = 31 bytes. Cut to 30 or 22
// bytes the count still says 3, and the track must come out empty, not with the keys that remain
// whole. The kind byte is signed: 0xff loads as -1 and 0x80 as -128.
const std::vector<LoaderCase>& loaderCases() {
    static const std::vector<LoaderCase> cases = {
        {"no bytes", {}, {}, 1},
        {"two bytes", {1, 0}, {}, 1},
        {"count 0", encodeTrack({}), {}, 0},
        {"three keys", encodeTrack(threeKeys), threeKeysLoaded, 0},
        {"kind 0x03 is Quadratic", encodeTrack({{5, 0.5f, 0x03}}), {{5, 0.5f, Quadratic}}, 0},
        {"kind 0xFF is -1", encodeTrack({{5, 0.5f, 0xff}}), {{5, 0.5f, -1}}, 0},
        {"kind 0x80 is -128", encodeTrack({{5, 0.5f, 0x80}}), {{5, 0.5f, -128}}, 0},
        {"kind 0x7F is 127", encodeTrack({{5, 0.5f, 0x7f}}), {{5, 0.5f, 127}}, 0},
        {"bytes after the keys are ignored", withExtra(encodeTrack(threeKeys)), threeKeysLoaded, 0},
        {"the count decides: 2 of 3 keys", encodeTrack(2, threeKeys), {threeKeysLoaded[0], threeKeysLoaded[1]}, 0},
        {"truncated by one byte", withoutLast(encodeTrack(threeKeys), 1), {}, 1},
        {"truncated by a whole key", withoutLast(encodeTrack(threeKeys), 9), {}, 1},
        {"count only", encodeTrack(3, {}), {}, 1},
        {"negative count", encodeTrack(-1, threeKeys), {}, 1},
        {"smallest count", encodeTrack(INT32_MIN, threeKeys), {}, 1},
        {"largest count", encodeTrack(INT32_MAX, threeKeys), {}, 1},
    };
    return cases;
}

TEST(FillTrackFromBlob, ReadsExactlyTheKeysTheCountNames) {
    for (const LoaderCase& c : loaderCases()) {
        SCOPED_TRACE(c.what);
        // A heap copy of exactly the data's size: a read past it is caught.
        unsigned char* blob = static_cast<unsigned char*>(std::malloc(c.data.size() + 1));
        ASSERT_NE(blob, nullptr);
        if (!c.data.empty()) std::memcpy(blob, c.data.data(), c.data.size());
        Track track{nullptr, nullptr, 0};
        EXPECT_EQ(fillTrackFromBlob(blob, uint32_t(c.data.size()), &track), c.blobResult);
        expectKeys(track, c.expected);
        releaseKeys(track);
        std::free(blob);
    }
}

TEST(FillTrackFromBlob, TheLengthWordBoundsTheRead) {
    // Whole data in memory, but a length word one byte short of the keys.
    const std::vector<unsigned char> data = encodeTrack(threeKeys);
    Track track{nullptr, nullptr, 0};
    // The count asks for 31 bytes but the length says 30, so the load is refused although the last
    // byte is there in memory.
    EXPECT_EQ(fillTrackFromBlob(data.data(), uint32_t(data.size() - 1), &track), 1);
    expectKeys(track, {});
    // The same Track is used again after the refusal: a failed load must leave it fit for another.
    EXPECT_EQ(fillTrackFromBlob(data.data(), uint32_t(data.size()), &track), 0);
    expectKeys(track, threeKeysLoaded);
    releaseKeys(track);
    EXPECT_EQ(fillTrackFromBlob(nullptr, 100, &track), 1);
    expectKeys(track, {});
}

class FillTrackFromFile : public InScratchDirectory {};

TEST_F(FillTrackFromFile, ReadsExactlyTheKeysTheCountNames) {
    for (const LoaderCase& c : loaderCases()) {
        SCOPED_TRACE(c.what);
        writeFile("track.vemb", c.data);
        Track track{nullptr, nullptr, 0};
        // A result of 0 says only that the file was opened. Truncated data and negative counts
        // give 0 too, and only the empty track shows that nothing was loaded.
        EXPECT_EQ(fillTrackFromFile("track.vemb", &track), 0);
        expectKeys(track, c.expected);
        releaseKeys(track);
    }
}

TEST_F(FillTrackFromFile, MissingFileGivesOneAndAnEmptyTrack) {
    Track track{nullptr, nullptr, 0};
    EXPECT_EQ(fillTrackFromFile("absent.vemb", &track), 1);
    EXPECT_EQ(fillTrackFromFile(nullptr, &track), 1);
    expectKeys(track, {});
}

// The file is 4 + 5000 * 9 = 45004 bytes. The values are multiples of 0.5, which a float holds
// exactly.
TEST_F(FillTrackFromFile, LongTrackLoadsWhole) {
    std::vector<StoredKey> stored;
    std::vector<TrackKey> expected;
    for (int32_t i = 0; i < 5000; ++i) {
        stored.push_back({i * 3, float(i) * 0.5f, uint8_t(i % 3)});
        expected.push_back({i * 3, float(i) * 0.5f, i % 3});
    }
    writeFile("long.vemb", encodeTrack(stored));
    Track track{nullptr, nullptr, 0};
    EXPECT_EQ(fillTrackFromFile("long.vemb", &track), 0);
    expectKeys(track, expected);
    releaseKeys(track);
}

// ---- requesting tracks: from files, or from the registered table

class RequestTrack : public InScratchDirectory {};

TEST_F(RequestTrack, WithoutATableTracksComeFromFiles) {
    writeFile("exeres/sync_bd.vemb", encodeTrack({{0, 4.0f, 0x01}, {10, 8.0f, 0x00}}));
    writeFile("exeres/sync_cam.rx.vemb", encodeTrack({{3, -1.0f, 0x00}}));
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    Track* bd = requestTrack(set, "bd");
    ASSERT_NE(bd, nullptr);
    EXPECT_STREQ(bd->name, "bd");
    expectKeys(*bd, {{0, 4.0f, Linear}, {10, 8.0f, Hold}});
    // Row 5 is halfway from row 0 to row 10, and the earlier key's Linear kind governs the span: 4
    // + 0.5 * (8 - 4) = 6.
    EXPECT_EQ(valueAtRow(bd, 5.0), 6.0);
    Track* camRx = requestTrack(set, "cam.rx");
    ASSERT_NE(camRx, nullptr);
    expectKeys(*camRx, {{3, -1.0f, Hold}});

    // A track without a file is still appended and returned, with no keys, and evaluates to 0.
    Track* missing = requestTrack(set, "missing");
    ASSERT_NE(missing, nullptr);
    expectKeys(*missing, {});
    EXPECT_EQ(valueAtRow(missing, 5.0), 0.0);
    EXPECT_EQ(set->trackCount, 3);
    releaseTrackSet(set);
}

TEST_F(RequestTrack, ASecondRequestNeitherAppendsNorLoads) {
    writeFile("exeres/sync_cam.x.vemb", encodeTrack({{0, 1.0f, 0x00}}));
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    Track* first = requestTrack(set, "cam.x");
    // No file exists for this name yet; the empty result is remembered just like a loaded one.
    Track* empty = requestTrack(set, "later");
    // The files change after the first requests: the set does not look again.
    writeFile("exeres/sync_cam.x.vemb", encodeTrack({{0, 2.0f, 0x00}, {1, 3.0f, 0x00}}));
    writeFile("exeres/sync_later.vemb", encodeTrack({{0, 2.0f, 0x00}}));
    EXPECT_EQ(requestTrack(set, "cam.x"), first);
    EXPECT_EQ(requestTrack(set, "later"), empty);
    EXPECT_EQ(set->trackCount, 2);
    expectKeys(*first, {{0, 1.0f, Hold}});
    expectKeys(*empty, {});
    // A different name is a different track.
    Track* other = requestTrack(set, "Cam.x");
    EXPECT_NE(other, first);
    EXPECT_EQ(set->trackCount, 3);
    releaseTrackSet(set);
}

TEST_F(RequestTrack, WithATableFilesAreNeverRead) {
    writeFile("exeres/sync_bd.vemb", encodeTrack({{0, 1.0f, 0x00}}));
    writeFile("exeres/sync_x.vemb", encodeTrack({{0, 1.0f, 0x00}}));
    // Blob and length word as the embedded content lays them out.
    std::vector<unsigned char> run = encodeTrack({{0, 9.0f, 0x02}, {4, 1.0f, 0x00}});
    // Take the length before putInt32 appends the length word, and the pointers for the table only
    // after it, since appending may move the bytes.
    const size_t length = run.size();
    putInt32(run, int32_t(length));
    const ExeresEntry table[] = {
        {"exeres/sync_bd.vemb", run.data(), run.data() + length},
        {nullptr, nullptr, nullptr},
    };
    registerExeresTable(table);
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    Track* bd = requestTrack(set, "bd");
    ASSERT_NE(bd, nullptr);
    expectKeys(*bd, {{0, 9.0f, Smoothstep}, {4, 1.0f, Hold}});
    // Row 2 is halfway from row 0 to row 4, where smoothstep gives 0.5 * 0.5 * (3 - 2 * 0.5) =
    // 0.5, so the value is 9 + 0.5 * (1 - 9) = 5.
    EXPECT_EQ(valueAtRow(bd, 2.0), 5.0);
    // The file for x exists but the table has no entry for it, and there is no falling back to the
    // file.
    Track* x = requestTrack(set, "x");
    ASSERT_NE(x, nullptr);
    expectKeys(*x, {});
    releaseTrackSet(set);
}

// The short blob names 2 keys, which need 22 bytes, but holds one key in 13, and its length word
// says 13. An entry with a null length pointer also gives an empty track.
TEST_F(RequestTrack, ABlobShorterThanItsCountLeavesTheTrackEmpty) {
    std::vector<unsigned char> run = encodeTrack(2, {{0, 9.0f, 0x01}});
    const uint32_t length = uint32_t(run.size());
    putInt32(run, int32_t(length));
    const std::vector<unsigned char> good = encodeTrack({{0, 9.0f, 0x01}});
    // The length word is four bytes, lowest first, here 13, 0, 0, 0. It lies apart from the blob,
    // so the loader must follow the entry's own pointer to it.
    const std::vector<unsigned char> goodLength = {uint8_t(good.size()), 0, 0, 0};
    const ExeresEntry table[] = {
        {"exeres/sync_short.vemb", run.data(), run.data() + length},
        {"exeres/sync_nolength.vemb", good.data(), nullptr},
        {"exeres/sync_good.vemb", good.data(), goodLength.data()},
        {nullptr, nullptr, nullptr},
    };
    registerExeresTable(table);
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    expectKeys(*requestTrack(set, "short"), {});
    expectKeys(*requestTrack(set, "nolength"), {});
    expectKeys(*requestTrack(set, "good"), {{0, 9.0f, Linear}});
    releaseTrackSet(set);
}

TEST_F(RequestTrack, NamesAtAndBeyondTheLongestAllowed) {
    // 4 + 242 characters fill the name buffer; one more does not fit. Both
    // files exist (their names are short enough for the file system).
    const std::string longest(242, 'n');
    const std::string tooLong(243, 'n');
    writeFile("exeres/sync_" + longest + ".vemb", encodeTrack({{0, 1.0f, 0x00}}));
    writeFile("exeres/sync_" + tooLong + ".vemb", encodeTrack({{0, 2.0f, 0x00}}));
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    Track* loaded = requestTrack(set, longest.c_str());
    ASSERT_NE(loaded, nullptr);
    expectKeys(*loaded, {{0, 1.0f, Hold}});
    // Its file name has 5 + 243 + 5 = 253 characters and its file holds the value 2, so an empty
    // track shows that the path was refused, not that the file was absent.
    Track* refused = requestTrack(set, tooLong.c_str());
    ASSERT_NE(refused, nullptr);
    // The limit is on the path only: the track keeps its full name and its place in the set.
    EXPECT_EQ(refused->name, tooLong);
    expectKeys(*refused, {});
    EXPECT_EQ(set->trackCount, 2);
    releaseTrackSet(set);
}

}  // namespace
