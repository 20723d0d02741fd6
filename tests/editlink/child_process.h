// Another program started by a test and watched from it: fork and exec on
// POSIX, CreateProcessW on Windows (UTF-8 arguments quoted for its command
// line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChildProcess {
    intptr_t id = -1;  // the process id, or the process handle on Windows
};

// Starts args[0] with the arguments, its error output (on Windows its output
// too) written into `errorFile`; an id of -1 when it could not start.
ChildProcess startChild(const std::vector<std::string>& args, const std::string& errorFile);
// Its exit code once it ends within `seconds` (128 after a signal), or -1.
int waitForChild(ChildProcess& child, double seconds);
// Asks it to end (SIGTERM), or makes it end (SIGKILL); on Windows both end it.
void askChildToEnd(ChildProcess& child);
void endChild(ChildProcess& child);
