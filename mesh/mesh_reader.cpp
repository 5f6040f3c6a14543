// placeholder until the reader lands
#include "mesh/mesh.h"
int32_t Mesh::load(const char*) { centre[0] = centre[1] = centre[2] = 0; return -1; }
