// Placing a model in the viewer's start view: its up turned to +Y, turned
// about the vertical to show its broad side, centred and scaled to the
// sample's size, and at the end leaned towards the view as the sample is.
#pragma once

#include "scene_reader.h"

struct FurMesh;

// How the model is placed: by default centred and scaled to kFitRadius.
struct Placement {
    bool fit = true;    // centre the bounding box at the origin
    double scale = 0;   // with fit: 0 scales to kFitRadius, else this factor
    bool turn = true;   // show the start view the model's broad side, leaned as the sample is
    UpAxis up = UpAxis::PlusY;  // the model's up, turned to the view's (+Y)
};
// How the model was turned about the vertical: the start view looks along
// -Z with Y up.
enum class Turn { None, AboutVertical };
struct PlacementResult {
    double scale;      // factor applied
    double radius;     // bounding sphere radius about the box centre, after scaling
    Turn turn;
    double lean;       // degrees for leanTowardsView (0: none)
};
// Turns the model's up to +Y and (with turn) a quarter turn about the
// vertical when the start view would see less than two thirds of its
// broadest upright side, then moves and scales the positions and normals.
// With turn the model is framed as it will stand once leanTowardsView has
// leaned it by the result's lean: its box centred, its sphere kFitRadius.
PlacementResult placeModel(SceneMesh* scene, const Placement& placement);
// Leans the mesh's top towards the view by degrees (a turn about the X
// axis) as the sample torus is, so that the start view sees its top as well
// as its front. The last step before writing: texture coordinates are made
// on the upright model. The mesh's up leans with it.
void leanTowardsView(FurMesh* mesh, double degrees);
