// The fur maps written into a folder (fur_map_writer.h).
#include "fur_map_writer.h"

#include "output.h"

#include <system_error>

bool writeMapFiles(const std::vector<MapFile>& files, const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const MapFile& file : files)
        if (!writeFileWhole(folder / file.name, file.bytes.data(), file.bytes.size(), error)) return false;
    return true;
}

bool writeFurMaps(const FurLook& look, const std::filesystem::path& folder, std::string* error) {
    return writeMapFiles(furMapFiles(look), folder, error);
}
