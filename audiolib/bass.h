// The audio library's public interface: twelve C entry points, 32-bit unsigned
// handles, positions in bytes of each channel's own format.
//
// Contract: bad input never crashes. A handle of 0 or an unknown handle gets
// FALSE, 0, (uint64_t)-1 or a negative number of seconds, as the call's type
// implies; a missing or corrupt file or module gives handle 0. Safe to call
// from any thread while the mixer runs.
#pragma once

#include <cstdint>

extern "C" {

// Initialise output: device -1 is the default device; rate in Hz.
int BASS_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* classId);
// A stream from a file by name (mem 0) or from memory (mem != 0).
uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags);
int BASS_Start(void);
int BASS_ChannelPlay(uint32_t handle, int restart);
// Attribute 2 is the volume, 0 to 1.
int BASS_ChannelSetAttribute(uint32_t handle, uint32_t attribute, float value);
// Mode 0: bytes.
uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t position);
int BASS_ChannelPause(uint32_t handle);
uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds);
int BASS_ChannelSetPosition(uint32_t handle, uint64_t position, uint32_t mode);
// 0 stopped, 1 playing, 3 paused.
uint32_t BASS_ChannelIsActive(uint32_t handle);
uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags, uint32_t freq);
}

using BassInitFn = int (*)(int, uint32_t, uint32_t, void*, const void*);
using BassStreamCreateFileFn = uint32_t (*)(int, const void*, uint64_t, uint64_t, uint32_t);
using BassStartFn = int (*)(void);
using BassChannelPlayFn = int (*)(uint32_t, int);
using BassChannelSetAttributeFn = int (*)(uint32_t, uint32_t, float);
using BassChannelGetPositionFn = uint64_t (*)(uint32_t, uint32_t);
using BassChannelBytes2SecondsFn = double (*)(uint32_t, uint64_t);
using BassChannelPauseFn = int (*)(uint32_t);
using BassChannelSeconds2BytesFn = uint64_t (*)(uint32_t, double);
using BassChannelSetPositionFn = int (*)(uint32_t, uint64_t, uint32_t);
using BassChannelIsActiveFn = uint32_t (*)(uint32_t);
using BassMusicLoadFn = uint32_t (*)(int, const void*, uint64_t, uint32_t, uint32_t, uint32_t);
