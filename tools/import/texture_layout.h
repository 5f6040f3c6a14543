// The output mesh built from a welded surface: its vertices with their
// normals and the texture coordinates that spread the fur map over the
// surface (the file's own, a box, sphere or cylinder projection, or an
// atlas), and how even the texel density they give is.
#pragma once

#include <string>

#include "fur_mesh.h"
#include "scene_reader.h"
#include "surface.h"

// Builds the output mesh: vertices with the smooth normals (or, with
// keepNormals and a file that has them, the file's, splitting vertices
// where they differ), and texture coordinates by mode. Auto lays out an
// atlas (the coat's markings then follow the body) and boxes when the
// atlas would make the strands coarser than an eighth of the sample's
// density. Returns false with *error when Keep is asked of a model without
// uvs or the surface cannot be laid out in one map for Atlas. at, when
// given, lists the faces at each of the surface's vertices (as
// orientSurface leaves them); else they are listed here.
bool buildFurMesh(const Surface& surface, const SceneMesh& scene, UvMode mode, bool keepNormals,
                  FurMesh* mesh, std::string* error, const FacesAtVertex* at = nullptr);

DensityReport densityReport(const FurMesh& mesh);
