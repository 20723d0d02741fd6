// The audio library's binding and the music clock.
//
// Contract: bindAudioApi loads our audio library (libbass.so, from the
// program's own folder first, then the system's search) and resolves its
// twelve entry points by name in table order. It binds all twelve or none:
// when the library cannot be loaded or a name is missing, the table stays
// empty, one line on stderr names the library or the name, and it returns
// false. Nothing here calls an entry point that was not bound.
//
// musicRow turns the music's heard position into a fractional row at
// rowsPerSecond. After a seek it reads the row asked for (never below it)
// until the heard position passes that row: while paused, and on resume until
// the music has moved on. Without a binding the show runs silently on a
// monotonic wall clock started by startSilentClock (row 0 until then). When the music stops
// by itself before the show is over, or its position cannot be read, the
// clock carries on from the last row on the monotonic clock, so the show
// always reaches its end.
#pragma once

#include <cstdint>
#include <string>

#include "audio/rates.h"
#include "audiolib/bass.h"

struct LoadedLibrary;

// The entry points, in the order they are resolved; all null until bound.
struct AudioApi {
#define DEMO_AUDIO_SLOT(name) decltype(&::name) name = nullptr;
    BASS_BOUND_ENTRY_POINTS(DEMO_AUDIO_SLOT)
#undef DEMO_AUDIO_SLOT
};

// The library's file name, searched next to the program first.
#ifdef _WIN32
constexpr const char* audioLibraryName = "bass.dll";
#else
constexpr const char* audioLibraryName = "libbass.so";
#endif

// Where the binding looks for the library.
struct AudioSettings {
    // A name is searched next to the program first; a path is loaded as is.
    std::string libraryPath = audioLibraryName;
};

// Everything the binding and the clock keep between calls.
struct AudioState {
    // Stays loaded for the rest of the run (also after a test's record is
    // gone: its output threads may still run).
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

// The binding: the table, the channels start-up made, and the clock's state.
// One per show, owned by its context; a fresh record is unbound.
struct Audio {
    AudioSettings settings;
    AudioApi api;
    // Written once by the start-up sequence.
    uint32_t musicHandle = 0;
    uint32_t streamHandle = 0;
    AudioState state;
};

// Loads the library and binds the table; true when all twelve are bound.
// A second call after success returns true without loading again.
bool bindAudioApi(Audio& audio);
// The clock's row for a channel (the frame routine passes musicHandle).
double musicRow(Audio& audio, uint32_t channel);
// Starts the silent wall clock at row 0; start-up calls it where it would
// have played the music when the library is not bound. Later calls keep the
// first start.
void startSilentClock(Audio& audio);
// BASS_ChannelSetAttribute(musicHandle, 2, volume) when that entry point is
// bound, else nothing.
void setMusicVolume(Audio& audio, float volume);
// BASS_ChannelPlay(streamHandle, 0) when that entry point is bound, else
// nothing.
void startStream(Audio& audio);

// An entry point of the bound library beyond the table (the capture's
// BASS_MixPull), or null when the table is not bound or the name is missing.
void* audioLibrarySymbol(Audio& audio, const char* name);

// The player's transport over both channels.
//
// pauseAudio freezes the music and a playing stream together (the clock
// holds) and resumes them together; while paused, startStream only notes that
// the stream is to play on resume. seekAudio puts the music at `row` with the
// given volume and the stream at `streamSeconds` into its own sound; a
// negative `streamSeconds` means before the stream's start point: the stream
// is stopped at its beginning and waits for the frame routine to start it.
// The pause state is kept. A row beyond the music's end silences the music
// and the clock carries on from `row` on the monotonic clock. Without a
// binding both act on the silent wall clock alone.
void pauseAudio(Audio& audio, bool paused);
bool audioPaused(const Audio& audio);
void seekAudio(Audio& audio, double row, float volume, double streamSeconds);
