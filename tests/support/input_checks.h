// What must hold after the viewer reads a file a user may have replaced
// with anything: the mesh loads, extrudes, records and replays its list and
// is destroyed with every face reference inside its arrays; the bitmap
// loads whole or fails handing out nothing, and the layer builder copes
// with it as either map, telling each map it cannot use exactly once. Shared by the fuzz harnesses and the input tests, which
// link the GL stand-in (gl_stub.h) instead of a real GL.
// Each check returns "" when all held, otherwise what went wrong.
#pragma once

#include "layer_texture.h"
#include "bitmap_shapes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace inputcheck {

// The bytes of a file; empty when it cannot be read. (Files are written
// with testsupport::writeFile, tests/support/temp_dir.h.)
std::vector<unsigned char> readFile(const std::string& path);

// A mesh made from the file as the viewer makes its shells (construct,
// extrude, draw twice, destroy), a second one that loads the file again
// over what it holds, and a third that reads the same text from an exact
// heap copy of it (checkMeshText), each through the same steps; all three
// must give the same load result.
std::string checkMeshFile(const std::string& path);

// The text read through Mesh::loadFromMemory from a heap block of exactly
// its length, released once read (the sanitizer then sees any read past its
// end or any later use of it), into a fresh mesh and again over what that
// mesh holds (that load filling a report, which must agree with its
// result and name a line), each through the same steps. *result, when
// given, gets the load result.
std::string checkMeshText(const unsigned char* data, std::size_t size, int* result = nullptr);

// One readBitmap call on the file: null with a fault in the report and
// nothing handed out, or both blocks, holding the file's bytes. Sets
// *loaded to whether it succeeded.
std::string checkBitmapFile(const std::string& path, bool* loaded = nullptr);

// Prepares a scratch folder for checkLayerBuilds with valid 512 x 512 maps;
// returns false when it cannot be written.
bool prepareLayerScratch(const std::string& folder);
// Builds a layer texture with the bytes as the layer map (valid colour map)
// and again as the colour map (valid layer map), in the folder prepared
// above, and checks the unusable maps it tells and the one upload: its size and every
// byte, against the image worked out here from the two maps. Changes the
// working directory to that folder while it builds and restores it
// afterwards. build is the builder under check (the viewer's own unless a
// test hands in another), called as the viewer calls it, with a counter in
// place of the viewer's error box for each unusable map.
using LayerBuilder = void (*)(const char* layerMapPath, unsigned int* slot, UnusableMap unusable);
std::string checkLayerBuilds(const std::string& folder, const unsigned char* data, std::size_t size,
                             LayerBuilder build = buildLayerTexture);

// A valid uncompressed bitmap of the given size and depth (8 or 24 bits),
// bottom-up, with a 256-entry grey colour table at 8 bits; pixel bytes
// follow a simple pattern.
std::vector<unsigned char> makeBitmap(int width, int height, int bitsPerPixel);

}  // namespace inputcheck
