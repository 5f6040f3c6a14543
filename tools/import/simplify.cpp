// Simplifying a welded surface with meshoptimizer.
#include <meshoptimizer.h>

#include "simplify.h"

#include "key_table.h"

bool simplifySurface(Surface* s, const SceneMesh& scene, bool keepUvs, size_t maxTriangles) {
    if (s->corners.size() / 3 <= maxTriangles) return true;
    // The simplifier's vertices: one per welded vertex, or per welded vertex
    // and file uv, so that a uv seam is a seam it keeps in place.
    // A file without uvs (every STL file, say) has no seams to keep.
    keepUvs = keepUvs && !scene.uvs.empty();
    std::vector<uint32_t> uvNumbers;
    if (keepUvs) uvNumbers = fileUvNumbers(scene, *s, nullptr);
    KeyTable table = makeKeyTable(0);
    std::vector<uint32_t> indices(s->corners.size()), welded, source;
    uint32_t count = 0;
    for (size_t i = 0; i < s->corners.size(); ++i) {
        const uint64_t key = uint64_t(s->corners[i]) << 32 | (keepUvs ? uvNumbers[i] : 0);
        indices[i] = numberFor(table, key, &count);
        if (indices[i] == welded.size()) {
            welded.push_back(s->corners[i]);
            source.push_back(s->sources[i]);
        }
    }
    std::vector<float> positions(size_t(count) * 3);
    for (uint32_t v = 0; v < count; ++v)
        for (int a = 0; a < 3; ++a) positions[size_t(v) * 3 + a] = s->positions[size_t(welded[v]) * 3 + a];

    // Borders stay where they are first; only when that cannot reach the
    // target may they move, and the sloppy simplifier is the last resort.
    const size_t target = maxTriangles * 3;
    std::vector<uint32_t> out(indices.size());
    size_t n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), count,
                                sizeof(float) * 3, target, 1.0f, meshopt_SimplifyLockBorder, nullptr);
    if (n > target)
        n = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), count,
                             sizeof(float) * 3, target, 1.0f, 0, nullptr);
    bool faithful = true;
    if (n > target) {
        n = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(), count,
                                   sizeof(float) * 3, target, 1.0f, nullptr);
        faithful = false;
    }
    s->corners.resize(n);
    s->sources.resize(n);
    for (size_t i = 0; i < n; ++i) {
        s->corners[i] = welded[out[i]];
        s->sources[i] = source[out[i]];
    }
    s->degenerateDropped += dropDegenerateFaces(s);
    return faithful;
}
