// What the viewer reads and how it starts: the file names under its
// working directory, the map and window size, the layer count, the shell
// offsets and the start view. The viewer, and every tool that writes, checks
// or pictures a folder for it, takes these from here. Constants only.
#pragma once

// The mesh file the viewer shows, under its working directory.
constexpr const char* kMeshFile = "testobj.msh";

// The folder of the maps, under the working directory.
constexpr char kMapFolder[] = "maps";
// The colour map shared by every layer, and the layer map of each of the
// six layer textures in build order. The folder separator is this
// platform's.
constexpr const char* kColourMapPath = "maps/torus.bmp";
constexpr int kLayerCount = 6;
constexpr const char* kLayerMapPaths[kLayerCount] = {
    "maps/fur01.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
    "maps/fur04.bmp", "maps/fur05.bmp", "maps/fur06.bmp",
};
// A map's file name inside kMapFolder: its path past "maps/" (sizeof counts
// the folder name's terminating zero, one byte as the separator is).
constexpr const char* mapFileName(const char* mapPath) { return mapPath + sizeof kMapFolder; }

// Every map is kMapSize x kMapSize texels.
constexpr int kMapSize = 512;
constexpr int kMapPixels = kMapSize * kMapSize;

// The frame scales texture coordinates by this much, so that each layer
// texture tiles twice over a range of 1 in u or v.
constexpr float kTexCoordScale = 2.0f;

// The window's width and height at start, in pixels.
constexpr int kWindowSize = 512;

// The base mesh is drawn once, then kShellCount shells pushed out along the
// normals by these offsets, each with the next layer texture.
constexpr int kShellCount = 5;
constexpr float kShellOffsets[kShellCount] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f};

// The start view and the projection: the eye sits kEyeDistance units in
// front of the pivot when zoom is 0 (the view translates by
// zoom - kEyeDistance along Z), starts at zoom kStartZoom, and sees
// kFieldOfView degrees from the bottom of the window to the top.
constexpr double kStartZoom = 60.0;
constexpr double kEyeDistance = 300.0;
constexpr double kFieldOfView = 45.0;
