// The player: the show's clock, pause and seek behind one small interface,
// and what the show does at its end.
//
// Contract: every frame is drawn from its row alone, so a frame after a seek,
// a pause, --start or a loop equals the frame that continuous play from the
// start shows at that row. The GL state that continuous play carries from
// frame to frame (blending, switched on by the first cards and never off) is
// set up from the row by the frame routine (blendingCarriedAt); the sound by
// the live clock's seek: the music at the row's position and at the volume
// continuous play would have set (musicVolumeAt), the stream silent before its
// start point (streamStartRow) and playing from the matching offset after it.
// The clock follows a seek and never runs backwards while playing; after a
// landing it reads the row landed on (not the sample's hair below it) while
// paused and until the music has moved past it, so step keys on that row are
// in force. Nothing here fails: without the audio library the live clock is
// the silent wall clock, and without tracks the derived facts are those of an
// empty timeline.
#pragma once

#include <cstdint>

struct Production;
struct Show;

// The clock a frame driver reads and a person or an editor drives.
struct ShowClock {
    void* user;
    double (*row)(void* user);                   // the row to draw now
    void (*seek)(void* user, double row);        // go to a row; the pause state is kept
    void (*setPaused)(void* user, bool paused);  // hold or go on
    bool (*paused)(void* user);
};

// The live clock: the music's heard position (or the silent wall clock); a
// seek sets the sound as continuous play would from the production's tracks.
// It carries the show as its user pointer: the show's audio binding and
// production.
ShowClock liveClock(Show& show);

// What the show does after presenting the first frame whose `scene` is 777
// or more.
enum class ShowEnd { Exit, Loop, Hold };

// Timeline facts that continuous play establishes by the time it reaches a
// row, computed from the production's tracks (whole rows from 0).
// The first row at which `scene` is 2 and `z` is exactly 0, where the frame
// routine starts the stream; negative when there is none.
double streamStartRow(const Production& production);
// The music volume continuous play has set by `row`: `z` at the last row of
// scene 1 at or before it, 1.0 (the music's own volume) when there is none.
float musicVolumeAt(const Production& production, double row);
// Whether continuous play has drawn a frame with cards (scenes 0 to 2, which
// switch blending on for good) before `row`.
bool blendingCarriedAt(const Production& production, double row);

// The first whole row whose `scene` ends the show; negative when there is none.
double showEndRow(const Production& production);

// Where play begins (--start, --paused): a row past the show's end goes to
// that end.
void landAtStart(Production& production, double row, bool paused);

// The player's keys. Seeking is clamped at row 0.
enum class PlayerKey { Pause, Back, Forward };
void playerKey(Production& production, PlayerKey key, bool shift);
constexpr double seekSeconds = 5.0;
constexpr double seekBeatRows = 16.0;
