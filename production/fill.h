// The fill savings: the frame's pictures drawn with the same pixels for less
// work, while the set-up leaves them on. A blended quad whose texels are
// transparent black leaves the pixels under it as they were, so each picture
// is scissored to where its texels with alpha above 0 can land; layers that
// lie flat in one plane, or that a depth clear would put over everything
// before them, draw without the depth test (and their clears go), except
// where a quad's depth would hide a later one. The backdrop that stands still
// is kept in a texture of the GL context, or with every sample in a
// renderbuffer when drawn into a multisampled framebuffer object, and copied
// in.
//
// Contract: the pixels are those of the plain drawing, alpha included. Where
// a bound is not known (no coverage for a picture, a corner behind the eye,
// no framebuffer objects) the picture is drawn whole, the plain way. The kept
// backdrop's names belong to the context: forgetFillState when it changes.
// They are the fill state's alone, so a frame never asks GL whether they
// still exist (in a browser such a question waits for all drawing before it).
#pragma once

#include <cstdint>

struct GlFunctions;
struct Production;

// A rectangle of window pixels [x0, x1) x [y0, y1), GL's rows (bottom up).
struct ScreenBox {
    int32_t x0, y0, x1, y1;
};

// Within one frame, and the backdrop kept from frame to frame.
struct FillState {
    bool active;          // this frame draws with the savings
    int32_t viewport[4];  // read once a frame
    float projection[16];
    uint32_t keptTexture;       // the backdrop and ground strip as drawn, 0 until made
    uint32_t keptRenderbuffer;  // in place of keptTexture, its samples when drawn multisampled
    int32_t keptSamples;        // 0: keptTexture holds the backdrop
    uint32_t keptFramebuffer;   // reads keptTexture or keptRenderbuffer
    bool kept;                  // keptTexture holds the picture for keptKey
    float keptKey[6];           // `glasses`, the viewport, blending
    float lastKey[6];           // the last frame's, so that a moving backdrop is not copied
    bool steady;                // this frame's key is the last frame's
    bool colourCleared;         // this frame's colour and depth clears are done
    bool depthCleared;
    const GlFunctions* gl;  // the context's, for the kept backdrop
};

// Decides for the frame (not inside a display list being compiled) and sets
// the depth test on.
void beginFillFrame(Production& production);
bool fillActive(const Production& production);
// The frame's clear of colour and depth. A closing frame whose backdrop is
// copied in over the whole window needs neither: the copy covers the colour,
// and the depth is cleared only if a layer then tests it (depthTestOn).
void clearFrame(Production& production, bool closing, double row);
void depthTestOn(Production& production);
// The depth clear before a layer that must draw over all before it; with the
// savings such flat layers draw without the depth test and need none.
void clearDepthForLayer(Production& production);
// With the savings, the depth test off for a layer that nothing later tests
// against.
void drawWithoutDepth(Production& production);
// The backdrop and ground strip depend only on `glasses`, the viewport and
// blending: drawn once the same twice in a row, they are kept and copied
// in, pixel for pixel, while those stay. reuseBackdrop copies them in and
// says so; keepBackdrop keeps what was just drawn.
bool reuseBackdrop(Production& production, float glasses);
void keepBackdrop(Production& production, float glasses);
// A new context: drops the kept backdrop without touching GL, and keeps it
// from then on with the context's entry points `gl` (which must outlive it).
void forgetFillState(Production& production, const GlFunctions& gl);

// The shared textured quad, in the current model-view transform.
void drawUnitQuad();
// Where in the window the current transform puts the part [s0, s1] x
// [t0, t1] of the unit quad's texture, rounded out by a pixel; false when it
// has no bounds there (a corner behind the eye).
bool quadScreenBox(const Production& production, double s0, double t0, double s1, double t1, ScreenBox* box);
// Where picture `id`, drawn as the unit quad in the current transform, can
// change a pixel; false when that is not known or the savings are off.
bool pictureScreenBox(const Production& production, unsigned id, ScreenBox* box);
// Binds `id` and draws the unit quad, within `box` when `bounded`.
void drawPictureIn(Production& production, unsigned id, bool bounded, const ScreenBox& box);
// Binds `id` and draws the unit quad where the picture can change a pixel.
void drawPicture(Production& production, unsigned id);
