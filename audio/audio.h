// The audio library's binding and the music clock.
//
// Contract: bindAudioApi loads our audio library (libbass.so, next to the
// program first) and resolves its twelve entry points by name. musicRow turns
// the music's playback position into a fractional row at 30.933332443237305
// rows per second. Nothing calls an entry point that was not bound: without
// the library the show runs silently on a monotonic wall clock.
#pragma once

#include <cstdint>

#include "audiolib/bass.h"

struct AudioApi {
    BassInitFn BASS_Init;
    BassStreamCreateFileFn BASS_StreamCreateFile;
    BassStartFn BASS_Start;
    BassChannelPlayFn BASS_ChannelPlay;
    BassChannelSetAttributeFn BASS_ChannelSetAttribute;
    BassChannelGetPositionFn BASS_ChannelGetPosition;
    BassChannelBytes2SecondsFn BASS_ChannelBytes2Seconds;
    BassChannelPauseFn BASS_ChannelPause;
    BassChannelSeconds2BytesFn BASS_ChannelSeconds2Bytes;
    BassChannelSetPositionFn BASS_ChannelSetPosition;
    BassChannelIsActiveFn BASS_ChannelIsActive;
    BassMusicLoadFn BASS_MusicLoad;
};

extern AudioApi audioApi;
extern uint32_t musicHandle;
extern uint32_t streamHandle;

constexpr double rowsPerSecond = 30.933332443237305;

bool bindAudioApi();
double musicRow(uint32_t channel);
