/*
 * Carries the sync editor's commands into the running show. startShowLink prepares a link and
 * remembers the production; updateShowLink then gives the link a table of callbacks with the show
 * link as their user pointer. The callbacks run inside that call, changing the production's tracks
 * and clock or writing the tracks out. Updates before the start do nothing.
 */
#include "editlink/show_link.h"

#include <cstdio>
#include <string>
#include <vector>

#include "editlink/editlink.h"
#include "platform/downloads.h"
#include "production/production.h"
#include "sync/track_data.h"

// Defined here, where EditLink is complete: the header only declares it, and destroying the
// unique_ptr needs the full type.
ShowLink::ShowLink() = default;
ShowLink::~ShowLink() = default;

namespace {

// The host's user pointer is the show link.
ShowLink& linkOf(void* user) { return *static_cast<ShowLink*>(user); }
Production& productionOf(void* user) { return *linkOf(user).production; }

// Null for a track number outside 0 to showTrackCount - 1, so setShowKey drops such a key without
// a message.
Track* slot(void* user, int track) {
    return track >= 0 && track < showTrackCount ? productionOf(user).tracks[track] : nullptr;
}

void clearShowTracks(void* user) {
    for (Track* track : productionOf(user).tracks) clearKeys(track);
}

void setShowKey(void* user, int track, TrackKey key) {
    if (slot(user, track) != nullptr && !setKey(slot(user, track), key))
        std::fprintf(stderr, "demo: out of memory for a key of %s; the track keeps its other keys\n",
                     showTrackNames[track]);
}

void deleteShowKey(void* user, int track, int32_t row) { deleteKey(slot(user, track), row); }

void seekShow(void* user, int32_t row) {
    ShowClock& clock = productionOf(user).clock;
    // The clock's functions take the clock's own user pointer, not the show link received here.
    clock.seek(clock.user, double(row));
}

void pauseShow(void* user, bool paused) {
    ShowClock& clock = productionOf(user).clock;
    clock.setPaused(clock.user, paused);
}

bool saveShowTracks(void* user) {
    const ShowLink& showLink = linkOf(user);
    const Production& production = *showLink.production;
    if (production.trackSet == nullptr) {
        std::fprintf(stderr, "demo: cannot save the tracks: there are none\n");
        return false;
    }
    const Track* tracks[showTrackCount];
    for (int i = 0; i < showTrackCount; ++i) tracks[i] = production.tracks[i];
    std::string error;
    if (!saveTracksToFolder(showLink.exportDir, production.trackSet->baseName, showTrackNames, tracks, showTrackCount,
                            error)) {
        std::fprintf(stderr, "demo: cannot save the tracks: %s\n", error.c_str());
        return false;
    }
    std::printf("demo: saved %d tracks into %s\n", showTrackCount, showLink.exportDir.c_str());
    std::fflush(stdout);
    // Reached only once the save has succeeded, so a failed save offers no downloads.
    std::vector<std::string> leaves;
    for (const char* name : showTrackNames) leaves.push_back(trackFileLeaf(production.trackSet->baseName, name));
    offerDownloads(showLink.exportDir, leaves);
    return true;
}

}  // namespace

void startShowLink(ShowLink& showLink, Production& production, const std::string& host, int port,
                   const std::string& exportDir) {
    EditLinkSettings settings;
    settings.host = host;
    settings.port = port;
    settings.trackNames.assign(showTrackNames, showTrackNames + showTrackCount);
    showLink.link = newEditLink(settings);
    showLink.exportDir = exportDir;
    // Kept as a pointer, so the production must outlive the updates.
    showLink.production = &production;
}

void updateShowLink(ShowLink& showLink) {
    if (showLink.link == nullptr) return;
    const EditLinkHost host = {&showLink, clearShowTracks, setShowKey,    deleteShowKey,
                               seekShow,  pauseShow,       saveShowTracks};
    ShowClock& clock = showLink.production->clock;
    // Row and pause are read before the link runs, so a seek or pause applied in this call reaches
    // it as clock state in the next update.
    editLinkUpdate(*showLink.link, host, clock.row(clock.user), !clock.paused(clock.user));
}
