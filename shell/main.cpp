// The program's entry: registers the embedded name table, brings up the
// display and hands over to the production. Reads no command line.
#include <unistd.h>

#include <cstdio>

#include "production/production.h"
#include "shell/gl_window.h"

#ifdef DEMO_EMBEDDED_CONTENT
#include "assets/embedded.h"
#endif

int main() {
#ifdef DEMO_EMBEDDED_CONTENT
    registerExeresTable(exeresTable);
#endif
    glWindow.run(startUp, drawFrame, nullptr);
    // Only reached when the show could not be brought up at all.
    std::fprintf(stderr, "demo: %s\n", glWindow.failure[0] != '\0' ? glWindow.failure : "cannot bring up the display");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}
