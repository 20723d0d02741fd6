// The imaging layer's fault hook, for the tests that make a step of the
// chain fail.
#pragma once

#include "assets/imaging.h"

// What a test's hook returns by default.
constexpr ImagingStatus imagingInjectedFault = -100;

// Test hook: consulted at the start of every step with the step and the image
// tag of the calling thread; a non-zero answer makes the step fail with that
// status (for allocatePixels: return null). Null unless a test sets it.
using ImagingFaultHook = ImagingStatus (*)(ImagingStep step, uint32_t imageTag);
void imagingSetFaultHook(ImagingFaultHook hook);
