// The show's timeline: the track files the build converted from
// exeres/timeline.rocket, evaluated the way the frame routine evaluates them,
// against what the show must do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "assets/show_tracks.h"
#include "sync/sync.h"
#include "tools/timeline/timeline.h"

namespace {

// The build defines both macros as string literals: one is the folder with the editor document,
// the other the folder with the converted .vemb files.
const std::string contentDir = DEMO_CONTENT_DIR;
const std::string trackDir = DEMO_TRACK_DIR;
// Holds checked up to this row also show that a track keeps its last key's value once that key is
// past.
constexpr int lastRow = 3400;  // past every key of the show

// The 22 tracks loaded once from their files, freed at exit.
class ShowTracks : public ::testing::Test {
protected:
    // One map serves the whole suite. It is null before SetUpTestSuite and after
    // TearDownTestSuite, so track() and the helpers built on it work only inside a running test.
    static std::map<std::string, Track>* tracks;

    static void SetUpTestSuite() {
        tracks = new std::map<std::string, Track>;
// Keeps the name of each DEMO_SHOW_TRACKS entry and drops its slot; the trailing comma makes the
// expansion a braced list to loop over. A track added to that list is therefore loaded here
// without another edit.
#define DEMO_TRACK_NAME(slot, name) name,
        for (const char* name : {DEMO_SHOW_TRACKS(DEMO_TRACK_NAME)}) {
#undef DEMO_TRACK_NAME
            Track t{nullptr, nullptr, 0};
            const std::string path = trackDir + "/sync_" + name + ".vemb";
            // EXPECT rather than ASSERT lets the loop go on, so one run names each file that fails
            // to load.
            EXPECT_EQ(fillTrackFromFile(path.c_str(), &t), 0) << path;
            (*tracks)[name] = t;
        }
    }
    static void TearDownTestSuite() {
        // Destroying the map does not release the key arrays, so they are freed first. They go
        // through free, not delete, which ties this line to how fillTrackFromFile allocates them.
        for (auto& [name, t] : *tracks) std::free(t.keys);
        delete tracks;
        tracks = nullptr;
    }
    // Map at() throws for an unknown name, where operator[] would quietly insert an empty track.
    static const Track& track(const std::string& name) { return tracks->at(name); }
    // The value as the frame code sees it: evaluated, then narrowed.
    static float at(const std::string& name, double row) { return static_cast<float>(valueAtRow(&track(name), row)); }

    // The track holds `value` at every row from `from` to `to`, including
    // the fractions in between.
    static void expectHolds(const std::string& name, int from, int to, float value) {
        // The half row after `to` is left out because the next key may already be moving the value
        // there: a hold from 0 to 847 checks 846.5 but not 847.5. A failed ASSERT leaves this
        // helper, not the test that called it.
        for (int row = from; row <= to; ++row) {
            ASSERT_EQ(at(name, row), value) << name << " at row " << row;
            if (row < to) {
                ASSERT_EQ(at(name, row + 0.5), value) << name << " at row " << row + 0.5;
            }
        }
    }
    // The track moves from `a` at row `from` to `b` at row `to` in the given
    // way (told apart a quarter of the way along).
    static void expectMove(const std::string& name, int from, int to, float a, float b, InterpolationKind kind) {
        EXPECT_EQ(at(name, from), a) << name << " at row " << from;
        EXPECT_EQ(at(name, to), b) << name << " at row " << to;
        // Halfway along, both kinds give 0.5 and could not be told apart. At a quarter, linear
        // gives 0.25 and smoothstep 0.25 * 0.25 * (3 - 2 * 0.25) = 0.15625. For a move from 0 to
        // 180 over rows 784 to 832, row 796 is 45 if linear and 28.125 if smoothstep. Any kind
        // other than Linear is taken as smoothstep.
        const double quarter = kind == Linear ? 0.25 : 0.15625;
        const double row = from + (to - from) * 0.25;
        EXPECT_FLOAT_EQ(at(name, row), static_cast<float>(a + (double(b) - a) * quarter)) << name << " at row " << row;
    }
};
std::map<std::string, Track>* ShowTracks::tracks = nullptr;

// Each size follows from its key count: four bytes of count plus nine a key, so 54 keys make 4 +
// 54 * 9 = 490 bytes. An edit to the show that adds or removes keys has to change both columns and
// the total.
TEST_F(ShowTracks, KeyCountsFileSizesRowsAndKinds) {
    const struct {
        const char* name;
        long bytes;
        int keys;
    } table[] = {
        {"bd", 490, 54},       {"bdx", 553, 61},   {"bdy", 580, 64}, {"cam.rx", 85, 9},     {"cam.ry", 76, 8},
        {"cam.rz", 58, 6},     {"cam.s", 13, 1},   {"cam.x", 85, 9}, {"cam.y", 40, 4},      {"cam.z", 2029, 225},
        {"fade", 67, 7},       {"glasses", 67, 7}, {"left", 58, 6},  {"logo.s", 1066, 118}, {"logo.x", 1012, 112},
        {"logo.y", 3208, 356}, {"rgbs", 22, 2},    {"scene", 40, 4}, {"text", 22, 2},       {"x", 364, 40},
        {"y", 13, 1},          {"z", 67, 7},
    };
    int total = 0;
    for (const auto& e : table) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(readWholeFile(trackDir + "/sync_" + e.name + ".vemb", bytes)) << e.name;
        EXPECT_EQ(long(bytes.size()), e.bytes) << e.name;
        const Track& t = track(e.name);
        EXPECT_EQ(t.keyCount, e.keys) << e.name;
        for (int i = 0; i < t.keyCount; ++i) {
            // The document parser accepts kind 3 as well, so the show's narrower range of 0 to 2
            // is checked here.
            EXPECT_TRUE(t.keys[i].kind >= 0 && t.keys[i].kind <= 2) << e.name << " key " << i;
            if (i) {
                EXPECT_LT(t.keys[i - 1].row, t.keys[i].row) << e.name << " key " << i;
            }
        }
        total += t.keyCount;
    }
    EXPECT_EQ(total, 1103);
}

// The build's files are exactly what the editor document converts to.
TEST_F(ShowTracks, FilesMatchTheEditorDocument) {
    // Goes the converter's way again, from XML through parseTimeline and encodeTrack, and compares
    // whole files byte for byte. Output left from an older document fails here even if its values
    // would pass the other tests.
    std::vector<unsigned char> xml;
    ASSERT_TRUE(readWholeFile(contentDir + "/timeline.rocket", xml));
    Timeline timeline;
    std::string error;
    ASSERT_TRUE(parseTimeline(std::string(xml.begin(), xml.end()), timeline, error)) << error;
    ASSERT_EQ(timeline.tracks.size(), 22u);
    for (const TimelineTrack& t : timeline.tracks) {
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(readWholeFile(trackDir + "/" + trackFileName(t.name), bytes)) << t.name;
        EXPECT_EQ(bytes, encodeTrack(t.keys)) << t.name << " differs from the document: rebuild to regenerate";
    }
}

TEST_F(ShowTracks, ScenesAndTheEnd) {
    expectHolds("scene", 0, 847, 0);
    expectHolds("scene", 848, 863, 1);
    expectHolds("scene", 864, 3167, 2);
    expectHolds("scene", 3168, lastRow, 777);
    // A hold key does not blend toward the next one: a thousandth of a row before the key at 3168
    // the scene is still 2.
    EXPECT_EQ(at("scene", 3167.999), 2.0f);
}

// The jumps at rows 848 and 864 fall on the rows where the scene track changes, so z can start
// each scene with an unrelated value. The checks stop at 847 and 863 for that reason.
TEST_F(ShowTracks, LogoCardTurnsThenMusicFadesThenStreamStarts) {
    expectHolds("z", 0, 784, 0);
    expectMove("z", 784, 832, 0, 180, Linear);
    expectHolds("z", 832, 847, 180);
    expectMove("z", 848, 862, 1, 0, Smoothstep);
    expectHolds("z", 862, 863, 0);
    expectHolds("z", 864, 919, 999);
    expectHolds("z", 920, 927, 0);
    EXPECT_EQ(at("z", 927.999), 0.0f);
    expectHolds("z", 928, lastRow, 999);
}

// The sink has to reach -2.4 at row 863, the last row of scene 1, because row 864 starts the next
// scene at 0 again.
TEST_F(ShowTracks, MeshRisesSinksAndSunburstGrows) {
    expectHolds("fade", 0, 160, -3);
    expectMove("fade", 160, 288, -3, 0, Linear);
    expectHolds("fade", 288, 592, 0);
    expectMove("fade", 592, 863, 0, -2.4f, Smoothstep);
    expectHolds("fade", 864, 912, 0);
    expectMove("fade", 912, 944, 0, 1.8f, Smoothstep);
}

// The later checks start at row 904, the same row from which cam.z stops holding 999.
TEST_F(ShowTracks, CamCardAndSeventhFigure) {
    expectHolds("cam.rx", 0, 863, -9);
    expectHolds("cam.rx", 904, 1336, -8);
    expectMove("cam.rx", 1336, 1352, -8, -6, Smoothstep);
    expectHolds("cam.ry", 0, 576, -10);
    expectMove("cam.ry", 576, 608, -10, -3, Smoothstep);
    expectHolds("cam.ry", 608, 744, -3);
    expectMove("cam.ry", 744, 776, -3, -10, Smoothstep);
    expectHolds("cam.ry", 776, 863, -10);
    expectHolds("cam.ry", 904, lastRow, 0);
    expectHolds("cam.rz", 0, 863, 0.4f);
}

TEST_F(ShowTracks, LogoOpening) {
    expectMove("logo.x", 0, 112, 16, 8, Smoothstep);
    expectHolds("logo.x", 112, 832, 8);
    expectMove("logo.x", 832, 848, 8, 15, Linear);
    // Fourteen moves of eight rows swing between -2.1 and -2.2. Rows divisible by 16 start down
    // from -2.1 and the others come back up; the last, from row 104, ends at -2.1, which is the
    // value held from row 112.
    for (int row = 0; row < 112; row += 8) {
        const float a = row % 16 ? -2.2f : -2.1f, b = row % 16 ? -2.1f : -2.2f;
        expectMove("logo.y", row, row + 8, a, b, Smoothstep);
    }
    expectHolds("logo.y", 112, 863, -2.1f);
    expectHolds("logo.s", 0, 863, 0.5f);
}

TEST_F(ShowTracks, LogoClosing) {
    // Sways between 4 and 8 by smoothstep, a new key every 13 to 27 rows.
    const Track& x = track("logo.x");
    int closing = 0;
    for (int i = 0; i < x.keyCount; ++i) {
        if (x.keys[i].row < 864) continue;
        ++closing;
        EXPECT_TRUE(x.keys[i].value >= 4 && x.keys[i].value <= 8) << "logo.x key at " << x.keys[i].row;
        // The last key has no successor, so neither its kind nor a gap is checked, and keys[i + 1]
        // stays inside the array.
        if (i + 1 < x.keyCount) {
            EXPECT_EQ(x.keys[i].kind, Smoothstep) << "logo.x key at " << x.keys[i].row;
            const int gap = x.keys[i + 1].row - x.keys[i].row;
            EXPECT_TRUE(gap >= 13 && gap <= 27) << "logo.x gap after row " << x.keys[i].row;
        }
    }
    // The loop would also pass with no closing keys at all; the count rules that out.
    EXPECT_GT(closing, 50);
    expectMove("logo.y", 904, 928, -11, -2.1f, Linear);
    // Bounces among three heights every four or five rows.
    const Track& y = track("logo.y");
    int bounces = 0;
    for (int i = 0; i < y.keyCount; ++i) {
        const TrackKey& k = y.keys[i];
        // Row 2420 is included as the end of the bouncing, but its gap is not measured, since the
        // long drop starts there.
        if (k.row < 928 || k.row > 2420) continue;
        ++bounces;
        EXPECT_TRUE(k.value == -2.1f || k.value == -2.0f || k.value == -1.8f) << "logo.y key at " << k.row;
        EXPECT_EQ(k.kind, Smoothstep) << "logo.y key at " << k.row;
        if (k.row < 2420) {
            const int gap = y.keys[i + 1].row - k.row;
            EXPECT_TRUE(gap == 4 || gap == 5) << "logo.y gap after row " << k.row;
        }
    }
    EXPECT_GT(bounces, 300);
    // The drop may begin at any of the three bounce heights, so its start is read from the track.
    // What expectMove then proves is the curve and the end at -36.
    const float dropFrom = at("logo.y", 2420);
    expectMove("logo.y", 2420, 2520, dropFrom, -36, Smoothstep);
    expectHolds("logo.y", 2520, lastRow, -36);
    // Pulses between 0.7 and 0.8, and really pulses.
    std::set<float> seen;
    // Steps of 0.5 are exact in a double, so the loop lands on whole rows and on lastRow itself.
    for (double row = 864; row <= lastRow; row += 0.5) {
        const float s = at("logo.s", row);
        ASSERT_TRUE(s >= 0.7f && s <= 0.8f) << "logo.s at row " << row << " is " << s;
        seen.insert(s);
    }
    // A constant track would pass the range check. Both extremes must be met exactly, which
    // happens at keys, where no blending rounds the value.
    EXPECT_TRUE(seen.count(0.7f) && seen.count(0.8f));
}

TEST_F(ShowTracks, BackdropAndSunburstSpin) {
    expectMove("glasses", 864, 880, 10, 0, Smoothstep);
    expectHolds("glasses", 880, 2600, 0);
    expectMove("glasses", 2600, 2647, 0, 1, Smoothstep);
    expectHolds("glasses", 2647, 3128, 1);
    expectMove("glasses", 3128, 3160, 1, 10, Linear);
    expectHolds("glasses", 3160, lastRow, 10);
    // One linear move spans 2440 rows, so a quarter of the way, at row 1474, the value must be
    // 2000.
    expectMove("rgbs", 864, 3304, 0, 8000, Linear);
}

TEST_F(ShowTracks, FigureRowWalksInDriftsAndWalksOut) {
    expectHolds("cam.x", 864, 911, 999);
    expectHolds("cam.y", 864, 911, 999);
    expectMove("cam.x", 912, 1040, -1.8f, -0.3f, Smoothstep);
    expectHolds("cam.x", 1384, 1416, 0.3f);
    // Single rows pin the drift between -0.3 at 1448 and at 2432; the path in between is left
    // free.
    EXPECT_EQ(at("cam.x", 1448), -0.3f);
    EXPECT_EQ(at("cam.x", 2432), -0.3f);
    EXPECT_EQ(at("cam.x", 2504), -3.0f);
    expectHolds("cam.y", 912, lastRow, -0.3f);
}

TEST_F(ShowTracks, BodiesAnimateOutOfStepThenInStep) {
    expectHolds("cam.z", 864, 903, 999);
    for (int row = 904; row <= 1383; ++row) {
        const float v = at("cam.z", row);
        ASSERT_TRUE(v == std::round(v) && v >= 0 && v <= 5) << "cam.z at row " << row << " is " << v;
        // The value may change only at 904, 912, 920 and so on; any other row must equal the one
        // before it. Row 904 itself is exempt, as row 903 still holds 999.
        if ((row - 904) % 8) {
            ASSERT_EQ(v, at("cam.z", row - 1)) << "cam.z steps off the 8-row grid at " << row;
        }
    }
    std::set<float> inStep;
    for (int row = 1384; row <= lastRow; ++row) {
        const float v = at("cam.z", row);
        ASSERT_TRUE(v == std::round(v) && v >= 100 && v <= 105) << "cam.z at row " << row << " is " << v;
        // Since 1384 - 904 = 480 is a multiple of 8, this grid continues the earlier one without a
        // shift.
        if ((row - 1384) % 8) {
            ASSERT_EQ(v, at("cam.z", row - 1)) << "cam.z steps off the 8-row grid at " << row;
        }
        inStep.insert(v);
    }
    // Whole values from 100 to 105 number six, so a set of six means each one occurs.
    EXPECT_EQ(inStep.size(), 6u);
}

// Reads five tracks at one row, so a shift in any of them shows up against fixed values; x here is
// the scale that the caption test uses.
TEST_F(ShowTracks, TheRowTwoThousand) {
    EXPECT_EQ(at("scene", 2000), 2.0f);
    EXPECT_EQ(at("cam.z", 2000), 102.0f);
    EXPECT_EQ(at("bd", 2000), 4.0f);
    EXPECT_EQ(at("x", 2000), 0.7f);
    EXPECT_EQ(at("z", 2000), 999.0f);
}

// Captions: the right pictures in each block, each on a beat and up long
// enough to read, parked with their position where none shows.
TEST_F(ShowTracks, Captions) {
    const Track& bd = track("bd");
    for (int i = 0; i < bd.keyCount; ++i) {
        const TrackKey& k = bd.keys[i];
        EXPECT_EQ(k.kind, Hold) << "bd key at " << k.row;
        const bool caption = k.value >= 1 && k.value <= 10 && k.value == std::round(k.value);
        EXPECT_TRUE(caption || k.value == 0 || k.value == 999) << "bd key at " << k.row << " is " << k.value;
        if (caption) {
            // Rows that begin a caption must be multiples of 16; the keys that take one away, 0 or
            // 999, are free to fall elsewhere.
            EXPECT_EQ(k.row % 16, 0) << "caption at row " << k.row << " is off the beat";
        }
    }
    // Each block's pictures, and how long each showing stays fully in view.
    const struct {
        int from, to, captions;
        double depth;
        bool scaled;
    } blocks[] = {{0, 863, 9, 5.5, false}, {864, 3167, 10, 3.5, true}};
    for (const auto& b : blocks) {
        // Half the view's size at the block's depth, for a 45 degree vertical field and a 16:9
        // picture. Depth 5.5 gives about 2.28 by 4.05, depth 3.5 about 1.45 by 2.58.
        const double halfHeight = b.depth * std::tan(22.5 * M_PI / 180), halfWidth = halfHeight * 16 / 9;
        std::set<int> shown;
        int runStart = -1, inView = 0, best = 0;
        float current = 0;
        // Runs one row past the block, where v is forced to 0, so that a caption still up at the
        // block's end has its run closed and judged too.
        for (int row = b.from; row <= b.to + 1; ++row) {
            const float v = row <= b.to ? at("bd", row) : 0;
            const bool caption = v > 0 && v != 999;
            // A run ends when the caption goes or another picture replaces it. The same picture
            // coming back after a gap starts a new run and must meet the 32 rows again.
            if (!caption || v != current) {
                if (runStart >= 0) {
                    EXPECT_GE(best, 32) << "caption " << current << " from row " << runStart;
                }
                runStart = caption ? row : -1;
                inView = best = 0;
                current = v;
            }
            if (!caption) {
                // The extra row belongs to the next block, so its positions are not checked. The
                // half rows show that a position does not slide in from 999 ahead of its caption.
                if (row <= b.to) {
                    ASSERT_EQ(at("bdx", row), 999.0f) << "bdx at row " << row;
                    ASSERT_EQ(at("bdy", row), 999.0f) << "bdy at row " << row;
                    ASSERT_EQ(at("bdx", row + 0.5), 999.0f) << "bdx at row " << row + 0.5;
                    ASSERT_EQ(at("bdy", row + 0.5), 999.0f) << "bdy at row " << row + 0.5;
                }
                continue;
            }
            EXPECT_LE(v, b.captions) << "row " << row;
            shown.insert(int(v));
            const double scale = b.scaled ? at("x", row) : 1.0;
            const double cx = at("bdx", row) * 0.1, cy = at("bdy", row) * 0.1;
            // Scale acts as the card's half size, so the centre plus scale must stay within the
            // view. With scale 0.7 in the second block, bdx may reach about 18.7 and bdy about 7.4
            // either way.
            const bool full = scale > 0.3 && std::fabs(cx) + scale <= halfWidth && std::fabs(cy) + scale <= halfHeight;
            // Counts rows in a row: one row partly out of view restarts the count, while best
            // keeps the longest stretch of the run.
            inView = full ? inView + 1 : 0;
            best = std::max(best, inView);
        }
        // Together with the upper limit on v, this count means each picture from 1 to b.captions
        // was shown.
        EXPECT_EQ(int(shown.size()), b.captions) << "block from row " << b.from;
    }
}

TEST_F(ShowTracks, LeftCardComesAndGoes) {
    // At depth 5 the view reaches about 2.07 up and down; the card is 0.5 high.
    auto visible = [&](double row) { return std::fabs(at("left", row)) < 2.07 + 0.5; };
    EXPECT_FALSE(visible(864));
    EXPECT_FALSE(visible(3167));
    int rows = 0;
    // Adds one for each visible row, so the 320 may be spread over several appearances.
    for (int row = 864; row < 3168; ++row) rows += visible(row);
    EXPECT_GT(rows, 320);
}

}  // namespace
