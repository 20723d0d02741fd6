// The scenes' layers, each scene's in a file of its own (opening.cpp for
// scenes 0 and 1, closing.cpp for scene 2), and what they share
// (layer_tools.cpp). The frame routine (frame.cpp) composes them.
//
// Contract: a layer reads only the production's tracks at the row, and draws
// with the GL state the frame routine set up (textures, the three client
// arrays, face culling, the blending the row carries); a layer leaves the
// model-view transform where it ends and light 0 enabled. Nothing fails: an
// empty slot reads 0, a picture never uploaded draws untextured.
#pragma once

#include <cstdint>

struct Production;

// The opening (scenes 0 and 1): the lit ring mesh, the cam card, the logo
// card and the caption; `fade` lifts the mesh.
void drawOpeningLayers(Production& production, double row, float fade);
// The ring mesh from the embedded arrays, in the current transform.
void drawMesh();

// The closing (scene 2): the backdrop, the logo group with its figure row,
// the caption and the left card.
void drawClosingLayers(Production& production, double row);
// The body texture of a figure; outside the table's ten entries the first
// pose.
int bodyFrame(int frameIndex, int offset);

// Where a card (and the closing's logo group) stands: in front of all drawn
// before it, at the position (x, y) read from its tracks, blended and
// textured.
void placeCard(Production& production, float x, float y);
// A caption's picture: the rounded `bd` above the scene's base. Places it at
// `depth` from `bdx` and `bdy`; 0 when the row shows no caption.
unsigned placeCaption(const Production& production, double row, double base, float depth);

// A narrowed track value turned into an id or frame index: nearest integer,
// halves to even (the default rounding mode). Saturates outside the int range;
// not a number gives INT32_MIN.
int32_t roundToIndex(double value);
