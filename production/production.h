// The production: the show's record and its set-up, the start-up sequence
// that prepares all content, and the frame routine that composes each frame
// of the show from the tracks.
//
// Contract: startUp runs once with the final GL context current and the
// default GL state set. It builds the font display lists, binds the audio
// library and creates both channels (on a thread of their own, while it
// requests the 22 tracks and uploads textures 1 to 40), and last, once both
// channels exist, starts the music, whose position is the clock; then it goes
// to the start row and pause state of the set-up. The stream file is looked
// for in the working folder, then beside the program; when it cannot be found
// or read, one line on stderr says so and the show plays on without it.
// Without the audio library the tracks and textures still load and the show
// plays silently on the monotonic wall clock. Nothing is reported: a missing
// piece leaves its track empty (0.0) or its texture unloaded. The frame path
// never calls an audio entry point that was not bound, never reads a track
// that was never requested and never reads outside BodyFrameTable.
#pragma once

#include <cstdint>

#include "assets/textures.h"
#include "audio/audio.h"
#include "production/fill.h"
#include "production/player.h"
#include "production/tracks.h"
#include "shell/gl_window.h"

struct AudioSetUp;
struct ContentState;
struct Track;
struct TrackSet;

using EndRoutine = void (*)();   // ends the process after the show's last frame
[[noreturn]] void endProcess();  // flushes stdout, ends with code 0

// Where start-up sends the sound: the null sink plays in real time to no
// device; a pulled output plays nothing until the mix is pulled (BASS_MixPull).
enum class SoundOutput { DefaultDevice, NullSink, Pulled };

// How the show is played; the entry (or the capture) fills it before
// start-up. All zero is the plain show: the default sound device, from row
// 0, playing, the built-in tracks, the fill savings on, ending the process
// after the last frame, the captions' font sized to the window's display.
struct ProductionSetup {
    SoundOutput soundOutput;
    double startRow;
    bool startPaused;
    const char* tracksFolder;  // play from the track files there
    // Take the pictures, the font, the music and the stream from here, and
    // again whenever one is saved (production/content.h).
    const char* contentFolder;
    // Every pixel drawn the plain way: only to compare against and to measure.
    bool noFillSavings;
    ShowEnd atEnd;
    EndRoutine endShow;    // null: endProcess
    int32_t displayWidth;  // what the captions' font is sized for; 0: the window's display mode
    // The stream is not looked for at start: it is handed over later
    // (the page fetches it while the show plays; streamArrived).
    bool streamLater;
};

struct Production {
    ProductionSetup setup = {};
    TrackSet* trackSet = nullptr;        // the set "sync"; null until start-up creates it
    Track* tracks[showTrackCount] = {};  // one slot per track name; null until requested
    uint32_t fontListBase = 0;           // first of the 256 font display lists; 0 until built
    ShowClock clock = {};                // unset: start-up makes it the live clock
    double memoryReturnedAtRow = 0.0;    // where freed memory last went back to the system
    TextureLoader textures = {};
    AudioSetUp* audioSetUp = nullptr;  // the audio set-up when begun early; start-up finishes it
    FillState fill = {};
    ContentState* content = nullptr;  // with a content folder: its files and their reloading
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
// and the production's set-up must be filled and stay as they are.
void beginAudioSetUp(Show& show);
// One frame of the show: reads the clock, composes, presents, and after the
// first frame whose `scene` is 777 or more does what the set-up asks.
void drawFrame(Show& show);
// Draws the frame at `row` into the current GL context and performs the
// frame's audio actions (the music volume in scene 1, the stream's start in
// scene 2); presents nothing. Returns the frame's `scene`, narrowed.
float composeFrame(Production& production, Audio& audio, double row);
// The frame's audio actions alone, as composeFrame performs them: a capture
// of a stretch mixes the frames before it without drawing them.
void playFrameAudio(Production& production, Audio& audio, double row);
bool showOverAt(float scene);  // whether a frame of this `scene` is the show's last

// The closing's stream: brisel2.ogg from the working folder or beside the
// program, created (not played) through the bound library; 0, after one line
// on stderr, when it cannot be found or read.
uint32_t createStream(const AudioApi& api);
// The stream handed over while the show runs (setup.streamLater): created
// now, and where the show is past its start point, put at the matching
// offset as a seek puts it (the music is set at its own row again). False
// when there is no library or the stream cannot be read (said on stderr),
// or one is there already.
bool streamArrived(Show& show);
