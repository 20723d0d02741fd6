// The audio library's hooks for its tests, benchmarks and fuzzer: an output
// of none (the caller mixes), the output opened, freeing a channel, a
// stream's decoding so far. Not part of libbass.so's exports.
#pragma once

#include <cstdint>

#include "audiolib/library.h"

// Which output BASS_Init opened (None before it).
BassOutputKind bassOutputKind();
// Initialises the library with no output at all, so that the caller drives
// the mixer itself with bassMix. FALSE when already initialised.
int bassInitWithoutOutput(uint32_t freq);
// Renders frames of the mix (16-bit stereo at the output rate) as one output
// callback made now would, with the audio counted as heard at its end.
void bassMix(int16_t* out, int frames);
// Frees a channel (the show never does; the fuzzer and tests do). FALSE for
// an unknown handle.
int bassFreeChannel(uint32_t handle);
// Frames a stream's decoder has delivered since the stream was made; 0 for
// music or an unknown handle.
uint64_t bassStreamFramesDecoded(uint32_t handle);
