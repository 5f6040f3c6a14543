// The seven fur maps written into a folder for the tools (velunda-tool fur,
// samples and import), each file whole or not at all through the tools'
// output (output.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fur_look.h"
#include "fur_maps.h"

// Writes the seven maps of the look into folder (created when missing).
// Returns false on failure, with *error naming the file and why.
bool writeFurMaps(const FurLook& look, const std::filesystem::path& folder, std::string* error);

// Writes files made by furMapFiles into folder; as writeFurMaps.
bool writeMapFiles(const std::vector<MapFile>& files, const std::filesystem::path& folder, std::string* error);
