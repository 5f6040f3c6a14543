// The GL calls the browser's GL emulation lacks (display lists) or takes
// differently (glTexImage2D's internal formats 1 to 4), done here on top of
// what it has. The shared sources reach these through web/gl_stand_ins.h;
// the functions are GL-free where their names say so, for tests.
#pragma once

#include <GL/gl.h>

// Display lists: the corners given between glNewList and glEndList (each a
// glTexCoord2f, glNormal3f, glVertex3f inside glBegin/glEnd, which is how
// the meshes draw) are kept in one buffer object per list and drawn again
// with vertex arrays on glCallList. Outside a list the calls go straight on.
GLuint webGenLists(GLsizei range);
void webDeleteLists(GLuint list, GLsizei range);
void webNewList(GLuint list, GLenum mode);
void webEndList();
void webCallList(GLuint list);
void webBegin(GLenum mode);
void webEnd();
void webTexCoord2f(GLfloat s, GLfloat t);
void webNormal3f(GLfloat x, GLfloat y, GLfloat z);
void webVertex3f(GLfloat x, GLfloat y, GLfloat z);

// WebGL takes only named internal formats, equal to the format; the
// desktop's component counts 1 to 4 name the matching ones. GL-free.
GLint namedTextureFormat(GLint internalFormat);
void webTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const void* pixels);

// State WebGL 1 does not have, which the shared sources set to what WebGL
// always does: the unpack row length and skips of 0 (WebGL reads rows
// tightly), the perspective correction hint (always correct) and smooth
// shading (always smooth). Those calls do nothing, sparing the browser's
// console an INVALID_ENUM each; every other call goes on as given.
void webPixelStorei(GLenum name, GLint value);
void webHint(GLenum target, GLenum mode);
void webShadeModel(GLenum mode);
