// Drawing the show's frames offscreen at chosen rows: the GL state that
// bring-up leaves, track tables built in the test, and a texture set in which
// texture N is a flat colour that names N.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/exeres.h"
#include "production/production.h"
#include "sync/sync.h"
#include "tests/support/offscreen_gl.h"

// A fresh show context presenting to the fake display (a fresh record of
// it), with the state bring-up sets for a display of this size in the
// current GL context.
void freshShowOnFakeDisplay(Show& fresh, int width, int height);

// An offscreen context of that size with the state bring-up sets (viewport
// and projection from the display size, depth test less-or-equal, ...), and
// the start-up sequence's clear colour and blend function. The frame clock
// and the show's end go to the harness.
bool openShow(int width, int height, std::string* why = nullptr);
// Releases the context and the track set.
void closeShow();
// The show's context that openShow made.
Show& harnessShow();

// Registers `table` and requests the show's 22 tracks from it (the set made
// before is released).
void useTracks(const ExeresEntry* table);
// Releases the production's track set and empties its slots.
void releaseTracks();

// Draws one frame at `row` through the clock seam.
void drawFrameAt(double row);
// How many times the show asked to end, and read its clock, since the last
// openShow.
int showEndCount();
int clockReadCount();
// Frames presented since the last openShow, and how many had been presented
// when the show last asked to end (-1 before that).
int presentCount();
int presentsBeforeEnd();

// Test textures 1 to 40: 4 x 4 texels of the id's colour with a white
// bottom-right texel (as the image stands upright), so that a turned or
// mirrored card shows. Texture 39, the lit mesh's, is plain.
void uploadTestTextures();
// Replaces one test texture by a fully transparent one.
void makeTransparent(int id);
struct Rgb {
    int r, g, b;
};
Rgb testColour(int id);
constexpr int markerId = -1;
constexpr int unknownId = -2;
// The test texture whose colour this is (0 for black, markerId for the white
// marker, unknownId for anything else).
int decodeTestColour(const uint8_t* pixel);

// A frame read back, top row first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    int idAt(int x, int y) const { return decodeTestColour(at(x, y)); }
    // The test texture seen where a point in eye coordinates lands.
    int idAtEye(double x, double y, double z) const;
    bool contains(int id) const;
    bool black() const;
};
Frame readFrame();

// Window position (top row 0) of a point given in eye coordinates, with the
// current projection and viewport.
struct Pixel {
    int x, y;
};
Pixel projectEye(double x, double y, double z);

// Track data built in the test: one file per track, each key row, value, kind.
struct TestKey {
    int32_t row;
    float value;
    int8_t kind;
};
struct TestTrack {
    const char* name;  // the track name, e.g. "scene"
    std::vector<TestKey> keys;
};
class TrackTable {
public:
    explicit TrackTable(const std::vector<TestTrack>& tracks);
    const ExeresEntry* entries() const { return entries_.data(); }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<unsigned char>> blobs_;
    std::vector<ExeresEntry> entries_;
};
