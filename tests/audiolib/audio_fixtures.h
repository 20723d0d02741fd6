// Small audio files made on the spot for the audio tests and benchmarks: an
// XM module of one looping square-wave note, and an Ogg Vorbis sine tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An XM whose song is `patterns` copies of one pattern of `rows` rows at
// `speed` ticks a row and `bpm`: one row lasts speed * 2.5 / bpm seconds.
// Row 0 of the first pattern plays a note on channel 1 that sounds for the
// whole song.
std::vector<unsigned char> makeXm(int rows, int speed, int bpm, int patterns = 1);
// Seconds that makeXm's song lasts.
double xmSeconds(int rows, int speed, int bpm, int patterns = 1);

// An Ogg Vorbis file of a 440 Hz sine, `seconds` long, at `rate` and with
// `channels` channels. Empty on failure.
std::vector<unsigned char> makeOgg(double seconds, int rate, int channels);

// Writes bytes to a fresh file in the temporary folder and returns its path.
std::string writeTempFile(const std::vector<unsigned char>& bytes, const char* suffix);
