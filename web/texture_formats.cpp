// glTexImage2D with the desktop's component-count internal formats, and
// the state calls WebGL 1 lacks.
#include "web_gl.h"

GLint namedTextureFormat(GLint internalFormat) {
    switch (internalFormat) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        case 4: return GL_RGBA;
        // Formats that are already named pass through unchanged, so callers may mix both styles.
        default: return internalFormat;
    }
}

void webTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const void* pixels) {
    // Only the internal format is translated: a count of 3 with format GL_RGB arrives as GL_RGB
    // twice, the equal pair WebGL 1 requires.
    glTexImage2D(target, level, namedTextureFormat(internalFormat), width, height, border, format, type, pixels);
}

void webPixelStorei(GLenum name, GLint value) {
    const bool webGLHasNone = name == GL_UNPACK_ROW_LENGTH || name == GL_UNPACK_SKIP_ROWS || name == GL_UNPACK_SKIP_PIXELS;
    // A nonzero row length or skip is still forwarded, so a request that would change how pixels
    // are read isn't silently dropped.
    if (webGLHasNone && value == 0) return;
    glPixelStorei(name, value);
}

void webHint(GLenum target, GLenum mode) {
    // Dropped whatever the mode, GL_FASTEST included.
    if (target == GL_PERSPECTIVE_CORRECTION_HINT) return;
    glHint(target, mode);
}

void webShadeModel(GLenum mode) {
    if (mode == GL_SMOOTH) return;
    glShadeModel(mode);
}
