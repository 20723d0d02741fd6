// The show's 22 tracks as the production holds them: one slot each, in the
// order the start-up sequence requests them.
//
// Contract: requestShowTracks creates the set "sync" and fills the slots in
// order; when the set cannot be created the slots stay empty. With a tracks
// folder in the set-up, each track whose file there is whole replaces the
// built-in one (sync/track_data.h; a missing or broken file is named on
// stderr). An empty slot reads 0.
#pragma once

#include "assets/show_tracks.h"

struct Production;

enum ShowTrack : int {
#define DEMO_TRACK_SLOT(slot, name) slot,
    DEMO_SHOW_TRACKS(DEMO_TRACK_SLOT)
#undef DEMO_TRACK_SLOT
        showTrackCount
};

extern const char* const showTrackNames[showTrackCount];

void requestShowTracks(Production& production);

// A slot's value at the row narrowed to float.
float trackValue(const Production& production, ShowTrack track, double row);
