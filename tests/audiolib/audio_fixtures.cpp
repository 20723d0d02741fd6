/*
 * Builds an XM module byte by byte and an Ogg Vorbis tone through the encoder, both in memory, and
 * writes bytes to a temporary file for callers that need a path. The put helpers append to a
 * vector, so the module's layout is simply the order of the calls in makeXm: adding, dropping or
 * widening one shifts every field after it and can make the sizes written earlier wrong. Values of
 * several bytes go out low byte first whatever the host's order.
 */
#include "tests/audiolib/audio_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "tools/vorbis/vorbis_encoder.h"

namespace {

void put8(std::vector<unsigned char>& out, unsigned v) { out.push_back(static_cast<unsigned char>(v)); }
void put16(std::vector<unsigned char>& out, unsigned v) {
    put8(out, v & 0xff);
    put8(out, (v >> 8) & 0xff);
}
void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// Writes exactly `width` bytes: longer text is cut, shorter text is filled with zeros, and text
// that fills the field gets no terminator, as with the 17 characters of the first field.
void putText(std::vector<unsigned char>& out, const char* text, size_t width) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < width; ++i) put8(out, i < n ? static_cast<unsigned char>(text[i]) : 0);
}
void putZeros(std::vector<unsigned char>& out, size_t n) { out.insert(out.end(), n, 0); }

}  // namespace

std::vector<unsigned char> makeXm(int rows, int speed, int bpm, int patterns) {
    std::vector<unsigned char> xm;
    putText(xm, "Extended Module: ", 17);
    putText(xm, "fixture", 20);
    put8(xm, 0x1a);
    putText(xm, "tests", 20);
    put16(xm, 0x0104);
    // Counts itself: 4 bytes, then eight 16-bit fields, then the 256 orders.
    put32(xm, 276);                 // header size from here
    put16(xm, unsigned(patterns));  // song length in orders
    put16(xm, 0);                   // restart position
    put16(xm, 2);                   // channels
    put16(xm, unsigned(patterns));
    put16(xm, 1);  // instruments
    put16(xm, 1);  // linear frequency table
    put16(xm, unsigned(speed));
    put16(xm, unsigned(bpm));
    // The order table has a fixed size, so at most 256 patterns can be listed; unused entries are
    // 0.
    for (int i = 0; i < 256; ++i) put8(xm, i < patterns ? unsigned(i) : 0);

    for (int p = 0; p < patterns; ++p) {
        std::vector<unsigned char> data;
        for (int r = 0; r < rows; ++r) {
            // Only this row carries a note. The sample loops and has no fade, so the note lasts
            // through the rows and patterns that follow.
            if (p == 0 && r == 0) {
                put8(data, 0x80 | 0x01 | 0x02);  // note and instrument follow
                put8(data, 49);                  // C-4
                put8(data, 1);
            } else {
                put8(data, 0x80);
            }
            put8(data, 0x80);  // channel 2 empty
        }
        // Length of this pattern header: 4 + 1 + 2 + 2 bytes.
        put32(xm, 9);
        put8(xm, 0);
        put16(xm, unsigned(rows));
        // The first pattern takes 4 bytes for row 0 and 2 for each other row: 130 bytes for 64
        // rows.
        put16(xm, unsigned(data.size()));
        xm.insert(xm.end(), data.begin(), data.end());
    }

    // One instrument with one looping 8-bit square-wave sample.
    const int sampleLength = 64;
    // Size of the instrument header, this field included, up to the sample header: 33 bytes to the
    // next size, 96 of note map, 96 of envelopes, 14 of settings, 2 of fade-out and 22 reserved.
    put32(xm, 263);
    putText(xm, "square", 22);
    put8(xm, 0);
    put16(xm, 1);
    // Size of the sample header: three 4-byte fields, six single bytes and a 22-byte name.
    put32(xm, 40);
    putZeros(xm, 96);       // every note uses sample 0
    putZeros(xm, 48 + 48);  // envelopes
    putZeros(xm, 2 + 3 + 3 + 2 + 4);
    put16(xm, 0);  // fade-out
    putZeros(xm, 22);
    put32(xm, sampleLength);
    put32(xm, 0);             // loop start
    put32(xm, sampleLength);  // loop length
    put8(xm, 48);             // volume
    put8(xm, 0);              // finetune
    put8(xm, 1);              // forward loop, 8-bit
    put8(xm, 128);            // panning
    put8(xm, 0);              // relative note
    put8(xm, 0);
    putText(xm, "square", 22);
    // Delta-coded 8-bit samples.
    int previous = 0;
    for (int i = 0; i < sampleLength; ++i) {
        int value = i < sampleLength / 2 ? 64 : -64;
        // Each byte is the step from the sample before: 64 first, then zeros, then -128 (0x80) at
        // sample 32, then zeros again.
        put8(xm, unsigned((value - previous) & 0xff));
        previous = value;
    }
    return xm;
}

// A tick lasts 2.5 / bpm seconds. 8 rows at speed 3 and bpm 250 give 8 * 3 * 2.5 / 250 = 0.24 s.
double xmSeconds(int rows, int speed, int bpm, int patterns) { return double(rows) * patterns * speed * 2.5 / bpm; }

std::vector<unsigned char> makeOgg(double seconds, int rate, int channels) {
    // Checked before the sizing below, where a negative count would turn into a huge unsigned one.
    if (channels < 1) return {};
    const long total = std::max(0L, std::lround(seconds * rate));
    std::vector<float> samples(size_t(total) * size_t(channels));
    for (long i = 0; i < total; ++i) {
        const float v = 0.5f * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / rate);
        // Every channel gets the same sample, so channels and separately made tones are in phase
        // and add up when mixed.
        for (int c = 0; c < channels; ++c) samples[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    std::vector<unsigned char> ogg;
    encodeVorbis(samples, {channels, rate, 0.3f, 1, nullptr}, ogg);
    return ogg;
}

std::string writeTempFile(const std::vector<unsigned char>& bytes, const char* suffix) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error) return {};
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        fs::path path = folder / ("audio-fixture-" + std::to_string(random()) + suffix);
        if (fs::exists(path, error)) continue;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        // Tested after the close, because a buffered write may fail only when it is flushed; an
        // empty path tells the caller that it did.
        return out ? path.string() : std::string();
    }
    return {};
}
