// The capture as the program loads it: one C entry point, looked up by name.
#include "capture/capture.h"

extern "C" int demoRunCapture(const CaptureSettings* settings) { return runCapture(*settings); }
