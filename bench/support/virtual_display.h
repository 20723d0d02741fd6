// A virtual display (Xvfb) of its own for a benchmark's programs.
//
// Contract: startXvfb starts an Xvfb of the given screen size on a display
// number of its own and returns its pid with the display's name in
// `display`, or -1 when none came up (one line on stderr is the caller's).
// The server does not reset when a client leaves; stop it with SIGTERM.
#pragma once

#include <sys/types.h>

#include <string>

pid_t startXvfb(int width, int height, std::string* display);
