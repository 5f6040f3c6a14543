// What the viewer reads and how it starts: the file names under its
// working directory, the map and window size, the layer count, the shell
// offsets and the start view. The viewer, and every tool that writes, checks
// or pictures a folder for it, takes these from here. Constants only.
#pragma once

#include <cstddef>

// The mesh file the viewer shows, under its working directory.
constexpr const char* kMeshFile = "testobj.msh";

// The folder of the maps, under the working directory, and the separator
// of a folder from the name of a file in it (this platform's).
constexpr char kMapFolder[] = "maps";
constexpr char kPathSeparator = '/';
// The six layer textures, and the maps in kMapFolder: the layer map of
// each layer texture in build order, and the colour map shared by every
// layer.
constexpr int kLayerCount = 6;
constexpr int kMapCount = kLayerCount + 1;
constexpr char kLayerMapNames[kLayerCount][sizeof "fur01.bmp"] = {
    "fur01.bmp", "fur02.bmp", "fur03.bmp", "fur04.bmp", "fur05.bmp", "fur06.bmp",
};
constexpr char kColourMapName[] = "torus.bmp";

// A file's path in a folder, made at compile time: the folder's name, the
// separator, the file's name and a terminating zero (the two sizes count
// one zero each, which leaves room for the separator).
template <size_t FolderSize, size_t NameSize>
struct FolderPath {
    char text[FolderSize + NameSize];
};
template <size_t FolderSize, size_t NameSize>
constexpr FolderPath<FolderSize, NameSize> folderPath(const char (&folder)[FolderSize], const char (&name)[NameSize]) {
    FolderPath<FolderSize, NameSize> path{};
    for (size_t i = 0; i + 1 < FolderSize; ++i) path.text[i] = folder[i];
    path.text[FolderSize - 1] = kPathSeparator;
    for (size_t i = 0; i < NameSize; ++i) path.text[FolderSize + i] = name[i];
    return path;
}
// The maps' paths under the working directory, as the viewer opens them
// ("maps/fur01.bmp" .. "maps/fur06.bmp", "maps/torus.bmp").
inline constexpr auto kColourMapPathText = folderPath(kMapFolder, kColourMapName);
inline constexpr decltype(folderPath(kMapFolder, kLayerMapNames[0])) kLayerMapPathTexts[kLayerCount] = {
    folderPath(kMapFolder, kLayerMapNames[0]), folderPath(kMapFolder, kLayerMapNames[1]),
    folderPath(kMapFolder, kLayerMapNames[2]), folderPath(kMapFolder, kLayerMapNames[3]),
    folderPath(kMapFolder, kLayerMapNames[4]), folderPath(kMapFolder, kLayerMapNames[5]),
};
constexpr const char* kColourMapPath = kColourMapPathText.text;
constexpr const char* kLayerMapPaths[kLayerCount] = {
    kLayerMapPathTexts[0].text, kLayerMapPathTexts[1].text, kLayerMapPathTexts[2].text,
    kLayerMapPathTexts[3].text, kLayerMapPathTexts[4].text, kLayerMapPathTexts[5].text,
};
// Every map's name in kMapFolder, the layer maps first, then the colour map.
constexpr const char* kMapNames[kMapCount] = {
    kLayerMapNames[0], kLayerMapNames[1], kLayerMapNames[2], kLayerMapNames[3],
    kLayerMapNames[4], kLayerMapNames[5], kColourMapName,
};

// Every map is kMapSize x kMapSize texels.
constexpr int kMapSize = 512;
constexpr int kMapPixels = kMapSize * kMapSize;

// The frame scales texture coordinates by this much, so that each layer
// texture tiles twice over a range of 1 in u or v.
constexpr float kTexCoordScale = 2.0f;

// The window at start: its width and height in pixels, the screen
// position of its top left corner, its title, and its pixels:
// double-buffered RGBA with destination alpha and a depth buffer.
constexpr int kWindowSize = 512;
constexpr int kWindowPosition = 20;
constexpr const char* kWindowTitle = "Velunda";
struct WindowPixels {
    bool doubleBuffered;
    bool destinationAlpha;
    bool depthBuffer;
};
constexpr WindowPixels kWindowPixels = {true, true, true};
// The colour every frame is cleared to (red, green, blue, alpha): the
// background round the model.
constexpr float kClearColour[4] = {0.2f, 0.5f, 1.0f, 1.0f};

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

// A drag with the left button turns the view by this many degrees per
// pixel the pointer moves; the angles wrap at a full turn.
constexpr double kTurnDegreesPerPixel = 1.0;
constexpr double kFullTurnDegrees = 360.0;
