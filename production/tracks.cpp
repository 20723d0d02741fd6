/*
 * Creates the track set, fills one slot per name at start-up, and reads a slot back as a float at
 * a given row.
 */
#include "production/tracks.h"

#include "production/production.h"
#include "sync/sync.h"
#include "sync/track_data.h"

// Expands the same list as ShowTrack, so one index picks a track's name here and its slot in the
// production.
const char* const showTrackNames[showTrackCount] = {
#define DEMO_TRACK_NAME(slot, name) name,
    DEMO_SHOW_TRACKS(DEMO_TRACK_NAME)
#undef DEMO_TRACK_NAME
};

void requestShowTracks(Production& production) {
    production.trackSet = newTrackSet(showTrackSetName);
    if (production.trackSet == nullptr) return;
    for (int i = 0; i < showTrackCount; ++i)
        production.tracks[i] = requestTrack(production.trackSet, showTrackNames[i]);
    const char* folder = production.setup.tracksFolder;
    // Comes after the request loop because it is handed the slots that loop fills.
    if (folder != nullptr)
        loadTracksFromFolder(folder, production.trackSet->baseName, showTrackNames, production.tracks, showTrackCount);
}

float trackValue(const Production& production, ShowTrack track, double row) {
    const Track* slot = production.tracks[track];
    return slot == nullptr ? 0.0f : float(valueAtRow(slot, row));
}
