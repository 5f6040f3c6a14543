// Checks Mesh drawing on a real GL context (freeglut window, Mesa's software
// renderer): the display list is recorded at the first draw only, so what an
// extrude does shows only when it comes before that draw, and the list sends
// each corner's own vertex, normal and texture coordinate.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <vector>

#include "mesh.h"
#include "mesh_fixture.h"
#include "gl_support.h"

// Present under LeakSanitizer.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

using testsupport::Probe;

// Runs the leak check once all tests are done, while the GL driver is still
// loaded: at exit it has been unloaded, its frames no longer name their
// library and the suppressions for it cannot match. Leaks of the code under
// test are reported all the same.
struct LeakCheckBeforeExit : ::testing::Environment {
    void TearDown() override {
        if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
    }
};
const ::testing::Environment* const leakCheck = ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);

// A 1 x 2 square at x -1..0, y -1..1 whose normals (2, 0, 0) load as (1, 0, 0).
const std::string kSquare = meshtest::lines({
    "NAME square", "VERTICES 4", "-",
    "VERTEX -1 -1 0 2 0 0", "VERTEX 0 -1 0 2 0 0", "VERTEX 0 1 0 2 0 0", "VERTEX -1 1 0 2 0 0",
    "UVCOORDS 1", "-", "UV 0 0",
    "FACES 2", "-", "FACE 1 2 3 1 1 1", "FACE 1 3 4 1 1 1",
});

// Orthographic view of x and y -2..2 on the 512 x 512 window: pixel = 128 (x + 2).
// White geometry on black, no lighting, texturing, depth test or blending.
void setUpFlatView() {
    glViewport(0, 0, 512, 512);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glColor3f(1, 1, 1);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

const testsupport::Rgb kWhite = {255, 255, 255};
const testsupport::Rgb kBlack = {0, 0, 0};

// The square as loaded covers pixels x 128..256, y 128..384.
const std::vector<Probe> kSquareAsLoaded = {
    {"square as loaded, x -0.5 -> pixel 192: drawn", 192, 256, kWhite},
    {"x 0.5 -> pixel 320: clear", 320, 256, kBlack},
};
// Extruded by 1.0 along (1, 0, 0) it covers x 0..1, pixels 256..384.
const std::vector<Probe> kSquareMovedRight = {
    {"square moved 1.0 along +x, x -0.5 -> pixel 192: clear", 192, 256, kBlack},
    {"x 0.5 -> pixel 320: drawn", 320, 256, kWhite},
};

class MeshDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGlWindow()) << "no X display";
        setUpFlatView();
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

TEST_F(MeshDisplay, ListIsRecordedAtFirstDrawOnly) {
    meshtest::TempFile file(kSquare);
    Mesh mesh(file.path.c_str());
    EXPECT_EQ(mesh.displayList, -1);
    mesh.draw();
    const int32_t name = mesh.displayList;
    ASSERT_NE(name, -1);
    EXPECT_TRUE(glIsList(static_cast<GLuint>(name)));
    mesh.draw();
    EXPECT_EQ(mesh.displayList, name);
}

TEST_F(MeshDisplay, EmptyMeshStillGetsAList) {
    Mesh unreadable("/nonexistent/velunda/testobj.msh");
    unreadable.draw();
    ASSERT_NE(unreadable.displayList, -1);
    EXPECT_TRUE(glIsList(static_cast<GLuint>(unreadable.displayList)));
    glFinish();
    EXPECT_EQ(testsupport::checkProbes({{"nothing drawn", 256, 256, kBlack}}, 2), "");
}

TEST_F(MeshDisplay, ExtrudeShowsOnlyBeforeFirstDraw) {
    meshtest::TempFile file(kSquare);
    Mesh before(file.path.c_str());
    before.extrude(1.0f);
    before.draw();
    glFinish();
    EXPECT_EQ(testsupport::checkProbes(kSquareMovedRight, 2, false, "mesh_extrude_before.ppm"), "");

    setUpFlatView();
    Mesh after(file.path.c_str());
    after.draw();
    after.extrude(1.0f);
    setUpFlatView();
    after.draw();
    glFinish();
    EXPECT_EQ(testsupport::checkProbes(kSquareAsLoaded, 2, false, "mesh_extrude_after.ppm"), "");
}

TEST_F(MeshDisplay, DestructorDeletesTheList) {
    meshtest::TempFile file(kSquare);
    Mesh* mesh = new Mesh(file.path.c_str());
    mesh->draw();
    const GLuint name = static_cast<GLuint>(mesh->displayList);
    ASSERT_TRUE(glIsList(name));
    delete mesh;
    EXPECT_FALSE(glIsList(name));
}

// FACE 3 1 2 2 3 1: corner 0 is vertex 3 with texture coordinate 2, corner 1
// vertex 1 with 3, corner 2 vertex 2 with 1. Feedback returns the corners in
// order with window positions 128 (x + 2), 128 (y + 2) and their coordinates.
TEST_F(MeshDisplay, ListSendsEachCornerItsOwnData) {
    meshtest::TempFile file(meshtest::lines({
        "NAME tri", "VERTICES 3", "-",
        "VERTEX -1 -1 0 3 0 0", "VERTEX 1 -1 0 0 3 0", "VERTEX 0 1 0 0 0 3",
        "UVCOORDS 3", "-", "UV 0.25 0", "UV 0.5 0.75", "UV 1 1",
        "FACES 1", "-", "FACE 3 1 2 2 3 1",
    }));
    Mesh mesh(file.path.c_str());
    struct Corner {
        float x, y, s, t;
    };
    const Corner expected[3] = {
        {256, 384, 0.5f, 0.75f},  // vertex 3 (0, 1), texture coordinate 2
        {128, 128, 1.0f, 1.0f},   // vertex 1 (-1, -1), texture coordinate 3
        {384, 128, 0.25f, 0.0f},  // vertex 2 (1, -1), texture coordinate 1
    };
    GLfloat buffer[64];
    glFeedbackBuffer(64, GL_3D_COLOR_TEXTURE, buffer);
    glRenderMode(GL_FEEDBACK);
    mesh.draw();
    GLint used = glRenderMode(GL_RENDER);
    // Token, vertex count, then per vertex x y z, RGBA, s t r q.
    ASSERT_EQ(used, 2 + 3 * 11);
    EXPECT_EQ(buffer[0], static_cast<GLfloat>(GL_POLYGON_TOKEN));
    EXPECT_EQ(buffer[1], 3.0f);
    for (int corner = 0; corner < 3; ++corner) {
        const GLfloat* v = buffer + 2 + corner * 11;
        EXPECT_NEAR(v[0], expected[corner].x, 0.01) << "corner " << corner;
        EXPECT_NEAR(v[1], expected[corner].y, 0.01) << "corner " << corner;
        EXPECT_FLOAT_EQ(v[7], expected[corner].s) << "corner " << corner;
        EXPECT_FLOAT_EQ(v[8], expected[corner].t) << "corner " << corner;
    }
    // The last corner sent was vertex 2, normal (0, 3, 0) loaded as (0, 1, 0).
    GLfloat normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[1], 1.0f);
    EXPECT_EQ(normal[2], 0.0f);
}

}  // namespace
