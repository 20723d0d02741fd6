// Rendering modules to audio (libopenmpt) and encoding audio to Ogg Vorbis
// (libvorbisenc).
//
// Contract: renderModule plays a module once from the start to its end (no
// repeat, no fade-out at the end) at the given rate and returns interleaved
// 16-bit stereo; it returns false when libopenmpt cannot load the bytes.
// encodeVorbis writes a deterministic Ogg Vorbis file (fixed serial number,
// VBR quality) of interleaved 16-bit stereo; it returns false when the encoder
// refuses its set-up. resampleStereo cannot fail. None throws.
#pragma once

#include <cstdint>
#include <vector>

bool renderModule(const std::vector<uint8_t>& module, int rate, std::vector<int16_t>& stereo);

// Converts interleaved stereo between rates with a windowed-sinc filter; the
// output holds in-frames * toRate / fromRate frames, scaled to full scale 1.0
// (none when a rate is not positive).
std::vector<float> resampleStereo(const std::vector<int16_t>& stereo, int fromRate, int toRate);

// Interleaved stereo in [-1, 1] to Ogg Vorbis.
bool encodeVorbis(const std::vector<float>& stereo, int rate, float quality, std::vector<uint8_t>& ogg);

// Largest absolute sample value (0..32768) of interleaved audio.
int peakLevel(const std::vector<int16_t>& samples);
