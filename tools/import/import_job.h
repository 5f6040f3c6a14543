// One run of `velunda-tool import`: the options it was given, what it made,
// the steps between the model read in its child and the folder written,
// and the summary it prints. For the import command (import_command.cpp,
// which holds the option table and runs the steps in order); the caller
// owns every structure here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "coat_grooming.h"
#include "fur_look.h"
#include "fur_maps.h"
#include "fur_mesh.h"
#include "placement.h"
#include "reader_child.h"
#include "scene_reader.h"
#include "surface.h"
#include "output.h"
#include "strands.h"

// Where the coat's colour comes from: the look (its colours and pattern) or
// the model's own texture or vertex colours.
enum class CoatFrom { Preset, Model };

// The options of the import command, filled by the command line.
struct ImportOptions {
    std::string model;
    std::string outDir;
    bool force = false;
    bool quiet = false;
    double scale = 0;
    bool noFit = false;
    UvMode uv = UvMode::Auto;
    bool keepNormals = false;
    bool noTurn = false;
    bool keepWinding = false;
    UpAxis up = UpAxis::PlusY;
    bool upGiven = false;  // --up was given; else up is the file's own, or +Y
    bool noViewHint = false;  // for velunda-tool view, which views the folder itself
    // Run for snapshot or view: the warnings are lines on standard error in
    // that command's voice, apart from the summary on standard output.
    bool warningsOnStderr = false;
    size_t maxTriangles = 0;
    FurLook look;  // the fur maps' look, from the fur designer's options
    CoatFrom coat = CoatFrom::Preset;
    GroomRequest groom;  // the length map and the length by thickness
};

// The --up names, in UpAxis order.
inline constexpr const char* kUpNames[] = {"x", "y", "z", "-x", "-y", "-z"};
// Whether the model's own colours are read (--coat model): its vertex
// colours and textures, and with --max-triangles the seams of its uvs.
inline bool coatFromModel(const ImportOptions& options) { return options.coat == CoatFrom::Model; }
// Whether the model's own texture coordinates are kept for the maps: for
// its colours, or for a length map laid over them.
inline bool usesModelUvs(const ImportOptions& options) {
    return coatFromModel(options) || !options.groom.lengthMap.empty();
}
// Whether the layer maps depend on the body: a comb that leans, a length
// map or the length by thickness.
inline bool groomed(const ImportOptions& options) {
    return (options.look.comb.space != CombSpace::Straight && options.look.combAngle > 0) ||
           !options.groom.lengthMap.empty() || options.groom.byThickness;
}

// What the import made, for the summary.
struct Imported {
    SceneMesh scene;  // kept for the model's own colours, else emptied
    FurMesh mesh;
    Surface surface;
    PlacementResult placed{};
    UpAxis up = UpAxis::PlusY;
    UpSource upSource = UpSource::None;  // where up came from, when not from --up
    bool simplified = false;
    bool faithful = true;
    std::string coat;                // what the colour map was painted from, or empty for the tiling coat
    std::vector<std::string> notes;  // warnings about the coat, one line each
    std::vector<std::string> grooming;  // how the strands were groomed, one line each
    size_t turned = 0;         // faces turned outward, or (with --keep-winding) that would be
    size_t facesOriented = 0;  // the faces they are counted among
    FacesAtVertex facesAt;     // the surface's faces at each vertex, from the orientation until the mesh is made
};

// Takes the model from the reader's child, then welds, fits, simplifies and
// textures it; false with *error (naming the model) when it cannot be used.
bool importModel(const ImportOptions& options, ReadInChild* reader, Imported* out, std::string* error);

// Makes the layer maps again groomed on the imported body as options ask
// (the comb, the length map over the model's own texture coordinates, the
// length by thickness), with the strands they are made of; false with
// *error (one line) when the layout cannot carry what was asked.
bool groomMaps(const ImportOptions& options, Imported* imported, std::vector<MapFile>* maps,
               std::vector<Strand>* strands, std::string* error);

// With charts of the body, paints the colour map from the body: the look's
// pattern laid on it, or the model's own colours (a model with none says so
// and gets the pattern). maps' last file is the colour map. Runs on the
// maps' thread while the mesh is written; it reads imported's mesh, scene
// and surface and sets only its coat and notes.
void paintCoat(const ImportOptions& options, Imported* imported, std::vector<MapFile>* maps,
               const std::vector<Strand>& strands);

// Writes the mesh and the maps into a staging folder beside the output
// folder (opened with openOutput) and puts it in the folder's place; false
// with *error on failure, nothing left behind. paintMaps, run first on the
// maps' thread, finishes the maps (paintCoat) while the mesh is written.
bool writeImportFolder(const ImportOptions& options, Output* folder, const FurMesh& mesh,
                       const std::vector<MapFile>& maps, const std::function<void()>& paintMaps,
                       std::string* error);

// What texture coordinates of a mode are, in words ("box projection").
const char* uvModeName(UvMode mode);

// Prints the summary of what was imported to standard output, its warnings
// with it or, with warningsOnStderr, as error lines of the typed command.
void printSummary(const ImportOptions& options, const Imported& imported);
