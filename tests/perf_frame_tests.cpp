// A frame of the default scene allocates nothing and opens no file in the
// viewer's own code: all loading happens before the first frame, and after
// the first frame a frame only replays the six display lists. Checked by
// counting allocations and file opens on the main thread outside GL and GLUT
// calls while real frames are drawn (what Mesa does inside its calls is
// counted apart and only reported).
#include "perf_call_counts.h"
#include "box_counter.h"
#include "gl_support.h"
#include "viewer_platform.h"
#include "viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The default scene, set up with main's own loadScene in the assets folder;
// the working directory and the meshes are restored and released afterwards.
class FrameCost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::ensureGlWindow()) {
            GTEST_SKIP() << "no X display";
        }
        char* here = getcwd(nullptr, 0);
        previousDir = here;
        std::free(here);
        ASSERT_EQ(chdir(VELUNDA_ASSET_DIR), 0) << "no assets folder " << VELUNDA_ASSET_DIR;
        testsupport::countBoxes();
        keepFreedMemory();
        initRenderState(showBitmapError);
        loadScene("testobj.msh");
        reshapeWindow(512, 512);
        callcounts::prepare();
    }

    void TearDown() override {
        releaseScene();
        testsupport::stopCountingBoxes();
        if (!previousDir.empty()) {
            EXPECT_EQ(chdir(previousDir.c_str()), 0);
        }
    }

    std::string previousDir;
};

// The instrument itself: without this, a broken hook would pass every frame.
TEST(CallCounts, SeeAnAllocationAndAFileOpenOfTheTestItself) {
    callcounts::prepare();
    callcounts::startCounting();
    int* volatile block = new int(7);
    delete block;
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file != nullptr) std::fclose(file);
    callcounts::stopCounting();
    EXPECT_GE(callcounts::allocations().own, 1) << "the allocation hook counts nothing";
    EXPECT_EQ(callcounts::fileOpens().own, 1) << "the fopen interposer counts wrongly";
}

// The first frame records the six display lists; later frames replay them.
TEST_F(FrameCost, FramesAllocateNothingAndOpenNoFile) {
    ASSERT_EQ(testsupport::boxes.count, 0) << "a map of the default assets did not load";
    ASSERT_GT(scene.baseMesh->faceCount, 0) << "the default mesh did not load";
    // Each mesh sends three vertices per face once, while its list is recorded.
    const long verticesOfSixMeshes = 6L * 3L * scene.baseMesh->faceCount;
    const struct {
        const char* what;
        int frames;
        long replays;   // six per frame
        long vertices;  // only while recording
    } stretches[] = {
        {"the first frame", 1, 6, verticesOfSixMeshes},
        {"the next 20 frames", 20, 120, 0},
    };
    for (const auto& stretch : stretches) {
        callcounts::startCounting();
        for (int i = 0; i < stretch.frames; ++i) displayFrame();
        glFinish();
        callcounts::stopCounting();

        const callcounts::Tally allocations = callcounts::allocations();
        const callcounts::Tally opens = callcounts::fileOpens();
        EXPECT_EQ(allocations.own, 0) << "allocations made by the viewer's code in " << stretch.what;
        EXPECT_EQ(opens.own, 0) << "files opened by the viewer's code in " << stretch.what;
        EXPECT_EQ(callcounts::listReplays(), stretch.replays) << "display-list replays in " << stretch.what;
        EXPECT_EQ(callcounts::verticesSent(), stretch.vertices) << "vertices sent in " << stretch.what;
        // For the record: what the GL library and its worker threads did.
        std::printf("%s: allocations inside GL %ld, on renderer threads %ld; file opens by GL %ld\n",
                    stretch.what, allocations.insideGl, allocations.otherThreads,
                    opens.insideGl + opens.otherThreads);
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

// Minor page faults of the whole process so far, all threads.
long minorFaults() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Steady frames reuse the heap's pages: with the allocator policy main sets,
// the GL library's per-frame memory is not handed back to the kernel and
// faulted in afresh in the next frame (without it, near a thousand faults a
// frame). AddressSanitizer's allocator ignores that policy and keeps freed
// blocks out of use for a while, so there the check cannot hold; it runs in
// the plain builds (and ./bench.sh reports the same count per frame).
TEST_F(FrameCost, SteadyFramesFaultInNoFreshPages) {
    if (kSanitizedHeap) GTEST_SKIP() << "AddressSanitizer's allocator ignores the trim policy";
    for (int i = 0; i < 3; ++i) displayFrame();  // records the lists, warms the GL library's memory
    glFinish();
    const int frames = 20;
    const long before = minorFaults();
    for (int i = 0; i < frames; ++i) displayFrame();
    glFinish();
    const long faults = minorFaults() - before;
    std::printf("minor page faults over %d steady frames: %ld\n", frames, faults);
    EXPECT_LE(faults, 10) << "steady frames fault in fresh memory";
}

}  // namespace
