#include "audio/audio.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/library_loader.h"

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

    // The bound clock's watch over the music channel: whether it was seen
    // playing, the last good row, and the monotonic carry-on once the music
    // stopped by itself or its position failed.
    uint32_t watchedChannel = 0;
    bool seenPlaying = false;
    double lastRow = 0;
    bool carrying = false;
    double carryRow = 0;
    double carryStart = 0;
};

AudioState state;

double monotonicSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Fn>
bool resolve(LoadedLibrary* library, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(findLibrarySymbol(library, name));
    return slot != nullptr;
}

double carriedRow(double now) { return state.carryRow + (now - state.carryStart) * rowsPerSecond; }

void startCarrying(double row) {
    state.carrying = true;
    state.carryRow = row;
    state.carryStart = monotonicSeconds();
}

}  // namespace

bool bindAudioApi() {
    if (state.bound) return true;
    LoadedLibrary* library = openLibrary(state.libraryPath.c_str(), {programFolder()});
    if (!library) {
        std::fprintf(stderr, "audio: cannot load %s (%s); playing without sound\n", state.libraryPath.c_str(),
                     libraryLoadError());
        return false;
    }
    AudioApi api{};
    const char* missing = nullptr;
    // Table order; the first name that is missing ends the binding.
    if (!resolve(library, "BASS_Init", api.BASS_Init)) missing = "BASS_Init";
    else if (!resolve(library, "BASS_StreamCreateFile", api.BASS_StreamCreateFile)) missing = "BASS_StreamCreateFile";
    else if (!resolve(library, "BASS_Start", api.BASS_Start)) missing = "BASS_Start";
    else if (!resolve(library, "BASS_ChannelPlay", api.BASS_ChannelPlay)) missing = "BASS_ChannelPlay";
    else if (!resolve(library, "BASS_ChannelSetAttribute", api.BASS_ChannelSetAttribute))
        missing = "BASS_ChannelSetAttribute";
    else if (!resolve(library, "BASS_ChannelGetPosition", api.BASS_ChannelGetPosition))
        missing = "BASS_ChannelGetPosition";
    else if (!resolve(library, "BASS_ChannelBytes2Seconds", api.BASS_ChannelBytes2Seconds))
        missing = "BASS_ChannelBytes2Seconds";
    else if (!resolve(library, "BASS_ChannelPause", api.BASS_ChannelPause)) missing = "BASS_ChannelPause";
    else if (!resolve(library, "BASS_ChannelSeconds2Bytes", api.BASS_ChannelSeconds2Bytes))
        missing = "BASS_ChannelSeconds2Bytes";
    else if (!resolve(library, "BASS_ChannelSetPosition", api.BASS_ChannelSetPosition))
        missing = "BASS_ChannelSetPosition";
    else if (!resolve(library, "BASS_ChannelIsActive", api.BASS_ChannelIsActive)) missing = "BASS_ChannelIsActive";
    else if (!resolve(library, "BASS_MusicLoad", api.BASS_MusicLoad)) missing = "BASS_MusicLoad";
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

double musicRow(uint32_t channel) {
    double now = monotonicSeconds();
    if (!state.bound) return state.silentStarted ? (now - state.silentStart) * rowsPerSecond : 0.0;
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
    double row = seconds * rowsPerSecond;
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
    if (audioApi.BASS_ChannelPlay) audioApi.BASS_ChannelPlay(streamHandle, 0);
}

void* audioLibrarySymbol(const char* name) {
    if (!state.bound || !state.library || !name) return nullptr;
    return findLibrarySymbol(state.library, name);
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
