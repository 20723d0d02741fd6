#include "audio/audio.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/library_loader.h"
#include "platform/timing.h"

AudioApi audioApi{};
uint32_t musicHandle = 0;
uint32_t streamHandle = 0;

namespace {

// Everything the binding and the clock keep between calls.
struct AudioState {
    std::string libraryPath = audioLibraryName;
    // Stays loaded for the rest of the run (also across a test's reset: its
    // output threads may still run).
    LoadedLibrary* library = nullptr;
    bool bound = false;

    // The silent wall clock (no library): when it started, if it has.
    bool silentStarted = false;
    double silentStart = 0;

    // The transport: paused, and whether the stream is to play on resume.
    bool paused = false;
    bool streamOnResume = false;
    // The silent clock's row while paused.
    double silentHeldRow = 0;
    // The carried clock's row while paused.
    double carryHeldRow = 0;

    // The bound clock's watch over the music channel: whether it was seen
    // playing, the last good row, and the monotonic carry-on once the music
    // stopped by itself or its position failed.
    uint32_t watchedChannel = 0;
    bool seenPlaying = false;
    double lastRow = 0;
    bool carrying = false;
    double carryRow = 0;
    double carryStart = 0;

    // The row of the last seek, which the clock reads until the heard row
    // passes it (negative: none).
    double landedRow = -1.0;
};

AudioState state;

template <typename Fn>
bool resolve(LoadedLibrary* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(findLibrarySymbol(library, name));
    return slot != nullptr;
}

double carriedRow(double now) {
    if (state.paused) return state.carryHeldRow;
    return state.carryRow + rowAtSeconds(now - state.carryStart);
}

void startCarrying(double row) {
    state.carrying = true;
    state.carryRow = row;
    state.carryHeldRow = row;
    state.carryStart = monotonicSeconds();
}

double silentRow(double now) {
    if (!state.silentStarted) return 0.0;
    if (state.paused) return state.silentHeldRow;
    return rowAtSeconds(now - state.silentStart);
}

// A channel lands up to a sample below the row it was put at: the clock
// reads that row itself until the heard row has passed it.
double notBelowLanding(double row) {
    if (state.landedRow < 0.0) return row;
    if (row > state.landedRow) {
        state.landedRow = -1.0;
        return row;
    }
    return state.landedRow;
}

double heardRow(uint32_t channel, double now);

}  // namespace

bool bindAudioApi() {
    if (state.bound) return true;
    LoadedLibrary* library = openLibrary(state.libraryPath.c_str(), programLibraryFolders());
    if (!library) {
        std::fprintf(stderr, "audio: cannot load %s (%s); playing without sound\n", state.libraryPath.c_str(),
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
        std::fprintf(stderr, "audio: %s has no entry point %s; playing without sound\n", state.libraryPath.c_str(),
                     missing);
        closeLibrary(library);
        return false;
    }
    audioApi = api;
    state.library = library;
    state.bound = true;
    return true;
}

bool audioApiBound() { return state.bound; }

double musicRow(uint32_t channel) { return notBelowLanding(heardRow(channel, monotonicSeconds())); }

namespace {

double heardRow(uint32_t channel, double now) {
    if (!state.bound) return silentRow(now);
    if (channel != state.watchedChannel) {
        state.watchedChannel = channel;
        state.seenPlaying = false;
        state.carrying = false;
        state.lastRow = 0;
    }
    if (state.carrying) return carriedRow(now);
    uint64_t position = audioApi.BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    double seconds = audioApi.BASS_ChannelBytes2Seconds(channel, position);
    uint32_t active = audioApi.BASS_ChannelIsActive(channel);
    if (position == uint64_t(-1) || !(seconds >= 0)) {
        // The music cannot tell where it is (it never loaded): time goes on
        // from the last row it gave.
        startCarrying(state.lastRow);
        return state.carryRow;
    }
    double row = rowAtSeconds(seconds);
    if (active == BASS_ACTIVE_PLAYING) state.seenPlaying = true;
    else if (active == BASS_ACTIVE_STOPPED && state.seenPlaying) {
        // The module ended before the show did: carry on from its end (or
        // from the last row given, should that lie beyond).
        startCarrying(std::max(row, state.lastRow));
        return state.carryRow;
    }
    state.lastRow = row;
    return row;
}

}  // namespace

void startSilentClock() {
    if (state.silentStarted) return;
    state.silentStarted = true;
    state.silentStart = monotonicSeconds();
}

// Tested by the entry point itself, so that a table filled by hand (a test's
// stand-in library) is used as it stands.
void setMusicVolume(float volume) {
    if (audioApi.BASS_ChannelSetAttribute) audioApi.BASS_ChannelSetAttribute(musicHandle, BASS_ATTRIB_VOL, volume);
}

void startStream() {
    if (state.paused) {
        state.streamOnResume = true;
        return;
    }
    if (audioApi.BASS_ChannelPlay) audioApi.BASS_ChannelPlay(streamHandle, 0);
}

void* audioLibrarySymbol(const char* name) {
    if (!state.bound || !state.library || !name) return nullptr;
    return findLibrarySymbol(state.library, name);
}

bool audioPaused() { return state.paused; }

void pauseAudio(bool paused) {
    if (paused == state.paused) return;
    const double now = monotonicSeconds();
    if (paused) {
        // Rows are read before the flag changes, so they are the running ones.
        if (state.carrying) state.carryHeldRow = carriedRow(now);
        state.silentHeldRow = silentRow(now);
        state.paused = true;
        if (!state.bound) return;
        audioApi.BASS_ChannelPause(musicHandle);
        state.streamOnResume = audioApi.BASS_ChannelIsActive(streamHandle) == BASS_ACTIVE_PLAYING;
        if (state.streamOnResume) audioApi.BASS_ChannelPause(streamHandle);
        return;
    }
    state.paused = false;
    if (state.carrying) {
        state.carryRow = state.carryHeldRow;
        state.carryStart = now;
    }
    if (state.silentStarted) state.silentStart = now - secondsAtRow(state.silentHeldRow);
    if (!state.bound) return;
    // Music that has run out stays silent; playing it would start it over.
    if (!state.carrying) audioApi.BASS_ChannelPlay(musicHandle, 0);
    if (state.streamOnResume) audioApi.BASS_ChannelPlay(streamHandle, 0);
    state.streamOnResume = false;
}

void seekAudio(double row, float volume, double streamSeconds) {
    if (!(row >= 0.0)) row = 0.0;
    const double now = monotonicSeconds();
    state.landedRow = row;
    if (!state.bound) {
        state.silentHeldRow = row;
        state.silentStart = now - secondsAtRow(row);
        return;
    }
    // The clock reads the channel again from here, whatever it did before.
    state.watchedChannel = musicHandle;
    state.seenPlaying = false;
    state.carrying = false;
    state.lastRow = row;
    const uint64_t musicBytes = audioApi.BASS_ChannelSeconds2Bytes(musicHandle, secondsAtRow(row));
    if (musicBytes == uint64_t(-1) || !audioApi.BASS_ChannelSetPosition(musicHandle, musicBytes, BASS_POS_BYTE)) {
        // Past the music's end: nothing more of it is heard, and time goes on.
        audioApi.BASS_ChannelPause(musicHandle);
        startCarrying(row);
    } else if (!state.paused) {
        // Music that had played to its end is played again from here.
        audioApi.BASS_ChannelPlay(musicHandle, 0);
    }
    audioApi.BASS_ChannelSetAttribute(musicHandle, BASS_ATTRIB_VOL, volume);

    const uint64_t streamBytes =
        streamSeconds >= 0.0 ? audioApi.BASS_ChannelSeconds2Bytes(streamHandle, streamSeconds) : 0;
    const bool playStream = streamSeconds >= 0.0 && streamBytes != uint64_t(-1) &&
                            audioApi.BASS_ChannelSetPosition(streamHandle, streamBytes, BASS_POS_BYTE);
    if (!playStream) {
        // Before its start point (or after it has played out): silent, at
        // its beginning, until the frame routine starts it.
        audioApi.BASS_ChannelPause(streamHandle);
        audioApi.BASS_ChannelSetPosition(streamHandle, 0, BASS_POS_BYTE);
        state.streamOnResume = false;
    } else if (state.paused) {
        state.streamOnResume = true;
    } else {
        audioApi.BASS_ChannelPlay(streamHandle, 0);
    }
}

void setAudioLibraryPath(const char* path) { state.libraryPath = path ? path : audioLibraryName; }

void resetAudioBinding() {
    AudioState fresh;
    fresh.libraryPath = state.libraryPath;
    state = fresh;
    audioApi = AudioApi{};
    musicHandle = 0;
    streamHandle = 0;
}
