// glTexImage2D with the desktop's component-count internal formats.
#include "web_gl.h"

GLint namedTextureFormat(GLint internalFormat) {
    switch (internalFormat) {
        case 1: return GL_LUMINANCE;
        case 2: return GL_LUMINANCE_ALPHA;
        case 3: return GL_RGB;
        case 4: return GL_RGBA;
        // Named formats, and values outside 1 to 4, pass through unchanged.
        default: return internalFormat;
    }
}

void webTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const void* pixels) {
    // Only the internal format is translated, so a count of 3 needs GL_RGB as format to match.
    // With gl_stand_ins.h included here, its macro would make this call itself endlessly.
    glTexImage2D(target, level, namedTextureFormat(internalFormat), width, height, border, format, type, pixels);
}
