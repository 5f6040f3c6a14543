// A SceneMesh handed from the process that read the model to the one that
// goes on with it, over a file descriptor: its fields in one fixed order,
// each a plain value, a list of plain values or a string.
#pragma once

#include <cstddef>

#include "scene_reader.h"
#include "system_io.h"

// Walks every field of a SceneMesh, in one fixed order, for handing a
// scene from the process that read the model to the one that goes on with
// it (writeSceneMesh, readSceneMesh): a field added to SceneMesh gets its
// line here, as values.value for a plain value, values.list for a vector
// of plain values, values.text for a string or values.items for a vector
// of structures (with the fields of one). Scene is SceneMesh or const
// SceneMesh.
template <class Values, class Scene>
void sceneMeshFields(Values& values, Scene& scene) {
    values.list(scene.positions);
    values.list(scene.normals);
    values.list(scene.uvs);
    values.list(scene.triangles);
    values.value(scene.droppedPrimitives);
    values.list(scene.colours);
    values.items(scene.materials, [&values](auto& m) {
        values.value(m.diffuse);
        values.text(m.texturePath);
        values.list(m.embedded);
        values.value(m.embeddedWidth);
        values.value(m.embeddedHeight);
    });
    values.list(scene.materialStarts);
    values.value(scene.fileUp);
    values.value(scene.upSource);
}
// Reads exactly size bytes from the file descriptor fd (readAll of
// system_io.h, which also gives writeAll); false when the read fails or the
// bytes end early.
bool readExactly(int fd, void* data, size_t size);
// Writes the scene's fields to the file descriptor fd; false when a write fails.
bool writeSceneMesh(int fd, const SceneMesh& scene);
// Writes the scene's fields as writeSceneMesh does, but each large list as
// its length and its address in this process, for the process that reads
// them (readSceneMeshFrom) to copy it straight out of this one, which must
// hold the scene unchanged until then.
bool writeSceneMeshAddresses(int fd, const SceneMesh& scene);
// Reads a scene that writeSceneMesh wrote from fd into *scene; false when
// the bytes end early, or give a list longer than memory holds.
bool readSceneMesh(int fd, SceneMesh* scene);
// Reads a scene that writeSceneMeshAddresses wrote in process `from` (a
// child of this one), copying its large lists out of that process; false
// when the bytes end early or are out of range, or when that process's
// memory cannot be read (*uncopied then true: the scene can still be
// handed over whole, through writeSceneMesh).
bool readSceneMeshFrom(int fd, int from, SceneMesh* scene, bool* uncopied);
