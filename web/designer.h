// The fur designer's calls, exported by velunda_designer.js, the designer
// built on its own (no GL) to run in the page's Web Worker
// (designer_worker.js). It keeps the last design, so a change of colour
// alone makes only the colour map again, and hands out only the maps a
// design changed.
#pragma once

extern "C" {
// Makes the maps of the look that the options give (velunda-tool fur's
// look options, "--preset tiger --density 30000", and its --length-map
// and --length-by, on the sample torus's map, which tiles) and keeps them. Returns
// "" when done, else the one-line reason (a bad option or value), keeping
// the last design.
const char* webDesignFur(const char* options);
// What the last design's grooming noted, in velunda-tool fur's words for
// its line (the preset's comb left out on a map that tiles, what the
// length by thickness shortened), joined by ", "; "" when nothing, or
// when the last design was refused.
const char* webDesignNotes();
// Takes the model the page shows (mesh_handover.h's bytes, length of
// them) for the designs from now on: their coat painted on its body and
// groomed along it where its texture layout gives every texel one place
// there, as velunda-tool fur does on a folder's testobj.msh; else tiling.
// Returns "on-body", "tiling: WHY", or a reason the bytes cannot be used.
const char* webUseMesh(const unsigned char* bytes, int length);
// The last design's map i (0 .. 5 the layers fur01.bmp .. fur06.bmp, 6 the
// colour map torus.bmp): its file name, its bytes and their number.
const char* webMapName(int map);
const unsigned char* webMapBytes(int map);
int webMapLength(int map);
// Bit i set for each map that the last design made other than the design
// before it (all seven for the first).
int webMapsChanged();
// JSON: {"presets": [{"name", "summary"}, ...], the default first,
// "patterns": ["solid", ...], "combs": ["none", "down", ...], "options":
// the look options in their order, [{"option": "density", "label", "help",
// "kind": "real", "length", "count", "seed", "colour", "pattern" or
// "comb", and "min", "max", "step" where the kind has them}, ...]}.
const char* webFurChoices();
// JSON: the look of a preset as the options' values ("density": "50000",
// "base-colour": "#ff8c3d", ...), or "{}" for an unknown name.
const char* webPresetOptions(const char* name);
}
