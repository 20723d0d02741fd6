/*
 * Puts two clocks behind one set of function pointers: one takes its row from the playing music,
 * the other from a counter that moves only when stepped or sought, so callers need not know which
 * they hold. Because a seek can land anywhere, scans over whole rows work out from the tracks what
 * continuous play would have left behind: the music volume, the blending and the stream's start.
 * Landing, the seek keys and a late stream go through the clock's own seek, which on the live
 * clock sets volume and stream together with the row.
 */
#include "production/player.h"

#include "production/player_testing.h"

#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "production/production.h"
#include "sync/sync.h"

namespace {

// Past its last key a track holds its value, so whole rows beyond the last
// key of either track need no scan.
int32_t lastKeyRow(const Production& production, ShowTrack a, ShowTrack b) {
    // Stays 0 when neither track has keys, so the scans still look at row 0.
    int32_t last = 0;
    for (ShowTrack t : {a, b}) {
        const Track* track = production.tracks[t];
        if (track != nullptr && track->keyCount > 0) last = std::max(last, track->keys[track->keyCount - 1].row);
    }
    return last;
}

bool drawsCards(float scene) { return scene == 0.0f || scene == 1.0f || scene == 2.0f; }

double liveRow(void* user) {
    Audio& audio = static_cast<Show*>(user)->audio;
    return musicRow(audio, audio.musicHandle);
}

void liveSeek(void* user, double row) {
    Show& show = *static_cast<Show*>(user);
    const Production& production = show.production;
    if (!(row >= 0.0)) row = 0.0;
    const double start = streamStartRow(production);
    // Counted from the stream's own start: with a start at row 100, row 150 asks for the length of
    // 50 rows. -1.0 stands for no start, or a row before it.
    const double streamSeconds = start >= 0.0 && row >= start ? secondsAtRow(row - start) : -1.0;
    seekAudio(show.audio, row, musicVolumeAt(production, row), streamSeconds);
}

void livePause(void* user, bool paused) { pauseAudio(static_cast<Show*>(user)->audio, paused); }
bool livePaused(void* user) { return audioPaused(static_cast<Show*>(user)->audio); }

double steppedRow(void* user) { return static_cast<SteppedClock*>(user)->row; }
void steppedSeek(void* user, double row) { static_cast<SteppedClock*>(user)->row = row >= 0.0 ? row : 0.0; }
void steppedPause(void* user, bool paused) { static_cast<SteppedClock*>(user)->paused = paused; }
bool steppedPaused(void* user) { return static_cast<SteppedClock*>(user)->paused; }

}  // namespace

ShowClock liveClock(Show& show) { return ShowClock{&show, liveRow, liveSeek, livePause, livePaused}; }

ShowClock steppedClock(SteppedClock* clock) {
    return ShowClock{clock, steppedRow, steppedSeek, steppedPause, steppedPaused};
}

void stepClock(SteppedClock* clock, double rows) {
    if (!clock->paused) clock->row += rows;
}

bool showOverAt(float scene) { return scene >= 777.0f; }

// Looks for the condition on which playFrameAudio starts the stream. Row 0 is a valid answer, so
// callers test for `>= 0.0`.
double streamStartRow(const Production& production) {
    const int32_t last = lastKeyRow(production, Scene, Z);
    for (int32_t r = 0; r <= last; ++r)
        if (trackValue(production, Scene, r) == 2.0f && trackValue(production, Z, r) == 0.0f) return r;
    return -1.0;
}

// Frames set the volume only in scene 1, so elsewhere the nearest earlier whole row of that scene
// decides.
float musicVolumeAt(const Production& production, double row) {
    if (!(row >= 0.0)) return 1.0f;
    if (trackValue(production, Scene, row) == 1.0f) return trackValue(production, Z, row);
    // The cap keeps the scan short: with the last key at 500, row 9000 starts from 501, which
    // reads the same as the rows after it.
    const double from = std::min(std::floor(row), double(lastKeyRow(production, Scene, Z)) + 1.0);
    for (int32_t r = int32_t(from); r >= 0; --r)
        if (trackValue(production, Scene, r) == 1.0f) return trackValue(production, Z, r);
    return 1.0f;
}

bool blendingCarriedAt(const Production& production, double row) {
    if (!(row > 0.0)) return false;
    // The row itself is left out, since what counts is blending switched on by earlier frames: row
    // 10 checks 0 to 9, row 10.5 checks 0 to 10.
    const double until = std::min(row, double(lastKeyRow(production, Scene, Scene)) + 2.0);
    for (int32_t r = 0; r < until; ++r)
        if (drawsCards(trackValue(production, Scene, r))) return true;
    return false;
}

double showEndRow(const Production& production) {
    const int32_t last = lastKeyRow(production, Scene, Scene);
    for (int32_t r = 0; r <= last; ++r)
        if (showOverAt(trackValue(production, Scene, r))) return r;
    return -1.0;
}

void landAtStart(Production& production, double row, bool paused) {
    ShowClock& clock = production.clock;
    // Held before the seek: a paused start then reads exactly its row, which
    // the music would have left had it played on between the two.
    if (paused) clock.setPaused(clock.user, true);
    const double end = showEndRow(production);
    if (end >= 0.0 && row > end) row = end;
    if (row > 0.0) clock.seek(clock.user, row);
}

void playerKey(Production& production, PlayerKey key, bool shift) {
    ShowClock& clock = production.clock;
    if (key == PlayerKey::Pause) {
        clock.setPaused(clock.user, !clock.paused(clock.user));
        return;
    }
    const double step = shift ? seekBeatRows : rowAtSeconds(seekSeconds);
    const double row = clock.row(clock.user) + (key == PlayerKey::Back ? -step : step);
    clock.seek(clock.user, std::max(0.0, row));
}

bool streamArrived(Show& show) {
    Audio& audio = show.audio;
    if (audio.streamHandle != 0 || audio.api.BASS_StreamCreateFile == nullptr) return false;
    audio.streamHandle = createStream(audio.api);
    // A failed creation leaves the handle 0, so a later call tries again.
    if (audio.streamHandle == 0) return false;
    // Before its start point the frame routine starts it on its row; past
    // it, the show lands where it is, which puts the stream at its offset.
    const ShowClock& clock = show.production.clock;
    const double row = clock.row(clock.user);
    const double start = streamStartRow(show.production);
    if (start >= 0.0 && row >= start) clock.seek(clock.user, row);
    return true;
}
