// The audio binding as its tests and benchmarks look into it.
#pragma once

#include "audio/audio.h"

// Whether the table is bound.
bool audioApiBound(const Audio& audio);
