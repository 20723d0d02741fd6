// The production: the start-up sequence that prepares all content, and the
// frame routine that composes each frame of the show from the tracks.
//
// Contract: startUp runs once with the final GL context current and the
// default GL state set. It builds the font display lists, binds the audio
// library and creates both channels (on a thread of their own, while it
// requests the 22 tracks of the set "sync" and uploads textures 1 to 40), and
// last, once both channels exist, starts the music, whose position is the
// clock; then it goes to the start row and pause state the entry asked for.
// The stream file is looked for in the working folder, then beside the
// program; when it cannot be found or read, one line on stderr says so and
// the show plays on without it. Without the audio library the tracks and textures still load and the
// show plays silently on the monotonic wall clock. Nothing is reported: a
// missing piece leaves its track empty (0.0) or its texture unloaded.
// drawFrame draws one frame at the row the clock gives, presents it, and
// ends the process (exit code 0) after presenting the first frame whose
// `scene` is 777 or more. The frame path never calls an audio entry point that
// was not bound, never reads a track that was never requested and never reads
// outside BodyFrameTable.
#pragma once

#include <cstdint>

#include "assets/show_tracks.h"
#include "assets/textures.h"
#include "audio/audio.h"
#include "shell/gl_window.h"

struct Track;
struct TrackSet;
struct FT_LibraryRec_;
struct FT_FaceRec_;

// The 22 tracks in the order in which the start-up sequence requests them.
enum ShowTrack : int {
#define DEMO_TRACK_SLOT(slot, name) slot,
    DEMO_SHOW_TRACKS(DEMO_TRACK_SLOT)
#undef DEMO_TRACK_SLOT
        showTrackCount
};

extern const char* const showTrackNames[showTrackCount];

#include "production/player.h"

// A rectangle of window pixels [x0, x1) x [y0, y1), GL's rows (bottom up).
struct ScreenBox {
    int32_t x0, y0, x1, y1;
};

// The fill savings' state: within one frame, and the backdrop kept from
// frame to frame in a texture of the GL context, or with every sample in a
// renderbuffer when drawn into a multisampled framebuffer object (its names
// are the context's: forgetFillState when the context changes).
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
};

struct AudioSetUp;

// What ends the process after the show's last frame (ShowEnd::Exit).
using EndRoutine = void (*)();

// The default end routine.
[[noreturn]] void endProcess();

struct Production {
    TrackSet* trackSet = nullptr;           // the set "sync"; null until start-up creates it
    Track* tracks[showTrackCount] = {};     // one slot per track name; null until requested
    uint32_t fontListBase = 0;              // first of the 256 font display lists; 0 until built
    FT_LibraryRec_* fontLibrary = nullptr;  // FreeType, while a font is installed
    FT_FaceRec_* installedFont = nullptr;   // the font installed from memory, or null
    ShowClock clock = {};                   // unset: start-up makes it the live clock
    ShowEnd atEnd = ShowEnd::Exit;
    EndRoutine endShow = endProcess;  // flush stdout and _exit(0)
    // How play begins, set by the entry before start-up (as they stand: the plain show).
    int audioDevice = -1;                // the output device start-up opens: -1 the default one, 0 none
    double startRow = 0.0;               // where play begins
    bool startPaused = false;            // begin paused
    const char* tracksFolder = nullptr;  // play from the track files there; null: the built-in tracks
    double memoryReturnedAtRow = 0.0;    // where freed memory last went back to the system
    TextureLoader textures = {};         // the texture loader's state
    AudioSetUp* audioSetUp = nullptr;    // the audio set-up when begun early; start-up finishes it
    // Draw each frame's pixels with less work (on by default; off only to
    // compare against and to measure).
    bool fillSavings = true;
    FillState fill = {};
};

// The show's context: one of each record the show runs on, owned by the entry
// and handed to the routines (through the display shell's user pointer).
struct Show {
    GlWindow glWindow;
    Audio audio;
    Production production;
};

void startUp(Show& show);
// Begins the audio part of start-up (binding the audio library, opening the
// output, the stream's headers, the module's prescan) on a thread of its own,
// so that waiting on the sound device overlaps the display's bring-up;
// startUp finishes it instead of beginning its own. Nothing is heard before
// startUp starts the music. Needs no GL context; the show's audio settings
// and `audioDevice` must be set and stay as they are.
void beginAudioSetUp(Show& show);
// One frame of the show: reads the clock, composes, presents, and ends the
// show after presenting the first frame whose `scene` is 777 or more.
void drawFrame(Show& show);
// Draws the frame at `row` into the current GL context and performs the
// frame's audio actions (the music volume in scene 1, the stream's start in
// scene 2); presents nothing. Returns the frame's `scene`, narrowed.
float composeFrame(Production& production, Audio& audio, double row);
// The frame's audio actions alone, as composeFrame performs them: a capture
// of a stretch mixes the frames before it without drawing them.
void playFrameAudio(Production& production, Audio& audio, double row);
// Whether a frame of this `scene` is the show's last.
bool showOverAt(float scene);

// The font installed from memory for this process (the start-up sequence's
// steps 3 and 5): FreeType opens a face on the bytes, and buildFontLists finds
// it by family name while it is installed. False when the bytes are no font.
bool installFontFromMemory(Production& production, const unsigned char* bytes, uint32_t length);
void removeInstalledFont(Production& production);
// The 256 bitmap-font display lists from the installed font of this family,
// one em high per 25th of the display's width; empty lists without it.
void buildFontLists(Production& production, const GlWindow& window, const char* faceName);

// The start-up sequence's track requests (steps 8 and 9): creates the set
// "sync" and fills the 22 slots in order. Leaves the slots empty when the set
// cannot be created. With a tracks folder, each track whose file there is
// whole replaces the built-in one (sync/track_data.h; a missing or broken file
// is named on stderr).
void requestShowTracks(Production& production);

// The start-up sequence's stream: brisel2.ogg from the working folder or
// beside the program, created (not played) through the bound library; 0,
// after one line on stderr, when it cannot be found or read.
uint32_t createStream(const AudioApi& api);

// A slot's value at the row narrowed to float; an empty slot reads 0.
float trackValue(const Production& production, ShowTrack track, double row);

// The shared textured quad, in the current model-view transform.
void drawUnitQuad();

// The fill savings (production/fill.cpp): the same pixels for less work,
// while production.fillSavings is on. beginFillFrame decides for the frame
// (not inside a display list being compiled) and sets the depth test on.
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
// Drops the kept backdrop without touching GL (a new context).
void forgetFillState(Production& production);
// Where in the window the current transform puts the part [s0, s1] x
// [t0, t1] of the unit quad's texture, rounded out by a pixel; false when it
// has no bounds there (a corner behind the eye).
bool quadScreenBox(const Production& production, double s0, double t0, double s1, double t1, ScreenBox* box);
// Where picture `id`, drawn as the unit quad in the current transform, can
// change a pixel; false when that is not known or the savings are off.
bool pictureScreenBox(const Production& production, unsigned id, ScreenBox* box);
// Binds `id` and draws the unit quad, within `box` when `bounded`.
void drawPictureIn(unsigned id, bool bounded, const ScreenBox& box);
// Binds `id` and draws the unit quad where the picture can change a pixel.
void drawPicture(Production& production, unsigned id);

// Opening layers (scenes 0 and 1).
void drawMesh();
void drawCamCard(Production& production, double row);
void drawLogoCard(Production& production, double row);

// Closing layers (scene 2).
void drawBackdrop(Production& production, double row);
void drawLogoGroup(Production& production, double row);
void drawFigureRow(Production& production, double row);
void drawFigure(Production& production, int bodyTexture, int headTexture, double row);
// The body texture of a figure; outside the table's ten entries the first
// pose.
int bodyFrame(int frameIndex, int offset);

// A narrowed track value turned into an id or frame index: nearest integer,
// halves to even (the default rounding mode). Saturates outside the int range;
// not a number gives INT32_MIN.
int32_t roundToIndex(double value);
