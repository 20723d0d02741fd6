// Audio to Ogg Vorbis (libvorbisenc), the same way for the music generator's
// stream and for the audio tests' fixtures.
//
// Contract: encodeVorbis writes a deterministic Ogg Vorbis file (the serial
// number given, VBR quality) of interleaved samples in [-1, 1], `channels`
// to a frame; it returns false, with `ogg` empty, when the encoder refuses
// its set-up (a rate or channel count it does not take). Never throws.
#pragma once

#include <cstdint>
#include <vector>

struct VorbisEncoding {
    int channels;
    int rate;
    float quality;      // libvorbisenc's VBR quality, -0.1 to 1
    uint32_t serial;    // the logical stream's serial number
    const char* title;  // the TITLE comment; null for none
};

bool encodeVorbis(const std::vector<float>& interleaved, const VorbisEncoding& encoding, std::vector<uint8_t>& ogg);
