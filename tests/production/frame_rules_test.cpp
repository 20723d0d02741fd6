// The frame routine's rules, seen in frames drawn from small track tables of
// our own: which scene draws what, caption ids, the turned and mirrored
// cards, the figure row's bodies, the audio actions and the GL state that
// carries from one frame to the next.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/audio.h"
#include "production/production.h"
#include "tests/production/show_harness.h"
#include "tests/production/test_texture_show.h"

namespace {

TestTrack constant(const char* name, float value) { return {name, {{0, value, 0}}}; }

// Audio calls the frames make, recorded by stand-ins for the entry points.
struct AudioCall {
    uint32_t handle;
    uint32_t attribute;  // volume calls only
    float value;         // volume calls only
    int restart;         // play calls only
};
std::vector<AudioCall> volumeCalls;
std::vector<AudioCall> playCalls;

int fakeSetAttribute(uint32_t handle, uint32_t attribute, float value) {
    volumeCalls.push_back({handle, attribute, value, 0});
    return 1;
}
int fakePlay(uint32_t handle, int restart) {
    playCalls.push_back({handle, 0, 0.0f, restart});
    return 1;
}

class ShowFrames : public TestTextureShow {
protected:
    // Draws one frame at `row` from these tracks (all others empty, so 0).
    Frame frameWith(const std::vector<TestTrack>& tracks, double row = 0.0) {
        TrackTable table(tracks);
        useTracks(table.entries());
        drawFrameAt(row);
        return readFrame();
    }
};

class AudioFrames : public ShowFrames {
protected:
    void SetUp() override {
        ShowFrames::SetUp();
        // The show's own record, fresh at every openShow.
        Audio& audio = harnessShow().audio;
        audio.api.BASS_ChannelSetAttribute = fakeSetAttribute;
        audio.api.BASS_ChannelPlay = fakePlay;
        audio.musicHandle = 0x1001;
        audio.streamHandle = 0x2002;
        volumeCalls.clear();
        playCalls.clear();
    }
};

// What covers the centre of the view for each value of `scene`: the cam card
// (4) in the opening, the seventh figure's body (19) in the closing, nothing
// otherwise; and whether the show ends after the frame.
struct SceneCase {
    float scene;
    int centre;
    bool ends;
};

TEST_F(ShowFrames, SceneSelectsTheBlockAndEndsTheShowFrom777) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SceneCase cases[] = {
        {0.0f, 4, false},  {1.0f, 4, false},   {2.0f, 19, false}, {0.5f, 0, false},
        {1.5f, 0, false},  {3.0f, 0, false},   {-1.0f, 0, false}, {776.9f, 0, false},
        {777.0f, 0, true}, {1000.0f, 0, true}, {nan, 0, false},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.scene);
        const int endsBefore = showEndCount();
        const int readsBefore = clockReadCount();
        const int presentsBefore = presentCount();
        const Frame frame = frameWith({constant("scene", c.scene), constant("cam.rz", 0.4f), constant("cam.rx", 0.0f),
                                       constant("cam.ry", 0.0f), constant("z", 1.0f)});
        // One row and one present per frame, whatever the scene.
        EXPECT_EQ(clockReadCount() - readsBefore, 1);
        EXPECT_EQ(presentCount() - presentsBefore, 1);
        EXPECT_EQ(frame.idAt(width / 2, height / 2), c.centre);
        if (c.centre == 0) {
            EXPECT_TRUE(frame.black());
        }
        EXPECT_EQ(showEndCount() - endsBefore, c.ends ? 1 : 0);
    }
}

// The caption overlay's texture for a `bd` value, in the opening (scene 0)
// and the closing (scene 2); 0 where no caption is drawn.
struct CaptionCase {
    float scene;
    float bd;
    int texture;
};

TEST_F(ShowFrames, CaptionTextureIsBdRoundedHalfToEvenAboveItsBase) {
    const CaptionCase cases[] = {
        {0, 0.0f, 0}, {0, -1.0f, 0}, {0, 0.25f, 19}, {0, 1.0f, 20}, {0, 2.5f, 22}, {0, 9.0f, 28},
        {2, 0.0f, 0}, {2, -3.0f, 0}, {2, 0.25f, 28}, {2, 1.0f, 29}, {2, 2.5f, 30}, {2, 10.0f, 38},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << " bd " << c.bd);
        const Frame frame = frameWith(
            {constant("scene", c.scene), constant("bd", c.bd), constant("x", 1.0f), constant("cam.rz", 0.4f)});
        // Without a caption the centre shows the cam card (opening) or the
        // seventh figure's body (closing).
        const int below = c.scene == 0 ? 4 : 19;
        EXPECT_EQ(frame.idAt(width / 2, height / 2), c.texture == 0 ? below : c.texture);
    }
}

TEST_F(ShowFrames, ClosingCaptionIsScaledByXAndPlacedByBdxBdy) {
    // bdx 10 and bdy -5 put it at (1, -0.5) at depth 3.5, scaled by 0.5.
    const Frame frame = frameWith({constant("scene", 2), constant("bd", 3.0f), constant("bdx", 10.0f),
                                   constant("bdy", -5.0f), constant("x", 0.5f), constant("cam.x", 999.0f),
                                   constant("cam.y", 999.0f), constant("left", 999.0f)});
    EXPECT_EQ(frame.idAtEye(1.0, -0.5, -3.5), 31);
    EXPECT_EQ(frame.idAtEye(1.0 - 0.45, -0.5 + 0.45, -3.5), 31);
    EXPECT_NE(frame.idAtEye(1.0 - 0.55, -0.5, -3.5), 31);
    EXPECT_NE(frame.idAtEye(1.0, -0.5 + 0.55, -3.5), 31);
    // Scaled by 0: degenerate, nothing shows.
    EXPECT_FALSE(frameWith({constant("scene", 2), constant("bd", 3.0f), constant("x", 0.0f)}).contains(31));
}

// A card's marker texel sits at its bottom-right corner as the image stands
// upright; where it lands tells how the card is turned.
struct TurnCase {
    const char* what;
    std::vector<TestTrack> tracks;
    int card;  // the card's texture
    bool visible;
    double markerX;  // eye position of the marker, at depth 1.5
    double markerY;
};

TEST_F(ShowFrames, CardsTurnAndMirrorAsTheirTracksSay) {
    const TurnCase cases[] = {
        {"cam card upright", {constant("cam.rz", 0.4f)}, 4, true, 0.3, -0.3},
        {"cam card with negative cam.rz is upside down", {constant("cam.rz", -0.4f)}, 4, true, -0.3, 0.3},
        {"cam card with cam.rz 0 vanishes", {constant("cam.rz", 0.0f)}, 4, false, 0, 0},
        {"logo card upright", {constant("logo.s", 0.4f)}, 1, true, 0.3, -0.3},
        {"logo card turned 180 shows its back mirrored",
         {constant("logo.s", 0.4f), constant("z", 180.0f)},
         1,
         true,
         -0.3,
         -0.3},
        {"logo card turned 90 is edge-on", {constant("logo.s", 0.4f), constant("z", 90.0f)}, 1, false, 0, 0},
        {"logo card with negative logo.s is upside down", {constant("logo.s", -0.4f)}, 1, true, -0.3, 0.3},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestTrack> tracks = c.tracks;
        tracks.push_back(constant("scene", 0.0f));
        // The mesh far below the view.
        tracks.push_back(constant("fade", -50.0f));
        const Frame frame = frameWith(tracks);
        EXPECT_EQ(frame.contains(c.card), c.visible);
        if (c.visible) {
            EXPECT_EQ(frame.idAtEye(c.markerX, c.markerY, -1.5), markerId);
            EXPECT_EQ(frame.idAtEye(-c.markerX, -c.markerY, -1.5), c.card);
            EXPECT_EQ(frame.idAtEye(0.0, 0.0, -1.5), c.card);
        }
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    }
}

TEST_F(ShowFrames, CamCardSitsWhereItsTracksPutIt) {
    // cam.rx -5 and cam.ry 2 put its centre at (-0.5, 0.2); scale 0.2.
    const Frame frame = frameWith({constant("scene", 0.0f), constant("fade", -50.0f), constant("cam.rx", -5.0f),
                                   constant("cam.ry", 2.0f), constant("cam.rz", 0.2f)});
    EXPECT_EQ(frame.idAtEye(-0.5, 0.2, -1.5), 4);
    EXPECT_EQ(frame.idAtEye(-0.5 - 0.18, 0.2 + 0.18, -1.5), 4);
    EXPECT_EQ(frame.idAtEye(-0.5 - 0.22, 0.2, -1.5), 0);
    EXPECT_EQ(frame.idAtEye(-0.5, 0.2 + 0.22, -1.5), 0);
}

TEST_F(ShowFrames, MeshIsDrawnLitWithTexture39WhereFadePutsIt) {
    // The opening with the cards out of the way: only the mesh shows, lit
    // (so some shade of texture 39's pure green), and fade moves it up.
    double centreY[2] = {0.0, 0.0};
    const float fades[2] = {0.0f, 0.6f};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(fades[i]);
        const Frame frame = frameWith({constant("scene", 0.0f), constant("fade", fades[i])}, 30.0);
        int green = 0;
        int other = 0;
        long sumY = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = frame.at(x, y);
                if (p[0] == 0 && p[2] == 0 && p[1] > 0) {
                    ++green;
                    sumY += y;
                } else if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                    ++other;
                }
            }
        }
        EXPECT_GT(green, 1000);
        EXPECT_EQ(other, 0);
        centreY[i] = green > 0 ? double(sumY) / green : 0.0;
    }
    // 0.6 units up at depth 3.5 (perspective moves the lit centre a little).
    const double shift = projectEye(0.0, 0.0, -3.5).y - projectEye(0.0, 0.6, -3.5).y;
    EXPECT_NEAR(centreY[0] - centreY[1], shift, 10.0);
}

// The bodies of figures 1 to 6 for a value of `cam.z` (frame index rounded
// half to even).
struct BodyCase {
    float camZ;
    int bodies[6];
};

TEST_F(ShowFrames, FigureBodiesFollowTheFrameIndex) {
    const BodyCase cases[] = {
        {3.0f, {8, 6, 8, 5, 8, 7}},  {103.0f, {8, 8, 8, 8, 8, 8}}, {2.5f, {7, 5, 7, 8, 7, 8}},
        {3.5f, {7, 7, 5, 6, 7, 8}},  {0.0f, {5, 7, 7, 8, 5, 6}},   {999.0f, {5, 5, 5, 5, 5, 5}},
        {-3.0f, {5, 6, 5, 5, 5, 5}}, {109.4f, {8, 8, 8, 8, 8, 8}},
    };
    // Points of each body that no later figure covers, in the row's units
    // (at row 0, where nothing sways).
    const double sampleX[6] = {0.0, -0.9, -1.7, 0.8, 2.2, -3.1};
    const double sampleY[6] = {0.0, 0.0, 0.2, 0.15, -0.15, -0.1};
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.camZ);
        // The seventh figure off to the right; the sunburst and the front
        // card degenerate (fade and logo.s at 0); heads stay above the points.
        const Frame frame = frameWith(
            {constant("scene", 2.0f), constant("cam.z", c.camZ), constant("cam.rx", 8.0f), constant("left", 999.0f)});
        for (int figure = 0; figure < 6; ++figure) {
            SCOPED_TRACE(figure + 1);
            EXPECT_EQ(frame.idAtEye(0.2 * sampleX[figure], 0.2 * sampleY[figure] - 0.05, -1.5), c.bodies[figure]);
        }
    }
}

TEST_F(ShowFrames, FigureSevenStandsWhereCamRxRyPutItWithItsHeadLeftOfCentre) {
    const Frame frame = frameWith({constant("scene", 2.0f), constant("cam.rx", -4.0f), constant("cam.ry", 1.0f),
                                   constant("left", 999.0f), constant("glasses", 10.0f)});
    // Body 19 centred at (-4, 1) row units, its head 16 at (-4.15, 2.3).
    EXPECT_EQ(frame.idAtEye(0.2 * -4.0, 0.2 * 0.6, -1.5), 19);
    EXPECT_EQ(frame.idAtEye(0.2 * -4.15, 0.2 * 2.3, -1.5), 16);
    // The head reaches 0.5 left of its centre, so at -4.6 it still shows; the
    // other heads (centred on their bodies) would not reach there.
    EXPECT_EQ(frame.idAtEye(0.2 * -4.6, 0.2 * 2.3, -1.5), 16);
    EXPECT_EQ(frame.idAtEye(0.2 * -3.6, 0.2 * 2.3, -1.5), 0);
}

struct BackdropCase {
    float glasses;
    float fade;
    int top;     // what shows near the top left of the view
    int bottom;  // near the bottom left
    int burst;   // right of the front card, where only the sunburst reaches
};

TEST_F(ShowFrames, BackdropStripAndSunburstFollowGlassesAndFade) {
    const BackdropCase cases[] = {
        {0.0f, 1.0f, 3, 18, 2},
        {0.0f, 0.0f, 3, 18, 3},
        // The backdrop above the view, the strip below: only black behind.
        {10.0f, 0.0f, 0, 0, 0},
        {10.0f, 1.0f, 0, 0, 2},
    };
    for (const BackdropCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "glasses " << c.glasses << " fade " << c.fade);
        const Frame frame = frameWith({constant("scene", 2.0f), constant("glasses", c.glasses),
                                       constant("fade", c.fade), constant("logo.s", 0.2f), constant("cam.x", 999.0f),
                                       constant("cam.y", 999.0f), constant("left", 999.0f)});
        // Near the left edge, beyond the sunburst's reach.
        EXPECT_EQ(frame.idAt(15, 5), c.top);
        EXPECT_EQ(frame.idAt(15, height - 5), c.bottom);
        EXPECT_EQ(frame.idAtEye(0.5, 0.25, -1.5), c.burst);
        // The front card neither spins nor follows fade.
        EXPECT_EQ(frame.idAtEye(0.0, 0.0, -1.5), 9);
    }
}

TEST_F(ShowFrames, LeftCardDrawsLastAtTheLeft) {
    const Frame frame = frameWith(
        {constant("scene", 2.0f), constant("left", 0.5f), constant("cam.x", 999.0f), constant("cam.y", 999.0f)});
    EXPECT_EQ(frame.idAtEye(-2.0, 0.5, -5.0), 11);
    EXPECT_EQ(frame.idAtEye(-2.0 - 0.45, 0.5 + 0.45, -5.0), 11);
    EXPECT_NE(frame.idAtEye(-2.0 - 0.55, 0.5, -5.0), 11);
}

TEST_F(ShowFrames, StateCarriesFromFrameToFrame) {
    for (float scene : {0.0f, 2.0f, 5.0f}) {
        SCOPED_TRACE(scene);
        frameWith({constant("scene", scene)});
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1);
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    }
    // Light 0, once on, stays on.
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Blending is on from the first frame after one that drew cards, whatever
// frame was drawn before: it is set up from the row. Each case's row draws
// nothing (scene 5), so the state after the frame is the state it set up.
TEST_F(ShowFrames, BlendingIsOnOnceContinuousPlayHasDrawnCards) {
    struct BlendCase {
        const char* what;
        std::vector<TestKey> scene;
        double row;
        bool blending;
    };
    const BlendCase cases[] = {
        {"after an opening", {{0, 0.0f, 0}, {100, 5.0f, 0}}, 200.0, true},
        {"after a closing only", {{0, 5.0f, 0}, {50, 2.0f, 0}, {60, 5.0f, 0}}, 70.0, true},
        {"before the first cards", {{0, 5.0f, 0}, {50, 2.0f, 0}, {60, 5.0f, 0}}, 40.0, false},
        {"a timeline that never shows cards", {{0, 5.0f, 0}}, 2000.0, false},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A frame that leaves blending on comes first.
        frameWith({constant("scene", 2.0f)}, 10.0);
        ASSERT_TRUE(glIsEnabled(GL_BLEND));
        frameWith({{"scene", c.scene}}, c.row);
        EXPECT_EQ(glIsEnabled(GL_BLEND), c.blending ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(blendingCarriedAt(production, c.row), c.blending);
    }
    // The show's very first frame draws with blending off, any later one with
    // it on.
    frameWith({constant("scene", 0.0f)}, 0.0);
    EXPECT_FALSE(blendingCarriedAt(production, 0.0));
    EXPECT_TRUE(blendingCarriedAt(production, 0.5));
}

TEST_F(ShowFrames, NoTracksAtAllDrawsTheOpeningAtRest) {
    releaseTracks();
    drawFrameAt(100.0);
    EXPECT_EQ(showEndCount(), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Audio actions for a scene and a value of `z`.
struct AudioCase {
    float scene;
    float z;
    bool volume;
    bool stream;
};

TEST_F(AudioFrames, MusicFadesInSceneOneAndTheStreamStartsWhileZIsExactlyZero) {
    const AudioCase cases[] = {
        {0.0f, 0.0f, false, false},   {0.0f, 0.5f, false, false},   {1.0f, 0.25f, true, false},
        {1.0f, 0.0f, true, false},    {2.0f, 0.0f, false, true},    {2.0f, -0.0f, false, true},
        {2.0f, 1e-30f, false, false}, {2.0f, 999.0f, false, false}, {3.0f, 0.0f, false, false},
        {777.0f, 0.0f, false, false},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << " z " << c.z);
        volumeCalls.clear();
        playCalls.clear();
        frameWith({constant("scene", c.scene), constant("z", c.z)});
        ASSERT_EQ(volumeCalls.size(), c.volume ? 1u : 0u);
        if (c.volume) {
            EXPECT_EQ(volumeCalls[0].handle, 0x1001u);
            EXPECT_EQ(volumeCalls[0].attribute, 2u);
            EXPECT_EQ(volumeCalls[0].value, c.z);
        }
        ASSERT_EQ(playCalls.size(), c.stream ? 1u : 0u);
        if (c.stream) {
            EXPECT_EQ(playCalls[0].handle, 0x2002u);
            EXPECT_EQ(playCalls[0].restart, 0);
        }
    }
}

TEST_F(AudioFrames, UnboundEntryPointsAreNeverCalled) {
    harnessShow().audio.api = AudioApi{};
    for (float scene : {1.0f, 2.0f}) frameWith({constant("scene", scene), constant("z", 0.0f)});
    EXPECT_TRUE(volumeCalls.empty());
    EXPECT_TRUE(playCalls.empty());
}

}  // namespace
