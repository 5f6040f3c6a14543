// placeholder until the mesh object lands
#include "mesh/mesh.h"
Mesh::Mesh(const char* fileName) : faceCount(0), vertexCount(0), texCoordCount(0), faces(nullptr), vertices(nullptr), texCoords(nullptr), displayList(-1) { load(fileName); }
Mesh::~Mesh() {}
void Mesh::extrude(float) {}
void Mesh::compileDisplayList() {}
void Mesh::draw() {}
void normalizeVector(float*) {}
