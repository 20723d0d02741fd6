// The composer's whole product: the show's module bytes and the closing
// stream's Ogg bytes, with measurements of both renders.
//
// Contract: makeMusic is deterministic; it returns false (with `out` partly
// filled) when a module cannot be serialised or rendered, or the encoder fails.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kMusicRate = 44100;
// The closing module is rendered at this rate, where a tick at 116 BPM is
// exactly 950 samples (2.5 / 116 s), then converted to kMusicRate: rendered at
// 44100 Hz each tick would round to whole samples and the beats would run
// 0.045 % fast against the show's grid (33 ms by the end of the show).
inline constexpr int kStreamRenderRate = 44080;

struct MusicOutput {
    std::vector<uint8_t> module;       // exeres/music.xm
    std::vector<uint8_t> stream;       // exeres/brisel2.ogg
    double moduleSeconds = 0;          // rendered length of the module
    int modulePeak = 0;                // 16-bit peak of the module's render
    double streamSeconds = 0;          // length of the audio before encoding
    float streamPeak = 0;              // peak before encoding, full scale 1.0
    std::vector<int16_t> moduleAudio;  // the module's render at kMusicRate
    std::vector<float> streamAudio;    // the stream's audio at kMusicRate
};

bool makeMusic(MusicOutput& out);
