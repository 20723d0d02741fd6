// Editing a track while the show runs: set, delete, empty, replace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/sync.h"
#include "tests/support/track_data.h"

namespace {

// Copies the rows out in stored order, so one comparison checks their number, order and values
// together.
std::vector<int32_t> rowsOf(const Track& track) {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < track.keyCount; ++i) rows.push_back(track.keys[i].row);
    return rows;
}

// One edit on a fresh track. The last two fields describe the track afterwards, also when the edit
// is refused and nothing may change.
struct EditCase {
    const char* what;
    std::vector<int32_t> start;  // rows, each with value = row
    char op;                     // 's' set, 'd' delete
    TrackKey key;                // for 'd' only the row counts
    bool result;
    std::vector<int32_t> rows;
    std::vector<float> values;
};

// Covers an edit at each kind of place: empty track, front, middle, end, an existing row and a row
// without a key. New keys carry the value 9, which no starting key has, so the values show whether
// a key was inserted, replaced or moved.
TEST(EditTrack, SetAndDeleteKeepRowsStrictlyIncreasing) {
    const EditCase cases[] = {
        {"set into an empty track", {}, 's', {5, 9.0f, Linear}, true, {5}, {9}},
        {"set before the first", {3, 7}, 's', {1, 9.0f, Hold}, true, {1, 3, 7}, {9, 3, 7}},
        {"set between", {3, 7}, 's', {5, 9.0f, Hold}, true, {3, 5, 7}, {3, 9, 7}},
        {"set after the last", {3, 7}, 's', {8, 9.0f, Hold}, true, {3, 7, 8}, {3, 7, 9}},
        {"set replaces at its row", {3, 7}, 's', {7, 9.0f, Quadratic}, true, {3, 7}, {3, 9}},
        {"set at the largest row", {0}, 's', {INT32_MAX, 9.0f, Hold}, true, {0, INT32_MAX}, {0, 9}},
        {"delete the first", {3, 5, 7}, 'd', {3, 0, 0}, true, {5, 7}, {5, 7}},
        {"delete between", {3, 5, 7}, 'd', {5, 0, 0}, true, {3, 7}, {3, 7}},
        {"delete the last", {3, 5, 7}, 'd', {7, 0, 0}, true, {3, 5}, {3, 5}},
        {"delete a row without a key", {3, 7}, 'd', {5, 0, 0}, false, {3, 7}, {3, 7}},
        {"delete in an empty track", {}, 'd', {5, 0, 0}, false, {}, {}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        Track track{nullptr, nullptr, 0};
        // The starting keys go in through setKey too, so a failure here stops the test before the
        // edit itself is judged.
        for (int32_t row : c.start) ASSERT_TRUE(setKey(&track, {row, float(row), Linear}));
        const bool result = c.op == 's' ? setKey(&track, c.key) : deleteKey(&track, c.key.row);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rowsOf(track), c.rows);
        std::vector<float> values;
        for (int32_t i = 0; i < track.keyCount; ++i) values.push_back(track.keys[i].value);
        EXPECT_EQ(values, c.values);
        // Each case builds its own allocation, which has to be freed before the next track takes
        // its place.
        releaseKeys(track);
    }
}

// An emptied track must look like one that has had no keys: null pointer, count 0, value 0. Both
// ways of emptying are tried on the same track, which also shows that it takes keys again
// afterwards.
TEST(EditTrack, TheLastKeyDeletedOrClearedLeavesTheEmptyTrack) {
    Track track{nullptr, nullptr, 0};
    ASSERT_TRUE(setKey(&track, {4, 1.0f, Hold}));
    ASSERT_TRUE(deleteKey(&track, 4));
    EXPECT_EQ(track.keys, nullptr);
    EXPECT_EQ(track.keyCount, 0);
    EXPECT_EQ(valueAtRow(&track, 4.0), 0.0);

    ASSERT_TRUE(setKey(&track, {0, 1.0f, Linear}));
    ASSERT_TRUE(setKey(&track, {10, 3.0f, Hold}));
    // Row 5 is halfway from row 0 to row 10: 1 + (3 - 1) * 0.5 = 2. The earlier key's Linear
    // governs the segment, not the later key's Hold.
    EXPECT_EQ(valueAtRow(&track, 5.0), 2.0);
    clearKeys(&track);
    EXPECT_EQ(track.keys, nullptr);
    EXPECT_EQ(track.keyCount, 0);
    // Clearing twice and clearing a null track must both do nothing, while set and delete report a
    // null track with false.
    clearKeys(&track);
    clearKeys(nullptr);
    EXPECT_FALSE(setKey(nullptr, {0, 1.0f, Hold}));
    EXPECT_FALSE(deleteKey(nullptr, 0));
}

TEST(EditTrack, ReplaceCopiesTheKeys) {
    Track track{nullptr, nullptr, 0};
    ASSERT_TRUE(setKey(&track, {4, 1.0f, Hold}));
    std::vector<TrackKey> keys = {{1, 2.0f, Linear}, {3, 4.0f, Hold}};
    ASSERT_TRUE(replaceKeys(&track, keys.data(), 2));
    // Changing the caller's array afterwards must not reach the track, whose first row stays 1.
    keys[0].row = 99;
    EXPECT_EQ(rowsOf(track), (std::vector<int32_t>{1, 3}));
    // Row 2 is halfway between rows 1 and 3, so the value is 2 + (4 - 2) * 0.5 = 3.
    EXPECT_EQ(valueAtRow(&track, 2.0), 3.0);
    // A negative count, or a null array with a count above 0, is refused, and the keys already
    // there survive.
    EXPECT_FALSE(replaceKeys(&track, keys.data(), -1));
    EXPECT_FALSE(replaceKeys(&track, nullptr, 2));
    EXPECT_EQ(rowsOf(track), (std::vector<int32_t>{1, 3}));
    // A null array is accepted when the count is 0 and empties the track, so nothing is left to
    // release at the end.
    ASSERT_TRUE(replaceKeys(&track, nullptr, 0));
    EXPECT_EQ(track.keys, nullptr);
    EXPECT_EQ(track.keyCount, 0);
}

}  // namespace
