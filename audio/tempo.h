// The music's tempo: how fast the rows of every track go by.
#pragma once

// The float nearest to 464/15 (116 BPM at 16 rows a beat), widened.
constexpr double rowsPerSecond = 30.933332443237305;
