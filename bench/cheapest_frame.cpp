// The viewer's frame through buffer objects: the reference the frame
// benchmark holds displayFrame against.
#define GL_GLEXT_PROTOTYPES 1
#include "cheapest_frame.h"
#include "viewer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace {

// One mesh on the GL side: its buffer and how many corners it holds.
struct MeshBuffer {
    GLuint buffer = 0;
    GLsizei corners = 0;
};

// The six buffers, the base mesh first, as drawFrame draws them, and the
// list that holds the whole frame's geometry (0 while there is none).
MeshBuffer buffers[1 + kShellCount];
GLuint frameList = 0;

// The corners of mesh as interleaved texture coordinate, normal and
// position (GL_T2F_N3F_V3F), face by face: what the display list holds.
std::vector<float> interleavedCorners(const Mesh& mesh) {
    std::vector<float> corners;
    corners.reserve(static_cast<size_t>(mesh.faceCount > 0 ? mesh.faceCount : 0) * 3 * 8);
    for (int32_t i = 0; i < mesh.faceCount; ++i) {
        for (int corner = 0; corner < 3; ++corner) {
            const TexCoord* t = mesh.faces[i].texCoordRef[corner];
            const MeshVertex* v = mesh.faces[i].vertexRef[corner];
            const float values[8] = {t->u, t->v, v->nx, v->ny, v->nz, v->x, v->y, v->z};
            corners.insert(corners.end(), values, values + 8);
        }
    }
    return corners;
}

void drawBuffer(const MeshBuffer& mesh) {
    glBindBuffer(GL_ARRAY_BUFFER, mesh.buffer);
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, mesh.corners);
}

// The six meshes with their texture states, from the buffers: what
// drawFrame does after its matrices.
void drawBufferedMeshes() {
    glDisable(GL_TEXTURE_2D);
    drawBuffer(buffers[0]);
    glEnable(GL_TEXTURE_2D);
    for (int k = 0; k < kShellCount; ++k) {
        glBindTexture(GL_TEXTURE_2D, scene.layerTextures[k]);
        drawBuffer(buffers[1 + k]);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

bool buildCheapestScene() {
    releaseCheapestScene();
    const Mesh* meshes[1 + kShellCount] = {scene.baseMesh};
    for (int k = 0; k < kShellCount; ++k) meshes[1 + k] = scene.shellMeshes[k];
    for (int i = 0; i < 1 + kShellCount; ++i) {
        if (meshes[i] == nullptr) return false;
        const std::vector<float> corners = interleavedCorners(*meshes[i]);
        glGenBuffers(1, &buffers[i].buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i].buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
                     GL_STATIC_DRAW);
        buffers[i].corners = static_cast<GLsizei>(corners.size() / 8);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    frameList = glGenLists(1);
    glNewList(frameList, GL_COMPILE);
    drawBufferedMeshes();
    glEndList();
    return glGetError() == GL_NO_ERROR;
}

void releaseCheapestScene() {
    for (MeshBuffer& mesh : buffers) {
        if (mesh.buffer != 0) glDeleteBuffers(1, &mesh.buffer);
        mesh = MeshBuffer();
    }
    if (frameList != 0) glDeleteLists(frameList, 1);
    frameList = 0;
}

// drawFrame's clears, matrices and state changes, in its order.
void drawCheapestFrame(CheapPath path) {
    beginFrame();
    if (path == CheapPath::OneList) {
        glCallList(frameList);
    } else {
        drawBufferedMeshes();
    }
}

long cheapestFramePixelsDiffering(CheapPath path, int width, int height) {
    if (buffers[0].buffer == 0) return -1;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::vector<unsigned char> viewer(bytes), cheapest(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    drawFrame();
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, viewer.data());
    drawCheapestFrame(path);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, cheapest.data());
    long differing = 0;
    for (size_t i = 0; i < bytes; i += 4) differing += std::memcmp(&viewer[i], &cheapest[i], 4) != 0;
    return differing;
}
