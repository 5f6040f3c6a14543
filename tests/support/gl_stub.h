// A link-time stand-in for the few OpenGL entry points the mesh and the
// layer texture builder call, for programs that run without a GL context
// (the fuzz harnesses and the GL-free input tests). Each call reads every
// value it is handed, so the sanitizers see any bad reference behind it,
// and the stand-in keeps enough state to tell when a list or a batch is
// opened, closed or freed out of order.
#pragma once

#include <cstddef>
#include <string>

namespace glstub {

// Forgets every list, texture and recorded fault.
void reset();

// Display lists that exist now (generated and not yet deleted).
int liveListCount();
// Times glNewList was called since the last reset.
int listsRecorded();
// Vertices recorded into lists since the last reset.
long verticesRecorded();
// Vertices replayed through glCallList since the last reset.
long verticesReplayed();

// Images uploaded with glTexImage2D since the last reset, and the size of
// the last one in bytes.
int imagesUploaded();
std::size_t lastImageBytes();
// Compares every later upload (until the next reset) with bytes bytes at
// image, which the caller keeps alive; lastImageDifference then tells the
// first byte at which the last upload differed from them (its length too),
// or -1 when it held exactly those bytes or nothing was compared.
void expectImage(const unsigned char* image, std::size_t bytes);
long long lastImageDifference();
// The texture bound to GL_TEXTURE_2D now.
unsigned int boundTexture();

// Empty while every call came in a legal order; otherwise what went wrong
// first (for example "glEnd outside glBegin").
const std::string& firstFault();

}  // namespace glstub
