// The show's embedded content as built: the run of 64 blobs, the tables over
// it, the name table as the track loader uses it, the mesh.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "embedded_content_files.h"
#include "sync/sync.h"
#include "tests/tools/timeline/mesh_checks.h"
#include "tests/support/track_data.h"

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so callers must check
// for that before comparing contents.
std::vector<unsigned char> readFile(const char* path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    // Must be an int: in a char, a 0xff byte could not be told from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// The 64 blobs in run order, as the public tables reach them.
std::vector<EmbeddedBlob> runOrder() {
    std::vector<EmbeddedBlob> blobs;
    // Image ids start at 1 and index the table at id - 1. The other blobs sit between images: the
    // font before image 9, the module before 18 and all the tracks before 20. With 40 images, a
    // font and a module, 22 tracks make up the 64.
    for (int id = 1; id <= 40; ++id) {
        if (id == 9) blobs.push_back(embeddedFont);
        if (id == 18) blobs.push_back(embeddedModule);
        if (id == 20)
            for (int t = 0; t < exeresTrackCount; ++t)
                blobs.push_back({exeresTable[t].data, exeresTable[t].lengthWord});
        blobs.push_back(embeddedImages[id - 1].blob);
    }
    return blobs;
}

// Walks the run with next, the address where the coming blob has to start, and compares each blob
// with the file it was built from. Reaching embeddedRunEnd exactly rules out padding or extra
// bytes.
TEST(EmbeddedContent, RunHoldsEachFileThenItsLengthAndNothingElse) {
    const std::vector<EmbeddedBlob> blobs = runOrder();
    // Both counts are asserted before the loop, which indexes the two lists by the same number.
    ASSERT_EQ(blobs.size(), size_t(embeddedBlobCount));
    ASSERT_EQ(sizeof contentFiles / sizeof contentFiles[0], size_t(embeddedBlobCount));
    const unsigned char* next = embeddedRunBegin;
    uint64_t total = 0;
    for (int i = 0; i < embeddedBlobCount; ++i) {
        const std::vector<unsigned char> file = readFile(contentFiles[i]);
        ASSERT_FALSE(file.empty()) << contentFiles[i];
        EXPECT_EQ(blobs[i].data, next) << "blob " << i + 1 << " does not start right after the one before";
        // Fatal on a mismatch, because the memcmp below and the step to the next blob rely on this
        // length.
        ASSERT_EQ(blobs[i].lengthWord, blobs[i].data + file.size()) << contentFiles[i];
        EXPECT_EQ(embeddedLength(blobs[i]), file.size()) << contentFiles[i];
        EXPECT_EQ(std::memcmp(blobs[i].data, file.data(), file.size()), 0) << contentFiles[i];
        // Skips the 4-byte length word: a blob of 490 bytes puts the next one 494 bytes after its
        // own start.
        next = blobs[i].lengthWord + 4;
        total += file.size() + 4;
    }
    EXPECT_EQ(next, embeddedRunEnd);
    EXPECT_EQ(uint64_t(embeddedRunEnd - embeddedRunBegin), total);
}

// Each blob is the kind of file its place in the run says.
TEST(EmbeddedContent, EveryPlaceHoldsItsKindOfFile) {
    for (int id = 1; id <= 40; ++id) {
        const EmbeddedImage& image = embeddedImages[id - 1];
        EXPECT_EQ(image.id, uint32_t(id));
        // These places hold GIF files; the other images are PNG.
        const bool gif = id == 5 || id == 6 || id == 7 || id == 8 || id == 19;
        const char* magic = gif ? "GIF89a" : "\x89PNG\r\n\x1a\n";
        EXPECT_EQ(std::memcmp(image.blob.data, magic, std::strlen(magic)), 0) << "image " << id;
    }
    // This signature begins with a zero byte, so strlen would give 0 and compare nothing. Its
    // length is written out instead.
    EXPECT_EQ(std::memcmp(embeddedFont.data, "\0\1\0\0", 4), 0);
    EXPECT_EQ(std::memcmp(embeddedModule.data, "Extended Module: ", 17), 0);
    for (int t = 0; t < exeresTrackCount; ++t) {
        // Checks a track's two lengths against each other: the key count at its front and the byte
        // length after it. With 9 bytes per key and 4 for the count, 54 keys take 54 * 9 + 4 = 490
        // bytes.
        EXPECT_EQ(readLengthWord(exeresTable[t].data) * 9 + 4, readLengthWord(exeresTable[t].lengthWord))
            << exeresTable[t].name;
    }
    // The entry after the last track has no data, which is what ends a lookup.
    EXPECT_EQ(exeresTable[exeresTrackCount].data, nullptr);
    const int32_t frames[10] = {5, 6, 7, 8, 7, 8, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(BodyFrameTable, frames, sizeof frames), 0);
}

TEST(EmbeddedContent, NameTableFindsTracksByExactPath) {
    registerExeresTable(exeresTable);
    // "sync_bd" is also the beginning of "sync_bdx", so finding both with different data shows
    // that whole names are compared.
    const ExeresEntry* bd = findExeresEntry("exeres/sync_bd.vemb");
    ASSERT_NE(bd, nullptr);
    EXPECT_EQ(readLengthWord(bd->lengthWord), 490u);
    EXPECT_EQ(readLengthWord(bd->data), 54u);
    const ExeresEntry* bdx = findExeresEntry("exeres/sync_bdx.vemb");
    ASSERT_NE(bdx, nullptr);
    EXPECT_NE(bdx->data, bd->data);
    EXPECT_EQ(readLengthWord(bdx->lengthWord), 553u);
    for (const char* miss : {"exeres/sync_bd", "exeres/SYNC_BD.vemb", "Exeres/sync_bd.vemb", "exeres\\sync_bd.vemb",
                             "sync_bd.vemb", "exeres/sync_.vemb"}) {
        EXPECT_EQ(findExeresData(miss), nullptr) << miss;
    }
    // Names ascend in byte order, which is also the order of the blobs.
    for (int t = 1; t < exeresTrackCount; ++t) {
        // For example, "sync_bd.vemb" comes before "sync_bdx.vemb" because '.' is a smaller byte
        // than 'x'.
        EXPECT_LT(std::strcmp(exeresTable[t - 1].name, exeresTable[t].name), 0) << exeresTable[t].name;
        EXPECT_EQ(exeresTable[t].data, exeresTable[t - 1].lengthWord + 4) << exeresTable[t].name;
    }
    // The registered table is shared by the whole process, so it is taken away again before other
    // tests run.
    registerExeresTable(nullptr);
}

TEST(EmbeddedContent, TrackSetLoadsEveryTrackFromTheTable) {
    const struct {
        const char* name;
        int keys;
    } table[] = {
        {"bd", 54},   {"bdx", 61},     {"bdy", 64},     {"cam.rx", 9},   {"cam.ry", 8}, {"cam.rz", 6},
        {"cam.s", 1}, {"cam.x", 9},    {"cam.y", 4},    {"cam.z", 225},  {"fade", 7},   {"glasses", 7},
        {"left", 6},  {"logo.s", 118}, {"logo.x", 112}, {"logo.y", 356}, {"rgbs", 2},   {"scene", 4},
        {"text", 2},  {"x", 40},       {"y", 1},        {"z", 7},
    };
    // Has to come before the first request: a track requested without its data stays empty, as
    // requestTrack looks only once per name.
    registerExeresTable(exeresTable);
    TrackSet* set = newTrackSet("sync");
    ASSERT_NE(set, nullptr);
    for (const auto& e : table) {
        const Track* t = requestTrack(set, e.name);
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->keyCount, e.keys) << e.name;
    }
    EXPECT_EQ(requestTrack(set, "Bd")->keyCount, 0);  // no such file, so empty
    // The second request for "scene" returns the track already loaded in the loop.
    EXPECT_EQ(valueAtRow(requestTrack(set, "scene"), 3168), 777.0);
    registerExeresTable(nullptr);
    // The set can outlive the registration because its keys were decoded into arrays of its own.
    releaseTrackSet(set);
}

TEST(EmbeddedContent, MeshIsTheRing) {
    expectRingMeshShape(EmbeddedMesh.vertexCount, EmbeddedMesh.positions, EmbeddedMesh.normals, EmbeddedMesh.texCoords);
}

}  // namespace
