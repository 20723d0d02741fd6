#include "editlink/show_link.h"

#include <cstdio>
#include <memory>

#include "editlink/editlink.h"
#include "production/production.h"
#include "sync/track_data.h"

namespace {

struct ShowLink {
    std::unique_ptr<EditLink> link;
    std::string exportDir;
};

ShowLink showLink;

Track* slot(int track) { return track >= 0 && track < showTrackCount ? production.tracks[track] : nullptr; }

void clearShowTracks(void*) {
    for (Track* track : production.tracks) clearKeys(track);
}

void setShowKey(void*, int track, TrackKey key) {
    if (slot(track) != nullptr && !setKey(slot(track), key))
        std::fprintf(stderr, "demo: out of memory for a key of %s; the track keeps its other keys\n",
                     showTrackNames[track]);
}

void deleteShowKey(void*, int track, int32_t row) { deleteKey(slot(track), row); }

void seekShow(void*, int32_t row) { production.clock.seek(production.clock.user, double(row)); }

void pauseShow(void*, bool paused) { production.clock.setPaused(production.clock.user, paused); }

bool saveShowTracks(void*) {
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
    return true;
}

constexpr EditLinkHost showHost = {nullptr,  clearShowTracks, setShowKey,    deleteShowKey,
                                   seekShow, pauseShow,       saveShowTracks};

}  // namespace

void startShowLink(const std::string& host, int port, const std::string& exportDir) {
    EditLinkSettings settings;
    settings.host = host;
    settings.port = port;
    settings.trackNames.assign(showTrackNames, showTrackNames + showTrackCount);
    showLink.link = newEditLink(settings);
    showLink.exportDir = exportDir;
}

void updateShowLink() {
    if (showLink.link == nullptr) return;
    ShowClock& clock = production.clock;
    editLinkUpdate(*showLink.link, showHost, clock.row(clock.user), !clock.paused(clock.user));
}
