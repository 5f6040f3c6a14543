// The page's calls into the viewer (exported to its script): the person's
// own model and maps, and the textures built again from the maps folder
// once the fur designer (designer.h, in its worker) has put new ones there.
// Each call runs between frames, with the canvas's context current.
#pragma once

// Most triangles the page takes: each is held six times over, as the six
// meshes' arrays and as their buffers of 32 bytes a corner (some 800 bytes
// a triangle), and a browser tab has a few hundred MB to spare.
constexpr long kPageMaxTriangles = 500000;
// webUseModel's results besides a refused model's triangle count.
constexpr long kModelShown = 0;
constexpr long kModelUnreadable = -1;

// The triangles of the mesh text at path, and whether it reads whole.
long pageModelTriangles(const char* path, bool* readWhole);

extern "C" {
// Shows the mesh text at path as the model (moving it to testobj.msh)
// when it reads whole and has at most kPageMaxTriangles triangles. Returns
// kModelShown, kModelUnreadable, or the triangle count of a model too large;
// the file stays at path unless it is shown.
long webUseModel(const char* path);
// Puts the bitmap at path in place as maps/NAME when NAME is one of the
// viewer's maps and the bitmap is one it can use; otherwise returns 0
// (the page then names every such map in one notice).
int webUseMap(const char* path, const char* name);
// Writes the model shown to path as mesh_handover.h's bytes, for the
// designer's worker; 0 when it cannot.
int webWriteModelArrays(const char* path);
// Gives the canvas width x height pixels to draw in (its size on the page
// times the screen's pixels per CSS pixel), the view set up for it again.
void webResizeCanvas(int width, int height);
// Builds the six layer textures again from the maps folder.
void webRebuildTextures();
// What the page's script takes from the viewer rather than writing again,
// as one JSON object: the mesh file's name (meshFile), the maps folder
// (mapFolder) and the maps' names, the layer maps first (mapNames), the
// most triangles a model may have (maxTriangles) and the clear colour as
// CSS writes it (clearColour). The text lives as long as the page.
const char* webPageFacts();
// Builds again the layer textures of the layers whose bits are set (bit 0
// for layer 1), from the maps folder.
void webRebuildLayers(int layers);
// text as one shell word, quoted as velunda-tool quotes the paths it
// names (shell_words.h), for the command lines the page shows. The text
// stays until the next call.
const char* webShellWord(const char* text);
}
