#include "audio/audio.h"

#include "audio/audio_testing.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/library_loader.h"
#include "platform/timing.h"

namespace {

template <typename Fn>
bool resolve(LoadedLibrary* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(findLibrarySymbol(library, name));
    return slot != nullptr;
}

double carriedRow(const Audio& audio, double now) {
    if (audio.state.paused) return audio.state.carryHeldRow;
    return audio.state.carryRow + rowAtSeconds(now - audio.state.carryStart);
}

void startCarrying(Audio& audio, double row) {
    audio.state.carrying = true;
    audio.state.carryRow = row;
    audio.state.carryHeldRow = row;
    audio.state.carryStart = monotonicSeconds();
}

double silentRow(const Audio& audio, double now) {
    if (!audio.state.silentStarted) return 0.0;
    if (audio.state.paused) return audio.state.silentHeldRow;
    return rowAtSeconds(now - audio.state.silentStart);
}

// A channel lands up to a sample below the row it was put at: the clock
// reads that row itself until the heard row has passed it.
double notBelowLanding(Audio& audio, double row) {
    if (audio.state.landedRow < 0.0) return row;
    if (row > audio.state.landedRow) {
        audio.state.landedRow = -1.0;
        return row;
    }
    return audio.state.landedRow;
}

double heardRow(Audio& audio, uint32_t channel, double now);

}  // namespace

bool bindAudioApi(Audio& audio) {
    if (audio.state.bound) return true;
    LoadedLibrary* library = openLibrary(audio.settings.libraryPath.c_str(), programLibraryFolders());
    if (!library) {
        std::fprintf(stderr, "audio: cannot load %s (%s); playing without sound\n", audio.settings.libraryPath.c_str(),
                     libraryLoadError());
        return false;
    }
    AudioApi api{};
    const char* missing = nullptr;
    // Table order; the first name that is missing ends the binding.
#define DEMO_AUDIO_RESOLVE(name) \
    if (missing == nullptr && !resolve(library, #name, api.name)) missing = #name;
    BASS_BOUND_ENTRY_POINTS(DEMO_AUDIO_RESOLVE)
#undef DEMO_AUDIO_RESOLVE
    if (missing) {
        std::fprintf(stderr, "audio: %s has no entry point %s; playing without sound\n",
                     audio.settings.libraryPath.c_str(), missing);
        closeLibrary(library);
        return false;
    }
    audio.api = api;
    audio.state.library = library;
    audio.state.bound = true;
    return true;
}

bool audioApiBound(const Audio& audio) { return audio.state.bound; }

double musicRow(Audio& audio, uint32_t channel) {
    return notBelowLanding(audio, heardRow(audio, channel, monotonicSeconds()));
}

namespace {

double heardRow(Audio& audio, uint32_t channel, double now) {
    if (!audio.state.bound) return silentRow(audio, now);
    if (channel != audio.state.watchedChannel) {
        audio.state.watchedChannel = channel;
        audio.state.seenPlaying = false;
        audio.state.carrying = false;
        audio.state.lastRow = 0;
    }
    if (audio.state.carrying) return carriedRow(audio, now);
    uint64_t position = audio.api.BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    double seconds = audio.api.BASS_ChannelBytes2Seconds(channel, position);
    uint32_t active = audio.api.BASS_ChannelIsActive(channel);
    if (position == uint64_t(-1) || !(seconds >= 0)) {
        // The music cannot tell where it is (it never loaded): time goes on
        // from the last row it gave.
        startCarrying(audio, audio.state.lastRow);
        return audio.state.carryRow;
    }
    double row = rowAtSeconds(seconds);
    if (active == BASS_ACTIVE_PLAYING) audio.state.seenPlaying = true;
    else if (active == BASS_ACTIVE_STOPPED && audio.state.seenPlaying) {
        // The module ended before the show did: carry on from its end (or
        // from the last row given, should that lie beyond).
        startCarrying(audio, std::max(row, audio.state.lastRow));
        return audio.state.carryRow;
    }
    audio.state.lastRow = row;
    return row;
}

}  // namespace

void startSilentClock(Audio& audio) {
    if (audio.state.silentStarted) return;
    audio.state.silentStarted = true;
    audio.state.silentStart = monotonicSeconds();
}

// Tested by the entry point itself, so that a table filled by hand (a test's
// stand-in library) is used as it stands.
void setMusicVolume(Audio& audio, float volume) {
    if (audio.api.BASS_ChannelSetAttribute)
        audio.api.BASS_ChannelSetAttribute(audio.musicHandle, BASS_ATTRIB_VOL, volume);
}

void startStream(Audio& audio) {
    if (audio.state.paused) {
        audio.state.streamOnResume = true;
        return;
    }
    if (audio.api.BASS_ChannelPlay) audio.api.BASS_ChannelPlay(audio.streamHandle, 0);
}

void* audioLibrarySymbol(Audio& audio, const char* name) {
    if (!audio.state.bound || !audio.state.library || !name) return nullptr;
    return findLibrarySymbol(audio.state.library, name);
}

bool audioPaused(const Audio& audio) { return audio.state.paused; }

void pauseAudio(Audio& audio, bool paused) {
    if (paused == audio.state.paused) return;
    const double now = monotonicSeconds();
    if (paused) {
        // Rows are read before the flag changes, so they are the running ones.
        if (audio.state.carrying) audio.state.carryHeldRow = carriedRow(audio, now);
        audio.state.silentHeldRow = silentRow(audio, now);
        audio.state.paused = true;
        if (!audio.state.bound) return;
        audio.api.BASS_ChannelPause(audio.musicHandle);
        audio.state.streamOnResume = audio.api.BASS_ChannelIsActive(audio.streamHandle) == BASS_ACTIVE_PLAYING;
        if (audio.state.streamOnResume) audio.api.BASS_ChannelPause(audio.streamHandle);
        return;
    }
    audio.state.paused = false;
    if (audio.state.carrying) {
        audio.state.carryRow = audio.state.carryHeldRow;
        audio.state.carryStart = now;
    }
    if (audio.state.silentStarted) audio.state.silentStart = now - secondsAtRow(audio.state.silentHeldRow);
    if (!audio.state.bound) return;
    // Music that has run out stays silent; playing it would start it over.
    if (!audio.state.carrying) audio.api.BASS_ChannelPlay(audio.musicHandle, 0);
    if (audio.state.streamOnResume) audio.api.BASS_ChannelPlay(audio.streamHandle, 0);
    audio.state.streamOnResume = false;
}

void seekAudio(Audio& audio, double row, float volume, double streamSeconds) {
    if (!(row >= 0.0)) row = 0.0;
    const double now = monotonicSeconds();
    audio.state.landedRow = row;
    if (!audio.state.bound) {
        audio.state.silentHeldRow = row;
        audio.state.silentStart = now - secondsAtRow(row);
        return;
    }
    // The clock reads the channel again from here, whatever it did before.
    audio.state.watchedChannel = audio.musicHandle;
    audio.state.seenPlaying = false;
    audio.state.carrying = false;
    audio.state.lastRow = row;
    const uint64_t musicBytes = audio.api.BASS_ChannelSeconds2Bytes(audio.musicHandle, secondsAtRow(row));
    if (musicBytes == uint64_t(-1) ||
        !audio.api.BASS_ChannelSetPosition(audio.musicHandle, musicBytes, BASS_POS_BYTE)) {
        // Past the music's end: nothing more of it is heard, and time goes on.
        audio.api.BASS_ChannelPause(audio.musicHandle);
        startCarrying(audio, row);
    } else if (!audio.state.paused) {
        // Music that had played to its end is played again from here.
        audio.api.BASS_ChannelPlay(audio.musicHandle, 0);
    }
    audio.api.BASS_ChannelSetAttribute(audio.musicHandle, BASS_ATTRIB_VOL, volume);

    const uint64_t streamBytes =
        streamSeconds >= 0.0 ? audio.api.BASS_ChannelSeconds2Bytes(audio.streamHandle, streamSeconds) : 0;
    const bool playStream = streamSeconds >= 0.0 && streamBytes != uint64_t(-1) &&
                            audio.api.BASS_ChannelSetPosition(audio.streamHandle, streamBytes, BASS_POS_BYTE);
    if (!playStream) {
        // Before its start point (or after it has played out): silent, at
        // its beginning, until the frame routine starts it.
        audio.api.BASS_ChannelPause(audio.streamHandle);
        audio.api.BASS_ChannelSetPosition(audio.streamHandle, 0, BASS_POS_BYTE);
        audio.state.streamOnResume = false;
    } else if (audio.state.paused) {
        audio.state.streamOnResume = true;
    } else {
        audio.api.BASS_ChannelPlay(audio.streamHandle, 0);
    }
}
