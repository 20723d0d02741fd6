// The window record for builds without the shell: the loader only reads its
// mipmap entry point, which the tests set.
#include "shell/gl_window.h"

GlWindow glWindow{};
