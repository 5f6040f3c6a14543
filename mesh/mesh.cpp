// The Mesh object: construction (which loads), shell extrusion, and the one
// display list that holds the mesh's triangles.
#include "mesh.h"

#include <GL/gl.h>

#include <cstdlib>

// Besides the counts and the list, the bounds, centre and name start out
// defined (zero, empty), so a load that fails early still leaves a usable
// pivot for the viewer.
Mesh::Mesh(const char* fileName)
    : boundsMin{0, 0, 0},
      boundsMax{0, 0, 0},
      centre{0, 0, 0},
      faceCount(0),
      vertexCount(0),
      texCoordCount(0),
      faces(nullptr),
      vertices(nullptr),
      texCoords(nullptr),
      displayList(-1),
      name{} {
    load(fileName);
}

// The arrays are freed whenever they are held: a load that failed inside a
// section may have cut its count below what was allocated.
Mesh::~Mesh() {
    if (displayList != -1) glDeleteLists(static_cast<GLuint>(displayList), 1);
    std::free(faces);
    std::free(vertices);
    std::free(texCoords);
}

void Mesh::extrude(float offset) {
    for (int32_t i = 0; i < vertexCount; ++i) {
        MeshVertex& v = vertices[i];
        v.x = static_cast<float>(v.x + static_cast<double>(offset) * v.nx);
        v.y = static_cast<float>(v.y + static_cast<double>(offset) * v.ny);
        v.z = static_cast<float>(v.z + static_cast<double>(offset) * v.nz);
    }
}

void Mesh::compileDisplayList() {
    if (displayList == -1) displayList = static_cast<int32_t>(glGenLists(1));
    glNewList(static_cast<GLuint>(displayList), GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < faceCount; ++i) {
        for (int corner = 0; corner < 3; ++corner) {
            const TexCoord* t = faces[i].texCoordRef[corner];
            const MeshVertex* v = faces[i].vertexRef[corner];
            glTexCoord2f(t->u, t->v);
            glNormal3f(v->nx, v->ny, v->nz);
            glVertex3f(v->x, v->y, v->z);
        }
    }
    glEnd();
    glEndList();
}

void Mesh::draw() {
    if (displayList == -1) compileDisplayList();
    glCallList(static_cast<GLuint>(displayList));
}
