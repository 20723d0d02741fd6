// Our audio library (libbass.so): twelve C entry points that play tracker
// music from memory (libopenmpt) and an Ogg Vorbis stream (libvorbisfile)
// through one mixer, out of SDL2's audio device or, where no device opens,
// a null sink that consumes audio at exactly real time; or, for rendering
// offline, no output at all: the caller pulls the mix (BASS_MixPull).
//
// Handles are 32-bit unsigned and never 0. Positions are bytes of each
// channel's own format: music is 16-bit stereo at its rate (4 bytes a frame),
// a stream 16-bit at the file's own rate and channel count. A position is
// what is being heard now, never decreasing while a channel plays.
//
// Contract: bad input never crashes. A handle of 0 or an unknown handle gets
// FALSE, 0, (uint64_t)-1 or a negative number of seconds, as the call's type
// implies; a missing or corrupt file or module, or a file part larger than
// BASS_MAX_FILE_BYTES, gives handle 0 (nothing of it is read); channels can
// be made only after BASS_Init. Safe to call from any thread while the mixer
// runs.
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define BASS_EXPORT __attribute__((visibility("default")))
#else
#define BASS_EXPORT
#endif

extern "C" {

// Opens output: device -1 (or 1) is the default device, 0 the null sink
// without trying a device, BASS_DEVICE_PULL no output: nothing plays until
// the caller pulls the mix with BASS_MixPull. freq is the output rate in Hz
// (0: 44100). flags, window and classId are accepted and ignored. FALSE when
// already initialised or the device number is unknown.
BASS_EXPORT int BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* classId);
// A stream from a file by name (mem 0) or from memory (mem != 0), starting at
// offset, length bytes (0: to the end). Only the headers are read here; the
// mixer decodes the stream as it plays, from a copy of the compressed bytes.
// 0 on failure.
BASS_EXPORT uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags);
// Output runs from BASS_Init on; TRUE when initialised.
BASS_EXPORT int BASS_Start(void);
// Starts a stopped or paused channel; a playing one goes on from where it is
// unless restart is non-zero. A channel that played to its end starts again
// from its beginning.
BASS_EXPORT int BASS_ChannelPlay(uint32_t handle, int restart);
// Attribute 2 is the volume, 0 to 1 (clamped). A channel at volume 0 still
// advances. Other attributes, or a value that is not a number: FALSE.
BASS_EXPORT int BASS_ChannelSetAttribute(uint32_t handle, uint32_t attribute, float value);
// Mode 0: bytes. Anything else, or a bad handle: (uint64_t)-1.
BASS_EXPORT uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
// -1 for a bad handle or position (uint64_t)-1.
BASS_EXPORT double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t position);
// Freezes a playing channel at the position being heard; FALSE otherwise.
BASS_EXPORT int BASS_ChannelPause(uint32_t handle);
// Whole frames of the channel's format; (uint64_t)-1 for a bad handle or a
// negative or non-finite number of seconds.
BASS_EXPORT uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds);
// Mode 0: bytes, rounded down to a whole frame; FALSE beyond the end. The
// play state is kept.
BASS_EXPORT int BASS_ChannelSetPosition(uint32_t handle, uint64_t position, uint32_t mode);
// 0 stopped, 1 playing, 3 paused. Music that played to its end reports 0
// once its last frame has been heard, and holds its position there.
BASS_EXPORT uint32_t BASS_ChannelIsActive(uint32_t handle);
// A module from memory (mem != 0) or a file (mem 0): offset, length bytes
// (0: to the end of a file). Flags are accepted (0x20000 among them) and
// ignored; played once, no fade-out tail. freq 0: the output rate. 0 on
// failure.
BASS_EXPORT uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                                    uint32_t freq);
// Stops a channel and frees it: its handle is unknown from then on. FALSE
// for an unknown handle. Outside the bound table: the show looks it up by
// name (a content folder's music or stream replaced while the show runs).
BASS_EXPORT int BASS_ChannelFree(uint32_t handle);
// Mixes the next `frames` frames (16-bit stereo at the output rate) into
// buffer, synchronously, through the mixer the devices use; what was mixed
// counts as heard. Changes made between two pulls apply from the first frame
// of the next. The number of frames written, or -1 unless initialised with
// BASS_DEVICE_PULL (or buffer is null).
BASS_EXPORT int BASS_MixPull(int16_t* buffer, uint32_t frames);
}

// The largest file part a stream or module is made from.
constexpr uint64_t BASS_MAX_FILE_BYTES = uint64_t(256) << 20;

// The device number of the pulled output.
constexpr int BASS_DEVICE_PULL = -2;

// Activity states and the attribute and mode the show uses.
constexpr uint32_t BASS_ACTIVE_STOPPED = 0;
constexpr uint32_t BASS_ACTIVE_PLAYING = 1;
constexpr uint32_t BASS_ACTIVE_PAUSED = 3;
constexpr uint32_t BASS_ATTRIB_VOL = 2;
constexpr uint32_t BASS_POS_BYTE = 0;
constexpr uint32_t BASS_MUSIC_PRESCAN = 0x20000;

// The entry points the show binds at run time, in the order it resolves
// them: the one list their names are taken from (the binding's table, the
// tests). The exported symbols are whatever this header marks BASS_EXPORT
// (the build writes the linker's export list from it).
#define BASS_BOUND_ENTRY_POINTS(X) \
    X(BASS_Init)                   \
    X(BASS_StreamCreateFile)       \
    X(BASS_Start)                  \
    X(BASS_ChannelPlay)            \
    X(BASS_ChannelSetAttribute)    \
    X(BASS_ChannelGetPosition)     \
    X(BASS_ChannelBytes2Seconds)   \
    X(BASS_ChannelPause)           \
    X(BASS_ChannelSeconds2Bytes)   \
    X(BASS_ChannelSetPosition)     \
    X(BASS_ChannelIsActive)        \
    X(BASS_MusicLoad)

// The capture's pull, looked up by name beside the bound table.
using BassMixPullFn = int (*)(int16_t*, uint32_t);
