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

#include "audiolib/bass.h"

// The entry points, in the order they are resolved; all null until bound.
struct AudioApi {
#define DEMO_AUDIO_SLOT(name) decltype(&::name) name;
    BASS_BOUND_ENTRY_POINTS(DEMO_AUDIO_SLOT)
#undef DEMO_AUDIO_SLOT
};

extern AudioApi audioApi;
// Written once by the start-up sequence.
extern uint32_t musicHandle;
extern uint32_t streamHandle;

// The float nearest to 464/15 (116 BPM at 16 rows a beat), widened.
constexpr double rowsPerSecond = 30.933332443237305;

// Rows, seconds and samples: every conversion between them is one of these,
// each with its rounding.
// - The row at a time: seconds x rowsPerSecond, rounded once to the nearest
//   double (the music clock, the silent clock, --start=TIME, seek steps).
constexpr double rowAtSeconds(double seconds) { return seconds * rowsPerSecond; }
// - The time of a row: row / rowsPerSecond, rounded once. A channel is put
//   there (the music at a row, the stream at its offset from its start row)
//   by BASS_ChannelSeconds2Bytes, which rounds down to the whole sample frame
//   that holds that time; the music's heard row is then up to one sample
//   (1/44100 s, 0.0007 rows) below the row asked for, so the clock reads the
//   row asked for until the heard row passes it (musicRow).
constexpr double secondsAtRow(double row) { return row / rowsPerSecond; }
// - The row of video frame i at fps frames a second: i x rowsPerSecond / fps.
//   The product is exact (a 24-bit factor times an index below 2^29), so the
//   row is rounded once, never through rounded seconds.
constexpr double rowAtVideoFrame(int64_t frame, int fps) { return double(frame) * rowsPerSecond / double(fps); }
// - The first sample of video frame i: floor(i x rate / fps), exact in
//   integers, so the frames' spans of samples tile the sound.
constexpr int64_t sampleAtVideoFrame(int64_t frame, int fps, int rate) { return frame * rate / fps; }

// The library's file name, searched next to the program first.
#ifdef _WIN32
constexpr const char* audioLibraryName = "bass.dll";
#else
constexpr const char* audioLibraryName = "libbass.so";
#endif

// Loads the library and binds the table; true when all twelve are bound.
// A second call after success returns true without loading again.
bool bindAudioApi();
// Whether the table is bound.
bool audioApiBound();
// The clock's row for a channel (the frame routine passes musicHandle).
double musicRow(uint32_t channel);
// Starts the silent wall clock at row 0; start-up calls it where it would
// have played the music when the library is not bound. Later calls keep the
// first start.
void startSilentClock();
// BASS_ChannelSetAttribute(musicHandle, 2, volume) when that entry point is
// bound, else nothing.
void setMusicVolume(float volume);
// BASS_ChannelPlay(streamHandle, 0) when that entry point is bound, else
// nothing.
void startStream();

// An entry point of the bound library beyond the table (the capture's
// BASS_MixPull), or null when the table is not bound or the name is missing.
void* audioLibrarySymbol(const char* name);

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
void pauseAudio(bool paused);
bool audioPaused();
void seekAudio(double row, float volume, double streamSeconds);

// For tests: load the library from this name or path instead (null: back to
// audioLibraryName), and forget any binding, handle and clock state.
void setAudioLibraryPath(const char* path);
void resetAudioBinding();
