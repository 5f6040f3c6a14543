// Filling a MeshReport (mesh_reader.h): the reader notes where and why it stopped
// as it stops; once the load is over, the rest (the line number, the
// line's text, what else the text holds) is worked out from the text
// through the same line reader. Every function does nothing without a
// report. Used by the mesh reader only.
#pragma once

#include "mesh_reader.h"

// Clears the report for a new load.
void startMeshReport(MeshReport* report);

// Notes a stop in the report; always false, for the section reader to return.
bool stopMeshLoad(MeshReport* report, MeshStop stop, MeshSection section, bool atElement, const char* expected,
                  int32_t count, int32_t index);

// Notes a face line whose corner names an element outside its section;
// always false.
bool stopAtFace(MeshReport* report, int32_t count, int32_t index, const int32_t* numbers, int corner,
                bool texCoord);

// The line a load stopped at (or, after a full load, its last line), from
// the counts that mesh holds after the load: every line read is one piece.
int32_t meshStopLine(const MeshReport& report, const Mesh& mesh);

// Works out the line, its text and the oddities of the text data[0..size)
// that mesh was just loaded from.
void finishMeshReport(MeshReport* report, const Mesh& mesh, const char* data, size_t size);
