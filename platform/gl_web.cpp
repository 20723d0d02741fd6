// What WebGL lacks of the GL the show was written for, stated once for the
// browser build.
//
// No display lists and no bitmaps: glGenLists makes none (0, as a driver out
// of lists answers), so nothing is compiled into a list, and the calls that
// would fill one are never reached; they are here so that the program links.
// Asked which list is being compiled, GL_LIST_INDEX, the answer is none
// (WebGL would record an error for the query).
//
// Texture names: desktop GL makes a texture for a name on its first bind,
// generated or not, and the show binds its pictures by their fixed ids. The
// GL emulation hands out names from one counter for every kind of object,
// and binds nothing for a name it never handed out (which then draws
// black). glBindTexture is wrapped (-Wl,--wrap) to make the texture first.
//
// Hints: WebGL knows none of desktop GL's but the mipmap one, and records an
// error for the rest; they change nothing a frame shows, so they go unsaid.
//
// The border wrap mode: WebGL has none, and the texture loader asks whether
// it is offered by setting it and reading the error. The answer is given
// here (GL_INVALID_ENUM, as WebGL would), without the call that would log a
// WebGL error in the page's console.
//
// The texture matrix: once it is used (the pictures' padding texel), the GL
// emulation applies it in every fragment, a matrix product per pixel. It is
// affine here, so it applies per vertex with the same result: the shaders
// the emulation makes from then on are rewritten to do so.
#include <GL/gl.h>
#include <GL/glext.h>
#include <emscripten.h>

extern "C" {

GLuint glGenLists(GLsizei) { return 0; }
void glNewList(GLuint, GLenum) {}
void glEndList() {}
void glDeleteLists(GLuint, GLsizei) {}
void glBitmap(GLsizei, GLsizei, GLfloat, GLfloat, GLfloat, GLfloat, const GLubyte*) {}

void __real_glBindTexture(GLenum target, GLuint name);
void __real_glGetIntegerv(GLenum name, GLint* data);
void __real_glHint(GLenum target, GLenum mode);
void __real_glTexParameteri(GLenum target, GLenum name, GLint value);
GLenum __real_glGetError();

void __wrap_glHint(GLenum target, GLenum mode) {
    if (target == GL_GENERATE_MIPMAP_HINT) __real_glHint(target, mode);
}

namespace {
GLenum refused = GL_NO_ERROR;
}

void __wrap_glTexParameteri(GLenum target, GLenum name, GLint value) {
    if (value == GL_CLAMP_TO_BORDER) {
        if (refused == GL_NO_ERROR) refused = GL_INVALID_ENUM;
        return;
    }
    __real_glTexParameteri(target, name, value);
}

GLenum __wrap_glGetError() {
    const GLenum error = __real_glGetError();
    if (error != GL_NO_ERROR) return error;
    const GLenum ours = refused;
    refused = GL_NO_ERROR;
    return ours;
}

void __wrap_glGetIntegerv(GLenum name, GLint* data) {
    if (name == GL_LIST_INDEX) *data = 0;
    else __real_glGetIntegerv(name, data);
}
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

// clang-format off
EM_JS(void, applyTextureMatrixPerVertex, (), {
    if (typeof WebGL2RenderingContext === "undefined") return;
    var proto = WebGL2RenderingContext.prototype;
    var shaderSource = proto.shaderSource;
    var replaceAll = function(text, from, to) { return text.split(from).join(to); };
    proto.shaderSource = function(shader, source) {
        if (typeof GLImmediate !== "undefined" && GLImmediate.useTextureMatrix) {
            var fragment = source.indexOf("gl_FragColor") >= 0;
            for (var unit = 0; unit < 8; ++unit) {
                var matrix = "u_textureMatrix" + unit, out = "v_texCoord" + unit, attribute = "a_texCoord" + unit;
                if (fragment) {
                    // It arrives transformed.
                    source = replaceAll(source, "(" + matrix + " * " + out + ")", out);
                    source = replaceAll(source, "uniform mat4 " + matrix + ";", "");
                } else if (source.indexOf("  " + out + " = " + attribute + ";") >= 0) {
                    // It goes out transformed.
                    source = replaceAll(source, "  " + out + " = " + attribute + ";",
                                        "  " + out + " = " + matrix + " * " + attribute + ";");
                    source = replaceAll(source, "attribute vec4 " + attribute + ";",
                                        "attribute vec4 " + attribute + "; uniform mat4 " + matrix + ";");
                }
            }
        }
        return shaderSource.call(this, shader, source);
    };
});
// clang-format on

// clang-format off
EM_JS(void, skipAbsentAttributes, (), {
    if (typeof WebGL2RenderingContext === "undefined") return;
    var proto = WebGL2RenderingContext.prototype;
    var vertexAttrib4fv = proto.vertexAttrib4fv;
    // The emulation sets the colour attribute's default in every program it
    // makes, also in those without one (location -1): WebGL refuses that
    // index and some engines log a warning for it each time.
    proto.vertexAttrib4fv = function(index, values) {
        if (index < 0) return;
        return vertexAttrib4fv.call(this, index, values);
    };
});
// clang-format on

namespace {
struct ShaderRewrite {
    ShaderRewrite() {
        applyTextureMatrixPerVertex();
        skipAbsentAttributes();
    }
} shaderRewrite;
}  // namespace

extern "C" void __wrap_glBindTexture(GLenum target, GLuint name) {
    if (name != 0) makeTextureName(name);
    __real_glBindTexture(target, name);
}
