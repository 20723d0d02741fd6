// Rendering modules to audio (libopenmpt), and the audio's rate and level.
//
// Contract: renderModule plays a module once from the start to its end (no
// repeat, no fade-out at the end) at the given rate and returns interleaved
// 16-bit stereo; it returns false when libopenmpt cannot load the bytes.
// resampleStereo cannot fail. None throws.
#pragma once

#include <cstdint>
#include <vector>

bool renderModule(const std::vector<uint8_t>& module, int rate, std::vector<int16_t>& stereo);

// Converts interleaved stereo between rates with a windowed-sinc filter; the
// output holds in-frames * toRate / fromRate frames, scaled to full scale 1.0
// (none when a rate is not positive).
std::vector<float> resampleStereo(const std::vector<int16_t>& stereo, int fromRate, int toRate);

// Largest absolute sample value (0..32768) of interleaved audio.
int peakLevel(const std::vector<int16_t>& samples);
