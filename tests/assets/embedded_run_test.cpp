// The assembling mechanism on a fixture run: each blob's bytes, then its
// length as a little-endian word, back to back with no alignment anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/exeres.h"

// Declares a blob's two symbols, its data and its length word. C linkage keeps the names unmangled
// so they match the assembled ones, and arrays of unknown size make each name stand for its
// address.
#define FIXTURE_BLOB(n)                                    \
    extern "C" const unsigned char fixture_run_blob_##n[]; \
    extern "C" const unsigned char fixture_run_blob_##n##_length[];
FIXTURE_BLOB(1)
FIXTURE_BLOB(2)
FIXTURE_BLOB(3)
FIXTURE_BLOB(4)
FIXTURE_BLOB(5)
#undef FIXTURE_BLOB
extern "C" const unsigned char fixture_run_begin[];
// Marks the address just past the run; it is compared but not read.
extern "C" const unsigned char fixture_run_end[];

namespace {

TEST(EmbeddedRun, BlobsLieBackToBackEachFollowedByItsLength) {
    const struct {
        const unsigned char* data;
        const unsigned char* lengthWord;
        std::string bytes;
    } blobs[] = {
        {fixture_run_blob_1, fixture_run_blob_1_length, ""},
        {fixture_run_blob_2, fixture_run_blob_2_length, "a"},
        {fixture_run_blob_3, fixture_run_blob_3_length, "abc"},
        {fixture_run_blob_4, fixture_run_blob_4_length, "hello"},
        {fixture_run_blob_5, fixture_run_blob_5_length, "0123456789abcdef!"},
    };
    const unsigned char* next = fixture_run_begin;
    // Length words must turn up at both odd and even addresses, or the fixture would not exercise
    // unaligned reads. The first two lie 0 and 5 bytes into the run, so their parities differ
    // wherever it is placed.
    bool oddLength = false, evenLength = false;
    for (const auto& b : blobs) {
        EXPECT_EQ(b.data, next) << b.bytes;
        // For the empty first blob, the length word shares the data's address.
        ASSERT_EQ(b.lengthWord, b.data + b.bytes.size()) << b.bytes;
        EXPECT_EQ(readLengthWord(b.lengthWord), b.bytes.size()) << b.bytes;
        EXPECT_EQ(std::memcmp(b.data, b.bytes.data(), b.bytes.size()), 0) << b.bytes;
        (reinterpret_cast<uintptr_t>(b.lengthWord) % 2 ? oddLength : evenLength) = true;
        next = b.lengthWord + 4;
    }
    EXPECT_EQ(next, fixture_run_end);  // nothing else in the run
    // The contents add up to 26 bytes and the five length words to 20, so the run is 46 bytes
    // long.
    EXPECT_EQ(fixture_run_end - fixture_run_begin, 0 + 1 + 3 + 5 + 17 + 5 * 4);
    EXPECT_TRUE(oddLength && evenLength);
}

}  // namespace
