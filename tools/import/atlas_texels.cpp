// The atlas's check that no chart folds onto itself: the faces of a chart
// whose texture triangles meet at a texel centre. (Where each texel lies on
// the body is texel_surface.h's, for the import and the fur command alike.)
#include <algorithm>
#include <cmath>

#include "atlas.h"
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
    // Charts lie apart in the map, so only faces of one chart can meet: the
    // charts are looked at side by side, each on one thread, its faces in
    // order.
    const size_t n = mesh.faces.size() / 6;
    std::vector<uint32_t> byChart(n), firstOf(mesh.chartCount + 1, 0);
    for (size_t t = 0; t < n; ++t) ++firstOf[mesh.faceCharts[t] + 1];
    for (size_t c = 0; c < mesh.chartCount; ++c) firstOf[c + 1] += firstOf[c];
    {
        std::vector<uint32_t> filled(firstOf.begin(), firstOf.end() - 1);
        for (size_t t = 0; t < n; ++t) byChart[filled[mesh.faceCharts[t]]++] = static_cast<uint32_t>(t);
    }
    // The start of the chart at or after position i of byChart.
    auto chartStart = [&](size_t i) {
        while (i < n && i > 0 && mesh.faceCharts[byChart[i]] == mesh.faceCharts[byChart[i - 1]]) ++i;
        return i;
    };
    std::vector<int32_t> own(kMapPixels, -1);
    std::vector<char> met(n, 0);
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t j = chartStart(from), end = chartStart(to); j < end; ++j) {
            const uint32_t t = byChart[j];
            rasterise(mesh, t, [&](int i) {
                if (own[size_t(i)] >= 0 && own[size_t(i)] != static_cast<int32_t>(t)) met[t] = 1;
                else own[size_t(i)] = static_cast<int32_t>(t);
            });
        }
    });
    std::vector<uint32_t> faces;
    for (size_t t = 0; t < n; ++t)
        if (met[t]) faces.push_back(static_cast<uint32_t>(t));
    return faces;
}
