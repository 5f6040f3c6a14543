// One map checked as the viewer reads it: readBitmap and the
// layer builder's fitness test, the verdict put into findings.
#pragma once

#include "file_check.h"

#include <string>

// One map, read as the layer builder reads it: bitsPerPixel is the depth
// it must have (8 for a layer map, 24 for the colour map); role says what
// the viewer uses it for and lost what the picture lacks without it.
FileCheck checkBitmap(const std::string& folder, const char* file, const std::string& role,
                      const std::string& lost, int bitsPerPixel);
