// The import's steps on one input, and the checks on what they write.
#include "import_checks.h"

#include "mesh.h"
#include "placement.h"
#include "scene_reader.h"
#include "simplify.h"
#include "surface.h"
#include "texture_layout.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {
// The mesh file as the viewer reads it, against what was written.
std::string writtenFault(const std::string& path, const FurMesh& mesh) {
    std::unique_ptr<Mesh> read(new (std::nothrow) Mesh(""));
    if (read == nullptr) return "no memory for a Mesh";
    if (read->load(path.c_str()) != 0) return "the written mesh does not load";
    if (static_cast<size_t>(read->vertexCount) != mesh.vertices.size() ||
        static_cast<size_t>(read->texCoordCount) != mesh.texCoords.size() ||
        static_cast<size_t>(read->faceCount) != mesh.faces.size() / 6) {
        return "the written mesh reads back with other counts";
    }
    for (int32_t i = 0; i < read->vertexCount; ++i) {
        const MeshVertex& v = read->vertices[i];
        for (float x : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) {
            if (!std::isfinite(x)) return "vertex " + std::to_string(i) + " reads back with a value that is not finite";
        }
        const double length = std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
        if (std::fabs(length - 1.0) > 1e-5) {
            return "vertex " + std::to_string(i) + " has a normal of length " + std::to_string(length);
        }
    }
    for (int32_t i = 0; i < read->texCoordCount; ++i) {
        if (!std::isfinite(read->texCoords[i].u) || !std::isfinite(read->texCoords[i].v)) {
            return "texture coordinate " + std::to_string(i) + " reads back with a value that is not finite";
        }
    }
    return "";
}

// Where a crash inside Assimp returns to, and the handlers that were in
// place before (the sanitizer's), which get every other crash.
sigjmp_buf assimpCrashReturn;
volatile sig_atomic_t importing = 0;
struct sigaction previousSegv, previousBus;

// Whether the interrupted code is Assimp's, or the C++ or maths library
// working for it: code that holds none of the locks the harness needs
// (the allocator is the sanitizer's, in the harness itself).
bool insideAssimp(void* context) {
    void* pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    Dl_info where;
    if (dladdr(pc, &where) == 0 || where.dli_fname == nullptr) return false;
    for (const char* library : {"libassimp", "libstdc++", "libm."}) {
        if (std::strstr(where.dli_fname, library) != nullptr) return true;
    }
    return false;
}

// Whether the crash is in Assimp's own code (a crash in the C++ library
// may be the harness's own, and goes to the sanitizer).
bool insideAssimpItself(void* context) {
    void* pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    Dl_info where;
    return dladdr(pc, &where) != 0 && where.dli_fname != nullptr && std::strstr(where.dli_fname, "libassimp") != nullptr;
}

void onCrash(int signal, siginfo_t* info, void* context) {
    if (importing && insideAssimpItself(context)) siglongjmp(assimpCrashReturn, signal);
    const struct sigaction& previous = signal == SIGSEGV ? previousSegv : previousBus;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    sigaction(signal, &previous, nullptr);
    raise(signal);
}

// Arms the watchdog: SIGALRM after the given time.
void armWatchdog(long microseconds) {
    itimerval timer = {};
    timer.it_value.tv_sec = microseconds / 1000000;
    timer.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// A read too long inside Assimp ends there; anywhere else (the allocator,
// the C library, the harness's own steps) the watchdog looks again soon,
// as a jump out of those could leave a lock held.
void onWatchdog(int, siginfo_t*, void* context) {
    if (!importing) return;
    if (insideAssimp(context)) siglongjmp(assimpCrashReturn, SIGALRM);
    armWatchdog(10000);
}

void catchAssimpFaults() {
    struct sigaction action = {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    action.sa_sigaction = onWatchdog;
    sigaction(SIGALRM, &action, nullptr);
}

// A step failed: it must say why.
std::string failedStep(const char* step, const std::string& error, std::string* failure) {
    *failure = error;
    return error.empty() ? std::string(step) + " failed without a reason" : "";
}
}  // namespace

namespace importcheck {

ImportChoice importChoice(unsigned char first) {
    static const char* const kFormats[] = {"obj", "ply", "stl", "obj"};
    static const UvMode kModes[] = {UvMode::Auto,     UvMode::Keep, UvMode::Box,  UvMode::Sphere,
                                    UvMode::Cylinder, UvMode::Auto, UvMode::Auto, UvMode::Auto};
    return {kFormats[first & 3], kModes[(first >> 2) & 7], (first & 0x20) != 0, (first & 0x40) != 0,
            (first & 0x80) == 0};
}

std::string checkImport(const unsigned char* data, std::size_t size, const std::string& meshPath,
                        std::string* failure) {
    failure->clear();
    if (size < 2) return failedStep("reading", "is empty", failure);
    const ImportChoice choice = importChoice(data[0]);
    SceneMesh scene;
    std::string error;
    if (!readSceneFromMemory(data + 1, size - 1, choice.format, &scene, &error)) {
        return failedStep("reading", error, failure);
    }
    const PlacementResult placed = placeModel(&scene, {choice.fit, 0});
    Surface surface = weldSurface(scene);
    orientSurface(&surface);
    const size_t triangles = surface.corners.size() / 3;
    if (choice.simplify && triangles > 1) {
        simplifySurface(&surface, scene, choice.uv == UvMode::Keep || choice.uv == UvMode::Auto, triangles / 2);
    }
    if (surface.corners.empty()) return failedStep("welding", "has no triangles with an area", failure);
    FurMesh mesh;
    if (!buildFurMesh(surface, scene, choice.uv, choice.keepNormals, &mesh, &error)) {
        return failedStep("building the mesh", error, failure);
    }
    leanTowardsView(&mesh, placed.lean);
    if (!writeFurMesh(mesh, "fuzz", meshPath, &error)) return "writing the mesh failed: " + error;
    return writtenFault(meshPath, mesh);
}

std::string checkImportGuarded(const unsigned char* data, std::size_t size, const std::string& meshPath,
                               std::string* failure) {
    static const bool caught = (catchAssimpFaults(), true);
    (void)caught;
    // Nothing of the checks' own is allocated while Assimp reads (the scene
    // and the error text are still empty), so leaving the read by the jump
    // loses only what Assimp held.
    if (const int signal = sigsetjmp(assimpCrashReturn, 1); signal != 0) {
        importing = 0;
        armWatchdog(0);
        *failure = signal == SIGALRM ? "spent too long inside Assimp" : "crashed inside Assimp";
        return "";
    }
    importing = 1;
    armWatchdog(kReadLimitMicroseconds);
    std::string fault = checkImport(data, size, meshPath, failure);
    importing = 0;
    armWatchdog(0);
    return fault;
}

}  // namespace importcheck
