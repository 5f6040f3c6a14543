// Small viewer assets written by the tests themselves: square meshes in the
// mesh text format and 512 x 512 BMP maps from the project's bitmap writer
// (8-bit layer maps with a grey colour table, a 24-bit colour map), laid out
// in a folder the way the viewer expects them (testobj.msh and maps/).
#pragma once

#include "gl_support.h"
#include "viewer_facts.h"

#include <array>
#include <string>
#include <vector>

namespace fixtures {

using ::kMapSize;

// Expected colours of a square facing the eye under light 0 and the default
// material (8-bit, rounded), as the viewer draws it.
const testsupport::Rgb kClear = {51, 128, 255};      // clear colour (0.2, 0.5, 1.0) x 255
const testsupport::Rgb kLitFront = {214, 214, 214};  // scene ambient 0.2 x 0.2 + diffuse 0.8 x N.L 1 = 0.84
const testsupport::Rgb kLitBack = {10, 10, 10};      // back face lit with the front normal: N.L < 0, ambient 0.04 only

// A square of the given half side in the plane z = cz, centred on (cx, cy),
// facing +Z (counter-clockwise seen from +Z, normals +Z), texture
// coordinates 0..1 from its bottom-left corner to its top-right one.
std::string squareMesh(double halfSide, double cx = 0, double cy = 0, double cz = 0);

// A mesh with two vertices at (-1, -1, 0) and (1, 1, 0) and no face: it
// draws nothing and its centre is the origin.
std::string emptyMesh();

// 8-bit layer map with every pixel's byte set to alpha.
std::vector<unsigned char> layerMap(unsigned char alpha);

// 24-bit colour map; pixelAt(column, storedRow) gives {r, g, b}. Stored row 0
// is the first row in the file (the bottom row of a bottom-up bitmap).
using ColourAt = std::array<unsigned char, 3> (*)(int column, int storedRow);
std::vector<unsigned char> colourMap(ColourAt pixelAt);
std::vector<unsigned char> colourMap(unsigned char r, unsigned char g, unsigned char b);
// A ColourAt of four quadrants: stored rows 0-255 (the bottom of the image)
// red | green, rows 256-511 blue | white.
std::array<unsigned char, 3> quadrantColour(int column, int storedRow);

void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);

// Writes testobj.msh, maps/fur01.bmp .. maps/fur06.bmp (one uniform alpha
// each) and maps/torus.bmp into dir, which must exist.
void writeAssets(const std::string& dir, const std::string& meshText,
                 const std::array<unsigned char, 6>& layerAlphas,
                 const std::vector<unsigned char>& colourMapBytes);

// Window pixels per model unit at an eye distance: the viewer's 45-degree
// vertical field of view spans the window height over 2 d tan 22.5 units.
double pixelsPerUnit(double distance, int windowHeight);

// Probes 2 px inside and 2 px outside the four edges of a square of the given
// half side whose centre is drawn at the centre of a width x height window
// at the given eye distance (GL window coordinates, origin bottom left).
std::vector<testsupport::Probe> squareEdgeProbes(int width, int height, double halfSide, double distance,
                                                 testsupport::Rgb inside, testsupport::Rgb outside);
// squareEdgeProbes, and inside at the window's centre (the probe named
// centreWhat), outside at its bottom-left and top-right corners.
std::vector<testsupport::Probe> centredSquareProbes(int width, int height, double halfSide, double distance,
                                                    const char* centreWhat, testsupport::Rgb inside,
                                                    testsupport::Rgb outside);

}  // namespace fixtures
