// Display lists for the browser: a list is its corners, interleaved as
// texture coordinate, normal and position (eight floats, 32 bytes), in one
// buffer object, and the runs of primitives drawn from them.
#define GL_GLEXT_PROTOTYPES
#include "web_gl.h"

#include <GL/glext.h>

#include <map>
#include <vector>

namespace {
constexpr int kCornerFloats = 8;
constexpr GLsizei kCornerBytes = kCornerFloats * sizeof(float);

struct Run {
    GLenum mode;
    GLint first;
    GLsizei count;
};

struct RecordedList {
    GLuint buffer = 0;
    std::vector<Run> runs;
};

// Every list made so far, by name; the next name glGenLists gives; the list
// being recorded (0 while none is), whether it is drawn once it ends, its
// corners so far and the attributes the next corner takes.
std::map<GLuint, RecordedList> lists;
GLuint nextListName = 1;
GLuint recordingList = 0;
bool executeAfterRecording = false;
std::vector<float> corners;
std::vector<Run> runs;
float currentTexCoord[2] = {0.0f, 0.0f};
float currentNormal[3] = {0.0f, 0.0f, 1.0f};

void dropBuffer(RecordedList& list) {
    if (list.buffer != 0) glDeleteBuffers(1, &list.buffer);
    list.buffer = 0;
    list.runs.clear();
}
}  // namespace

GLuint webGenLists(GLsizei range) {
    if (range <= 0) return 0;
    const GLuint first = nextListName;
    nextListName += static_cast<GLuint>(range);
    return first;
}

void webDeleteLists(GLuint list, GLsizei range) {
    for (GLsizei i = 0; i < range; ++i) {
        auto found = lists.find(list + static_cast<GLuint>(i));
        if (found == lists.end()) continue;
        dropBuffer(found->second);
        lists.erase(found);
    }
}

void webNewList(GLuint list, GLenum mode) {
    if (list == 0 || recordingList != 0) return;  // GL_INVALID_VALUE, GL_INVALID_OPERATION
    recordingList = list;
    executeAfterRecording = (mode == GL_COMPILE_AND_EXECUTE);
    corners.clear();
    runs.clear();
}

void webEndList() {
    if (recordingList == 0) return;
    RecordedList& list = lists[recordingList];
    dropBuffer(list);
    list.runs = runs;
    if (!corners.empty()) {
        glGenBuffers(1, &list.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, list.buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(corners.size() * sizeof(float)), corners.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    const GLuint recorded = recordingList;
    recordingList = 0;
    // The corners live in the buffer object now; the copy here goes.
    std::vector<float>().swap(corners);
    runs.clear();
    if (executeAfterRecording) webCallList(recorded);
}

void webCallList(GLuint name) {
    auto found = lists.find(name);
    if (found == lists.end() || found->second.buffer == 0) return;
    const RecordedList& list = found->second;
    glBindBuffer(GL_ARRAY_BUFFER, list.buffer);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kCornerBytes, reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, kCornerBytes, reinterpret_cast<const void*>(2 * sizeof(float)));
    glVertexPointer(3, GL_FLOAT, kCornerBytes, reinterpret_cast<const void*>(5 * sizeof(float)));
    for (const Run& run : list.runs) glDrawArrays(run.mode, run.first, run.count);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void webBegin(GLenum mode) {
    if (recordingList == 0) {
        glBegin(mode);
        return;
    }
    runs.push_back({mode, static_cast<GLint>(corners.size() / kCornerFloats), 0});
}

void webEnd() {
    if (recordingList == 0) {
        glEnd();
        return;
    }
    if (runs.empty()) return;
    Run& run = runs.back();
    run.count = static_cast<GLsizei>(corners.size() / kCornerFloats) - run.first;
    if (run.count == 0) runs.pop_back();
}

// Outside a list the call itself; while one is recorded, the attribute the
// next corner takes.
void webTexCoord2f(GLfloat s, GLfloat t) {
    if (recordingList == 0) glTexCoord2f(s, t);
    else currentTexCoord[0] = s, currentTexCoord[1] = t;
}
void webNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    if (recordingList == 0) glNormal3f(x, y, z);
    else currentNormal[0] = x, currentNormal[1] = y, currentNormal[2] = z;
}

void webVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (recordingList == 0) {
        glVertex3f(x, y, z);
        return;
    }
    corners.insert(corners.end(), {currentTexCoord[0], currentTexCoord[1], currentNormal[0], currentNormal[1],
                                   currentNormal[2], x, y, z});
}
