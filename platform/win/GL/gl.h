/* mingw-w64's GL/gl.h stops at OpenGL 1.1; Mesa's, which the code is written
   against, goes on into glext.h (GL_BGRA, GL_CLAMP_TO_BORDER, ...). This
   folder comes first on the Windows build's include path to do the same. */
#pragma once
#include_next <GL/gl.h>
#include <GL/glext.h>
