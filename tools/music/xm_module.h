// XM module records and their serialisation.
//
// Contract: an XmModule describes a whole Extended Module (header, order list,
// patterns, instruments with one sample each). writeXm lays it out byte for byte
// in the 1.04 format with packed pattern data and delta-coded 16-bit samples.
// It fails by returning an empty vector when the module breaks a limit of the
// format (channel count, order count, pattern rows, instrument count, a cell
// table of the wrong size, a loop outside its sample, an envelope point index
// out of range); nothing is thrown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One pattern cell. note: 0 empty, 1..96 (1 is C-0), 97 key-off.
// volume: 0 empty, 0x10..0x50 sets 0..64. effect/param: the effect column.
struct XmCell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

inline constexpr uint8_t kXmKeyOff = 97;

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows * channels, row-major
};

// Envelope points are (tick, value 0..64); an index of -1 leaves a feature off.
struct XmEnvelope {
    std::vector<std::array<uint16_t, 2>> points;
    int sustain = -1;
    int loopStart = -1;
    int loopEnd = -1;
};

struct XmSample {
    std::string name;
    std::vector<int16_t> data;
    uint32_t loopStart = 0;   // in sample frames
    uint32_t loopLength = 0;  // 0: one-shot
    uint8_t volume = 64;
    int8_t finetune = 0;  // 1/128 semitone
    uint8_t panning = 128;
    int8_t relativeNote = 0;  // semitones; 0 plays C-4 at 8363 Hz
};

struct XmInstrument {
    std::string name;
    XmSample sample;
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint16_t fadeout = 0;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
};

struct XmModule {
    std::string title;    // up to 20 bytes
    std::string tracker;  // up to 20 bytes
    int channels = 0;
    int defaultSpeed = 6;
    int defaultBpm = 125;
    bool linearFrequencies = true;
    int restartPosition = 0;
    std::vector<uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// An empty pattern of the given size for the module's channel count.
XmPattern makeXmPattern(int rows, int channels);

// Serialises the module; empty on a broken limit (see the contract above).
std::vector<uint8_t> writeXm(const XmModule& module);
