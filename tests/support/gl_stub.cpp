// Stand-in GL entry points: display lists are kept as arrays of recorded
// vertex values so glCallList can walk them again, and glTexImage2D reads
// every byte of the image it is given.
#include "gl_stub.h"

#include <GL/gl.h>

#include <cstring>
#include <map>
#include <vector>

namespace {
// One recorded vertex: texture coordinate, normal and position.
struct RecordedVertex {
    float s, t;
    float nx, ny, nz;
    float x, y, z;
};

// Stand-in GL state: the lists that exist, the list and batch being
// recorded, the current texture coordinate and normal, the bound texture,
// the counters the checks read, and the first out-of-order call seen.
std::map<GLuint, std::vector<RecordedVertex>> lists;
// Names start at 1 because GL keeps 0 for "no list". They only count up, so a deleted name is not
// handed out again before a reset.
GLuint nextListName = 1;
// Zero while nothing is being recorded. It is set and cleared together with recordingVertices.
GLuint recordingList = 0;
// Points into an entry of lists. A std::map leaves its entries in place when others are added, so
// generating more names during a recording does not disturb it.
std::vector<RecordedVertex>* recordingVertices = nullptr;
bool insideBatch = false;
// Texture coordinate and normal carry over from vertex to vertex until set again, as in GL.
RecordedVertex current = {};
GLuint nextTextureName = 1;
GLuint boundTexture2d = 0;
int listsRecordedCount = 0;
long verticesRecordedCount = 0;
long verticesReplayedCount = 0;
int imagesUploadedCount = 0;
std::size_t lastImageSize = 0;
// The image uploads are compared with (null: none), and where the last
// upload first differed from it.
const unsigned char* expectedImage = nullptr;
std::size_t expectedImageSize = 0;
long long imageDifference = -1;
std::string fault;
// Folds every value handed to GL into something the compiler cannot drop.
volatile double valueSink = 0.0;

void noteFault(const char* what) {
    // Only the first fault is kept, since later ones may merely follow from it.
    if (fault.empty()) fault = what;
}

void sink(double value) { valueSink = valueSink + value; }
}  // namespace

namespace glstub {

// Also drops the expected image, so a check must call this before expectImage, not after.
void reset() {
    lists.clear();
    nextListName = 1;
    recordingList = 0;
    recordingVertices = nullptr;
    insideBatch = false;
    current = RecordedVertex{};
    nextTextureName = 1;
    boundTexture2d = 0;
    listsRecordedCount = 0;
    verticesRecordedCount = 0;
    verticesReplayedCount = 0;
    imagesUploadedCount = 0;
    lastImageSize = 0;
    expectedImage = nullptr;
    expectedImageSize = 0;
    imageDifference = -1;
    fault.clear();
}

int liveListCount() { return static_cast<int>(lists.size()); }
int listsRecorded() { return listsRecordedCount; }
long verticesRecorded() { return verticesRecordedCount; }
long verticesReplayed() { return verticesReplayedCount; }
int imagesUploaded() { return imagesUploadedCount; }
std::size_t lastImageBytes() { return lastImageSize; }
void expectImage(const unsigned char* image, std::size_t bytes) {
    // Keeps the pointer, not a copy. The difference already recorded stays until the next upload
    // works out a new one.
    expectedImage = image;
    expectedImageSize = bytes;
}
long long lastImageDifference() { return imageDifference; }
unsigned int boundTexture() { return boundTexture2d; }
const std::string& firstFault() { return fault; }

}  // namespace glstub

extern "C" {

GLuint glGenLists(GLsizei range) {
    if (range <= 0) return 0;
    GLuint first = nextListName;
    // Indexing the map creates an empty list, so glIsList answers true for a name before anything
    // is recorded. From a fresh state a range of 3 creates 1, 2 and 3 and returns 1.
    for (GLsizei i = 0; i < range; ++i) lists[nextListName++];
    return first;
}

GLboolean glIsList(GLuint list) { return lists.count(list) != 0 ? GL_TRUE : GL_FALSE; }

void glDeleteLists(GLuint list, GLsizei range) {
    if (range < 0) noteFault("glDeleteLists with a negative range");
    for (GLsizei i = 0; i < range; ++i) {
        GLuint name = list + static_cast<GLuint>(i);
        if (name == recordingList) noteFault("glDeleteLists on the list being recorded");
        // Erasing a name that does not exist does nothing, in line with GL, which ignores unused
        // names in the range.
        lists.erase(name);
    }
}

void glNewList(GLuint list, GLenum mode) {
    // A fault is only noted and the call carries on, so the code under test runs to its end and
    // the check reads firstFault afterwards.
    if (recordingList != 0) noteFault("glNewList inside glNewList");
    if (list == 0) noteFault("glNewList with list name 0");
    if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) noteFault("glNewList with a bad mode");
    recordingList = list;
    // Creates the list when the name was never generated, which GL permits. Recording an existing
    // name again replaces its contents, hence the clear.
    recordingVertices = &lists[list];
    recordingVertices->clear();
    ++listsRecordedCount;
}

void glEndList() {
    if (recordingList == 0) noteFault("glEndList without glNewList");
    if (insideBatch) noteFault("glEndList inside glBegin");
    recordingList = 0;
    // Vertices sent after this are no longer stored in a list.
    recordingVertices = nullptr;
}

void glCallList(GLuint list) {
    if (recordingList != 0) noteFault("glCallList while recording");
    auto found = lists.find(list);
    // GL ignores a call to a list that does not exist, so this is no fault. It shows only in the
    // replay count not rising.
    if (found == lists.end()) return;
    for (const RecordedVertex& v : found->second) {
        sink(v.s + v.t + v.nx + v.ny + v.nz + v.x + v.y + v.z);
        ++verticesReplayedCount;
    }
}

void glBegin(GLenum mode) {
    if (insideBatch) noteFault("glBegin inside glBegin");
    // The mode is unsigned and the primitive constants run without gaps from GL_POINTS at 0 to
    // GL_POLYGON, so one upper bound is enough.
    if (mode > GL_POLYGON) noteFault("glBegin with a bad mode");
    insideBatch = true;
}

void glEnd() {
    if (!insideBatch) noteFault("glEnd outside glBegin");
    insideBatch = false;
}

void glTexCoord2f(GLfloat s, GLfloat t) {
    // No batch check here or in glNormal3f, as GL accepts both calls inside and outside glBegin.
    current.s = s;
    current.t = t;
}

void glNormal3f(GLfloat nx, GLfloat ny, GLfloat nz) {
    current.nx = nx;
    current.ny = ny;
    current.nz = nz;
}

void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (!insideBatch) noteFault("glVertex3f outside glBegin");
    current.x = x;
    current.y = y;
    current.z = z;
    sink(current.s + current.t + current.nx + current.ny + current.nz + x + y + z);
    // Outside a recording the values are only read. Inside one, a copy of the current vertex is
    // stored, so later attribute changes leave it alone.
    if (recordingVertices != nullptr) {
        recordingVertices->push_back(current);
        ++verticesRecordedCount;
    }
}

void glGenTextures(GLsizei n, GLuint* textures) {
    if (n < 0) noteFault("glGenTextures with a negative count");
    for (GLsizei i = 0; i < n; ++i) textures[i] = nextTextureName++;
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
    // Reads each name, so an array shorter than n is touched past its end where a sanitizer can
    // see it.
    for (GLsizei i = 0; i < n; ++i) sink(textures[i]);
}

void glBindTexture(GLenum target, GLuint texture) {
    // Bindings to other targets are not tracked, so they leave boundTexture unchanged.
    if (target == GL_TEXTURE_2D) boundTexture2d = texture;
}

void glTexParameteri(GLenum, GLenum, GLint param) { sink(param); }
void glTexParameterf(GLenum, GLenum, GLfloat param) { sink(param); }
void glPixelStorei(GLenum, GLint param) { sink(param); }
void glTexEnvi(GLenum, GLenum, GLint param) { sink(param); }
void glTexEnvf(GLenum, GLenum, GLfloat param) { sink(param); }
void glEnable(GLenum cap) { sink(cap); }
void glDisable(GLenum cap) { sink(cap); }
// The code under test is never told of an error. Misuse shows up through firstFault instead.
GLenum glGetError() { return GL_NO_ERROR; }

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
    if (target != GL_TEXTURE_2D || level < 0 || border != 0) noteFault("glTexImage2D with bad arguments");
    if (width < 0 || height < 0) noteFault("glTexImage2D with a negative size");
    if (type != GL_UNSIGNED_BYTE) noteFault("glTexImage2D with a type other than bytes");
    sink(internalFormat);
    // Four is the default for formats not listed below, GL_RGBA among them.
    std::size_t components = 4;
    if (format == GL_RGB || format == GL_BGR) components = 3;
    if (format == GL_LUMINANCE || format == GL_ALPHA || format == GL_RED) components = 1;
    // Rows are counted without padding, whatever glPixelStorei was given. A 512 x 512 RGBA image
    // makes 1048576 bytes. The sides are widened before multiplying to avoid overflowing int.
    std::size_t bytes = (width > 0 && height > 0)
                            ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * components
                            : 0;
    ++imagesUploadedCount;
    lastImageSize = bytes;
    imageDifference = -1;
    if (pixels == nullptr) {
        // With no image to compare, the difference is put at the first byte.
        if (expectedImage != nullptr) imageDifference = 0;
        return;
    }
    const unsigned char* p = static_cast<const unsigned char*>(pixels);
    if (expectedImage != nullptr) {
        // Compared byte for byte, which reads every byte as the driver
        // would: the sanitizer checks the whole range.
        const std::size_t common = bytes < expectedImageSize ? bytes : expectedImageSize;
        if (std::memcmp(p, expectedImage, common) != 0) {
            // The search needs no bound because memcmp has just shown that a differing byte lies
            // within the common length.
            std::size_t at = 0;
            while (p[at] == expectedImage[at]) ++at;
            imageDifference = static_cast<long long>(at);
        } else if (bytes != expectedImageSize) {
            // One image is a prefix of the other, so they part where the shorter ends: 1000 bytes
            // against 1048576 gives 1000.
            imageDifference = static_cast<long long>(common);
        }
        return;
    }
    // Copy every byte, as the driver would; the sanitizer checks each
    // copied range as a whole.
    static unsigned char copy[65536];
    for (std::size_t at = 0; at < bytes; at += sizeof copy) {
        // The last piece may be short: 100000 bytes go as 65536 and then 34464. The loop condition
        // keeps chunk at 1 or more, so copy[chunk - 1] is valid.
        std::size_t chunk = bytes - at < sizeof copy ? bytes - at : sizeof copy;
        std::memcpy(copy, p + at, chunk);
        // Using both ends of the piece gives the copy a visible result.
        sink(copy[0] + copy[chunk - 1]);
    }
}

}  // extern "C"
