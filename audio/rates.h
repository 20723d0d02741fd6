// The show's rates: how fast the rows of every track go by, the sample rate
// of its sound, live and captured alike, and every conversion between rows,
// seconds and samples.
#pragma once

#include <cstdint>

// The float nearest to 464/15 (116 BPM at 16 rows a beat), widened.
constexpr double rowsPerSecond = 30.933332443237305;

// The output's sample rate.
constexpr uint32_t outputSampleRate = 44100;

// Rows, seconds and samples: every conversion between them is one of these,
// each with its rounding.
// - The row at a time: seconds x rowsPerSecond, rounded once to the nearest
//   double (the music clock, the silent clock, --start=TIME, seek steps).
constexpr double rowAtSeconds(double seconds) { return seconds * rowsPerSecond; }
// - The time of a row: row / rowsPerSecond, rounded once. A channel is put
//   there (the music at a row, the stream at its offset from its start row)
//   by BASS_ChannelSeconds2Bytes, which rounds down to the whole sample frame
//   that holds that time; the music's heard row is then up to one sample
//   (1/44100 s, 0.0007 rows) below the row asked for, so the clock reads the
//   row asked for until the heard row passes it (musicRow).
constexpr double secondsAtRow(double row) { return row / rowsPerSecond; }
// - The row of video frame i at fps frames a second: i x rowsPerSecond / fps.
//   The product is exact (a 24-bit factor times an index below 2^29), so the
//   row is rounded once, never through rounded seconds.
constexpr double rowAtVideoFrame(int64_t frame, int fps) { return double(frame) * rowsPerSecond / double(fps); }
// - The first sample of video frame i: floor(i x rate / fps), exact in
//   integers, so the frames' spans of samples tile the sound.
constexpr int64_t sampleAtVideoFrame(int64_t frame, int fps, int rate) { return frame * rate / fps; }
