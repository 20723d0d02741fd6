// The show's rates: how fast the rows of every track go by, and the sample
// rate of its sound, live and captured alike.
#pragma once

#include <cstdint>

// The float nearest to 464/15 (116 BPM at 16 rows a beat), widened.
constexpr double rowsPerSecond = 30.933332443237305;

// The output's sample rate.
constexpr uint32_t outputSampleRate = 44100;
