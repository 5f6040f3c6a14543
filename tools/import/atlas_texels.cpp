// The atlas's check that no chart folds onto itself: the faces of a chart
// whose texture triangles meet at a texel centre. (Where each texel lies on
// the body is texel_surface.h's, for the import and the fur command alike.)
#include <algorithm>
#include <cmath>

#include "atlas.h"
#include "key_table.h"
#include "parallel.h"
#include "texel_raster.h"

namespace {
using Corner = TexelCorner;

Corner texelCorner(const FurMesh& mesh, size_t t, int k) {
    const TexCoord& uv = mesh.texCoords[mesh.faces[t * 6 + 3 + k]];
    return {uv.u * kTexelsPerUv, uv.v * kTexelsPerUv};
}

// Calls mark(texel) for the texels whose centres lie in face t's texture
// triangle.
template <typename Mark>
void rasterise(const FurMesh& mesh, size_t t, Mark mark) {
    Corner c[3] = {texelCorner(mesh, t, 0), texelCorner(mesh, t, 1), texelCorner(mesh, t, 2)};
    const double area = texelEdge(c[0], c[1], c[2].x, c[2].y);
    if (!(area != 0) || !std::isfinite(area)) return;
    if (area < 0) std::swap(c[1], c[2]);
    const double lx = std::min({c[0].x, c[1].x, c[2].x}), hx = std::max({c[0].x, c[1].x, c[2].x});
    const double ly = std::min({c[0].y, c[1].y, c[2].y}), hy = std::max({c[0].y, c[1].y, c[2].y});
    // The texels whose centres (x + 0.5, y + 0.5) lie in the bounding box.
    const int x0 = std::max(0, static_cast<int>(std::ceil(lx - 0.5))), x1 = std::min(kMapSize - 1, static_cast<int>(std::floor(hx - 0.5)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(ly - 0.5))), y1 = std::min(kMapSize - 1, static_cast<int>(std::floor(hy - 0.5)));
    visitTexelCentres(c, x0, x1, y0, y1, [&](int x, int y) { mark(y * kMapSize + x); });
}
}  // namespace

std::vector<uint32_t> overlappingFaces(const FurMesh& mesh) {
    // Charts lie apart in the map, so only faces of one chart can meet: a
    // face meets a texel centre taken already when an earlier face (in face
    // order) holds it too. The faces are drawn side by side, each lowering
    // the holder of its centres to itself: whichever of it and the holder
    // it displaces or finds there comes later is marked.
    const size_t n = mesh.faces.size() / 6;
    std::vector<uint32_t> holder(kMapPixels, kNoEntry);
    std::vector<char> met(n, 0);
    // Most faces hold a few texels, a large one many: the faces are handed
    // out in chunks, so that the threads stay busy wherever the large ones
    // lie, with a thread for each 16384 faces.
    constexpr size_t kFacesPerChunk = 4096, kFacesPerThread = 16384;
    forEachChunk(
        n, kFacesPerChunk, kFacesPerThread,
        [&](size_t from, size_t to) {
            for (size_t t = from; t < to; ++t) {
                const uint32_t face = static_cast<uint32_t>(t);
                rasterise(mesh, t, [&](int i) {
                    const uint32_t before = lowerShared(&holder[size_t(i)], face);
                    if (before < face) markShared(&met[t]);
                    else if (before != kNoEntry && before != face) markShared(&met[before]);
                });
            }
        });
    std::vector<uint32_t> faces;
    for (size_t t = 0; t < n; ++t)
        if (met[t]) faces.push_back(static_cast<uint32_t>(t));
    return faces;
}
