/*
 * Fixes how a row is looked up among a track's keys and how the keys around it give a value. The
 * tests wrap key vectors of their own in a Track without copying, so a vector must outlive its
 * track and nothing is freed. The search is tested first by its index, then the value by tables of
 * rows and expected results. The tables cover rows outside the track, rows that no 32-bit integer
 * can hold, unknown interpolation kinds and keys that share a row.
 */
#include "sync/sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// NaN and the infinities have no floor that fits a 32-bit row, so the lookup needs a rule of its
// own for them.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A track over keys that live in the test (nothing to free).
Track trackOver(std::vector<TrackKey>& keys) { return Track{nullptr, keys.data(), int32_t(keys.size())}; }

// The row is fractional, as the show's position is; the expected value must be one that a float
// can hold exactly.
struct RowCase {
    double row;
    double expected;
};

// Evaluates every case and compares bit for bit: every result is a float
// widened to double, so near misses are real faults.
void expectValues(const Track& track, const std::vector<RowCase>& cases) {
    for (const RowCase& c : cases) {
        const double got = valueAtRow(&track, c.row);
        EXPECT_EQ(got, c.expected) << "row " << c.row;
        // Narrowing to float and widening again must change nothing; a result left in double
        // precision would lose digits here and fail.
        EXPECT_EQ(double(float(got)), got) << "row " << c.row << " is not a widened float";
    }
}

// A hit gives the key's index, a miss gives -1 minus the index where the row would be inserted.
// Row 15 belongs at index 2, so -3; row -5 at 0, so -1; row 25 at 3, so -4. Misses are thus
// negative even at index 0.
TEST(LocateKey, ExactIndexOrComplementOfTheInsertionPoint) {
    std::vector<TrackKey> keys = {{0, 1.0f, Linear}, {10, 2.0f, Linear}, {20, 3.0f, Linear}};
    const Track track = trackOver(keys);
    const struct {
        int32_t row;
        int32_t expected;
    } cases[] = {
        {10, 1}, {15, -3}, {-5, -1}, {25, -4}, {0, 0}, {20, 2}, {1, -2}, {INT32_MIN, -1}, {INT32_MAX, -4},
    };
    for (const auto& c : cases) EXPECT_EQ(locateKey(&track, c.row), c.expected) << "row " << c.row;
}

// With no keys the insertion point is 0, which is encoded as -1 for every row; a null track counts
// as empty.
TEST(LocateKey, EmptyAndMissingTracksGiveMinusOne) {
    const Track empty{nullptr, nullptr, 0};
    for (int32_t row : {INT32_MIN, -1, 0, 7, INT32_MAX}) {
        EXPECT_EQ(locateKey(&empty, row), -1);
        EXPECT_EQ(locateKey(nullptr, row), -1);
    }
}

// Keys stand 9 rows apart from -100 on. The row just after key i is a miss whose insertion point
// is i + 1: for row -99 that is 1, encoded as -2.
TEST(LocateKey, FindsEveryKeyOfALongTrack) {
    std::vector<TrackKey> keys;
    for (int32_t i = 0; i < 356; ++i) keys.push_back({i * 9 - 100, float(i), Linear});
    const Track track = trackOver(keys);
    for (int32_t i = 0; i < 356; ++i) {
        EXPECT_EQ(locateKey(&track, i * 9 - 100), i);
        EXPECT_EQ(locateKey(&track, i * 9 - 99), -1 - (i + 1));
    }
}

// Zero is the answer even for NaN and the infinities, so a caller need not test for an empty or
// null track first.
TEST(ValueAtRow, EmptyTrackIsZeroEverywhere) {
    const Track empty{nullptr, nullptr, 0};
    for (double row : {-1e9, -0.5, -0.0, 0.0, 5.0, 1e12, nan, inf, -inf}) {
        EXPECT_EQ(valueAtRow(&empty, row), 0.0) << row;
        EXPECT_EQ(valueAtRow(nullptr, row), 0.0) << row;
    }
}

// A lone key is first and last at once, so no segment starts from it and its kind must not matter,
// not even an unknown one such as 9 or -128.
TEST(ValueAtRow, OneKeyHoldsItsValueWhateverItsKind) {
    for (int32_t kind : {0, 1, 2, 3, 9, -1, -128}) {
        std::vector<TrackKey> keys = {{5, 2.5f, kind}};
        SCOPED_TRACE(kind);
        expectValues(
            trackOver(keys),
            {{-inf, 2.5}, {nan, 2.5}, {-100, 2.5}, {4.99, 2.5}, {5, 2.5}, {5.5, 2.5}, {1e12, 2.5}, {inf, 2.5}});
    }
}

// Before the first key and from the last key on, the stored value holds whatever the kind. Row 0
// is left out on purpose: there the first key's own kind already applies, and an unknown one gives
// 0.
TEST(ValueAtRow, FirstAndLastKeysHoldOutsideTheTrack) {
    for (int32_t kind : {0, 1, 2, 3, 9, -1}) {
        std::vector<TrackKey> keys = {{0, 4.0f, kind}, {10, 6.0f, Linear}, {20, -3.0f, kind}};
        SCOPED_TRACE(kind);
        expectValues(trackOver(keys), {{-0.5, 4.0}, {-1e6, 4.0}, {20, -3.0}, {20.5, -3.0}, {1e9, -3.0}});
    }
}

// The last key's kind varies to show that it has no say in the segment before it. The expected
// value at 9.999 is written as a widened float because the result is rounded to one.
TEST(ValueAtRow, LinearSegment) {
    for (int32_t lastKind : {0, 1, 9}) {
        std::vector<TrackKey> keys = {{0, 0.0f, Linear}, {10, 10.0f, lastKind}};
        expectValues(trackOver(keys), {{5.5, 5.5}, {9.999, double(9.999f)}, {10.0, 10.0}, {-0.5, 0.0}, {0.0, 0.0}});
    }
}

// The kind of the key at the segment's start shapes the way to the next key.
TEST(ValueAtRow, EasingOfEachKind) {
    // Keys (30, 7) and (40, 1): at t = 0.5 and t = 0.25.
    const struct {
        // Each value is 7 + (1 - 7) * e(t). At t = 0.25 Smoothstep has e = 0.15625, so 7 - 0.9375
        // = 6.0625; Quadratic has e = 0.0625, so 7 - 0.375 = 6.625. At t = 0.5 they have 0.5 and
        // 0.25, giving 4 and 5.5.
        int32_t kind;
        double atHalf;
        double atQuarter;
    } cases[] = {
        {Hold, 7.0, 7.0},
        {Linear, 4.0, 5.5},
        {Smoothstep, 4.0, 6.0625},  // e(0.25) = 2.5 * 0.0625
        {Quadratic, 5.5, 6.625},    // e(0.25) = 0.0625
    };
    for (const auto& c : cases) {
        std::vector<TrackKey> keys = {{30, 7.0f, c.kind}, {40, 1.0f, Hold}};
        SCOPED_TRACE(c.kind);
        // Row 35 lies 5 of 10 rows into the segment, so t = 0.5; row 32.5 gives t = 0.25.
        expectValues(trackOver(keys), {{35, c.atHalf}, {32.5, c.atQuarter}, {30, 7.0}, {40, 1.0}});
    }
}

TEST(ValueAtRow, ComputesInDoubleAndRoundsOnceToFloat) {
    // 1.1f + (0.2f - 1.1f) * 0.5 is 0.650000013 in double, which rounds up
    // to 0.65000004f; the same steps in float give 0.64999998f.
    std::vector<TrackKey> keys = {{0, 1.1f, Linear}, {2, 0.2f, Hold}};
    const Track track = trackOver(keys);
    EXPECT_EQ(valueAtRow(&track, 1.0), double(0.65000004f));
    // 0.65f is the float 0.64999998f that arithmetic in float would give, so this line catches a
    // change to single precision.
    EXPECT_NE(valueAtRow(&track, 1.0), double(0.65f));
}

// All keys are Hold, so the value tells which key was chosen. Row -0.5 floors to -1 and gives 200;
// truncation would give row 0 and 300. Even -1e-300 floors to -1, while -0.0 stays at row 0.
TEST(ValueAtRow, RowIsFlooredNotTruncated) {
    std::vector<TrackKey> keys = {{-3, 100, Hold}, {-2, 150, Hold},   {-1, 200, Hold},
                                  {0, 300, Hold},  {3168, 400, Hold}, {3169, 500, Hold}};
    expectValues(trackOver(keys), {
                                      {-0.5, 200},
                                      {-2.5, 100},
                                      {-0.0, 300},
                                      {3168.9999, 400},
                                      {-1.0, 200},
                                      {-1e-300, 200},
                                  });
}

// A row whose floor does not fit 32 bits takes the first key's value even when it lies far past
// the end, as 1e10 and infinity do. Row -2147483648 does fit, but comes before the first key
// anyway.
TEST(ValueAtRow, RowsWithoutA32BitFloorComeBeforeTheFirstKey) {
    std::vector<TrackKey> keys = {{-3, 100, Linear}, {3169, 500, Linear}};
    expectValues(trackOver(keys), {
                                      {nan, 100},
                                      {inf, 100},
                                      {-inf, 100},
                                      {1e10, 100},
                                      {2147483648.0, 100},
                                      {2147483647.5, 500},  // floor 2147483647 is in range
                                      {-2147483648.0, 100},
                                      {-2147483649.0, 100},
                                  });
}

// With a key at the lowest possible row, the lookup for a row without a floor may hit that key
// exactly and not fall before it. The value must be 3 either way, for positive infinity too.
TEST(ValueAtRow, KeyAtTheSmallestRowStillGivesItsValueForRowsWithoutAFloor) {
    std::vector<TrackKey> keys = {{INT32_MIN, 3.0f, Linear}, {0, 5.0f, Hold}};
    expectValues(trackOver(keys), {{nan, 3.0}, {-inf, 3.0}, {inf, 3.0}, {-2147483648.0, 3.0}});
}

// An unknown kind gives 0 from its key's row up to the next key, the key's own row included. The
// segment before it is untouched: row 9.5 gives 1 + 4 * 0.95 = 4.8. Row 30 is back to a stored
// value.
TEST(ValueAtRow, UnknownKindsGiveZeroOverTheirOwnSegment) {
    std::vector<TrackKey> keys = {{0, 1.0f, Linear}, {10, 5.0f, 9}, {20, 7.0f, -1}, {30, 8.0f, Hold}};
    expectValues(trackOver(keys), {
                                      {9.5, double(4.8f)},
                                      {10, 0.0},
                                      {15, 0.0},
                                      {19.99, 0.0},
                                      {20, 0.0},
                                      {25, 0.0},
                                      {30, 8.0},
                                      {35, 8.0},
                                  });
    // Before a first key of unknown kind its value still holds, so row 5 gives 3, and the drop to
    // 0 begins at row 10.
    std::vector<TrackKey> firstUnknown = {{10, 3.0f, 9}, {20, 4.0f, Hold}};
    expectValues(trackOver(firstUnknown), {{5, 3.0}, {10, 0.0}, {19.5, 0.0}, {20, 4.0}});
}

// On a key's row t is 0, so each known kind must return the stored value without a rounding error.
TEST(ValueAtRow, ExactKeyRowGivesThatKeysValue) {
    for (int32_t kind : {Hold, Linear, Smoothstep, Quadratic}) {
        std::vector<TrackKey> keys = {{0, 1.5f, kind}, {7, -2.5f, kind}, {9, 8.25f, kind}};
        expectValues(trackOver(keys), {{0, 1.5}, {7, -2.5}, {9, 8.25}});
    }
}

TEST(ValueAtRow, KeysSharingARowHoldTheFirstValue) {
    // The search lands on the first of the two keys at row 10, so their
    // segment has no span.
    for (int32_t kind : {Linear, Smoothstep, Quadratic}) {
        std::vector<TrackKey> keys = {{0, 1.0f, Linear}, {10, 2.0f, kind}, {10, 3.0f, kind}};
        const Track track = trackOver(keys);
        // The expected values below hold for a lookup that finds index 1, so this is settled
        // first. Rows up to 10.999 floor to 10 and stay on that key; row 11 is past the last key
        // and takes its value, 3.
        ASSERT_EQ(locateKey(&track, 10), 1);
        SCOPED_TRACE(kind);
        expectValues(track, {{10, 2.0}, {10.5, 2.0}, {10.999, 2.0}, {11, 3.0}});
    }
}

// The keys are 4000000000 rows apart, more than the 2147483647 a 32-bit integer holds, so the span
// must be computed in a wider type. Row 0 is halfway and gives 2e9; row -1000000000 is a quarter
// in and gives 1e9.
TEST(ValueAtRow, KeysFurtherApartThanA32BitDifference) {
    std::vector<TrackKey> keys = {{-2000000000, 0.0f, Linear}, {2000000000, 4e9f, Hold}};
    expectValues(trackOver(keys), {{0, 2e9}, {-1000000000, 1e9}});
}

}  // namespace
