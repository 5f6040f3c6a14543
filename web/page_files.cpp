// What the page does with the files a person gives it: a mesh text replaces
// the model when the browser can hold it, a map bitmap replaces the map of
// its name when the viewer can use it, and the textures are built again
// from the maps folder. A file is handed in under a path of its own and
// put in place only once it is found usable, so a bad file loses nothing.
#include "page.h"

#include "mesh.h"
#include "mesh_handover.h"
#include "layer_texture.h"
#include "viewer.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

long pageModelTriangles(const char* path, bool* readWhole) {
    // Made with no file, then loaded, so the load's own result is seen.
    Mesh probe("");
    *readWhole = probe.load(path) == 0;
    return probe.faceCount;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE long webUseModel(const char* path) {
    bool readWhole = false;
    const long triangles = pageModelTriangles(path, &readWhole);
    if (!readWhole) return kModelUnreadable;
    if (triangles > kPageMaxTriangles) return triangles;
    if (std::rename(path, kMeshFile) != 0) return kModelUnreadable;
    releaseScene();
    loadScene(kMeshFile);
    glutPostRedisplay();
    return kModelShown;
}

EMSCRIPTEN_KEEPALIVE int webUseMap(const char* path, const char* name) {
    int map = 0;
    while (map < kMapCount && std::strcmp(name, kMapNames[map]) != 0) ++map;
    if (map == kMapCount) return 0;
    const bool colour = map == kLayerCount;
    const char* target = colour ? kColourMapPath : kLayerMapPaths[map];

    unsigned char* header = nullptr;
    unsigned char* pixels = readLayerMap(path, colour ? kColourMapDepth : kLayerMapDepth, &header);
    if (pixels == nullptr) return 0;
    std::free(pixels);
    std::free(header);
    return std::rename(path, target) == 0 ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void webRebuildLayers(int layers) {
    for (int layer = 0; layer < kLayerCount; ++layer) {
        if ((layers & (1 << layer)) == 0) continue;
        glDeleteTextures(1, &scene.layerTextures[layer]);
        buildLayerTexture(kLayerMapPaths[layer], &scene.layerTextures[layer], showBitmapError);
    }
    glutPostRedisplay();
}

EMSCRIPTEN_KEEPALIVE int webWriteModelArrays(const char* path) {
    if (scene.baseMesh == nullptr) return 0;
    const std::vector<unsigned char> packed = packMeshArrays(*scene.baseMesh);
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 0;
    const bool written = std::fwrite(packed.data(), 1, packed.size(), file) == packed.size();
    return std::fclose(file) == 0 && written ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void webResizeCanvas(int width, int height) { glutReshapeWindow(width, height); }

EMSCRIPTEN_KEEPALIVE void webRebuildTextures() { webRebuildLayers((1 << kLayerCount) - 1); }

EMSCRIPTEN_KEEPALIVE const char* webPageFacts() {
    static const std::string facts = [] {
        char colour[8];
        const auto channel = [](float c) { return static_cast<int>(std::lround(c * 255.0f)); };
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", channel(kClearColour[0]), channel(kClearColour[1]),
                      channel(kClearColour[2]));
        const nlohmann::json json = {{"meshFile", kMeshFile},
                                     {"mapFolder", kMapFolder},
                                     {"mapNames", std::vector<std::string>(std::begin(kMapNames), std::end(kMapNames))},
                                     {"maxTriangles", kPageMaxTriangles},
                                     {"clearColour", colour}};
        return json.dump();
    }();
    return facts.c_str();
}

}  // extern "C"
