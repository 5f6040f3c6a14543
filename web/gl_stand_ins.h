// Included ahead of every source of the shared libraries (mesh, textures,
// the viewer's core) in the browser build: routes the GL calls the browser lacks or takes
// differently to this platform layer (web_gl.h), leaving the sources as
// they are.
#pragma once

#include "web_gl.h"

#define glGenLists webGenLists
#define glDeleteLists webDeleteLists
#define glNewList webNewList
#define glEndList webEndList
#define glCallList webCallList
#define glBegin webBegin
#define glEnd webEnd
#define glTexCoord2f webTexCoord2f
#define glNormal3f webNormal3f
#define glVertex3f webVertex3f
#define glTexImage2D webTexImage2D
#define glPixelStorei webPixelStorei
#define glHint webHint
#define glShadeModel webShadeModel
