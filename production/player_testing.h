// A clock for the tests and benchmarks that step the show's time themselves.
#pragma once

#include "production/player.h"

// Moves only when told.
struct SteppedClock {
    double row = 0.0;
    bool paused = false;
};
ShowClock steppedClock(SteppedClock* clock);
// Moves a stepped clock on by `rows` unless it is paused.
void stepClock(SteppedClock* clock, double rows);
