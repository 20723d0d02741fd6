// Stands in for the production in builds that leave it out: an empty black
// show that says so.
#include <GL/gl.h>

#include <cstdio>

#include "shell/gl_window.h"

void startUp() {
    std::fprintf(stderr, "demo: the show is not built in yet; showing an empty frame\n");
    glClearColor(0, 0, 0, 1);
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glWindow.swap();
}
