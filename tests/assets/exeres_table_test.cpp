/*
 * Tests lookup by name in a registered table and the reading of length words. The registered table
 * is state shared by the whole process, so each test that uses lookup sets it first, and those
 * that register a table clear it afterwards.
 */
#include "assets/exeres.h"

#include <gtest/gtest.h>

namespace {

const unsigned char first[] = {1, 0, 0, 0, 9};
const unsigned char second[] = {2, 0, 0, 0, 9};
const unsigned char third[] = {3, 0, 0, 0, 9};

// Lookups are compared by pointer, so the two entries of the same name can be told apart by their
// data. The null row ends the table.
const ExeresEntry table[] = {
    {"exeres/sync_bd.vemb", first, first + 1},
    {"exeres/sync_bdx.vemb", second, second + 1},
    {"exeres/sync_bd.vemb", third, third + 1},  // a second entry of the same name
    {nullptr, nullptr, nullptr},
};

TEST(ExeresTable, NothingIsFoundBeforeATableIsRegistered) {
    registerExeresTable(nullptr);
    EXPECT_FALSE(exeresTableRegistered());
    EXPECT_EQ(findExeresData("exeres/sync_bd.vemb"), nullptr);
}

TEST(ExeresTable, LookupIsExactAndTheFirstMatchWins) {
    registerExeresTable(table);
    ASSERT_TRUE(exeresTableRegistered());
    EXPECT_EQ(findExeresData("exeres/sync_bd.vemb"), first);
    EXPECT_EQ(findExeresData("exeres/sync_bdx.vemb"), second);
    EXPECT_EQ(findExeresEntry("exeres/sync_bdx.vemb"), &table[1]);
    for (const char* miss : {"exeres/sync_bd", "EXERES/SYNC_BD.VEMB", "exeres\\sync_bd.vemb", "", "sync_bd.vemb",
                             "exeres/sync_bd.vemb "}) {
        EXPECT_EQ(findExeresData(miss), nullptr) << miss;
    }
    registerExeresTable(nullptr);
}

TEST(ExeresTable, AnEntryWithoutDataEndsTheTable) {
    // The second entry would match, so finding nothing proves that the search stopped at the
    // first.
    const ExeresEntry endsAtOnce[] = {{"exeres/sync_bd.vemb", nullptr, nullptr}, {"exeres/sync_bd.vemb", first, first}};
    registerExeresTable(endsAtOnce);
    EXPECT_EQ(findExeresData("exeres/sync_bd.vemb"), nullptr);
    registerExeresTable(nullptr);
}

TEST(ExeresTable, LengthWordsAreReadAtAnyAddress) {
    // Starting at offset 1, the bytes ea 01 00 00 are little-endian for 0x01ea = 490. The 0xff on
    // either side would spoil the value if the read were off by one.
    const unsigned char bytes[] = {0xff, 0xea, 0x01, 0x00, 0x00, 0xff};
    EXPECT_EQ(readLengthWord(bytes + 1), 490u);
}

}  // namespace
