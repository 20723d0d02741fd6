// What WebGL lacks of the GL the show was written for, stated once for the
// browser build.
//
// No display lists and no bitmaps: glGenLists makes none (0, as a driver out
// of lists answers), so nothing is compiled into a list, and the calls that
// would fill one are never reached; they are here so that the program links.
//
// Texture names: desktop GL makes a texture for a name on its first bind,
// generated or not, and the show binds its pictures by their fixed ids. The
// GL emulation hands out names from one counter for every kind of object,
// and binds nothing for a name it never handed out (which then draws
// black). glBindTexture is wrapped (-Wl,--wrap) to make the texture first.
#include <GL/gl.h>
#include <emscripten.h>

extern "C" {

GLuint glGenLists(GLsizei) { return 0; }
void glNewList(GLuint, GLenum) {}
void glEndList() {}
void glBitmap(GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*) {}

void __real_glBindTexture(GLenum target, GLuint name);
}

// clang-format off
EM_JS(void, makeTextureName, (GLuint name), {
    if (GL.textures[name]) return;
    var texture = GLctx.createTexture();
    texture.name = name;
    GL.textures[name] = texture;
    // Later names handed out stay clear of it.
    if (GL.counter <= name) GL.counter = name + 1;
});
// clang-format on

extern "C" void __wrap_glBindTexture(GLenum target, GLuint name) {
    if (name != 0) makeTextureName(name);
    __real_glBindTexture(target, name);
}
