// The fur maps written into a folder (fur_map_writer.h).
#include "fur_map_writer.h"

#include "output.h"

#include <system_error>

// Creates the folder if needed, then hands the maps to writeFilesWhole as one batch. The batch
// entries point into the bytes of files rather than copying them, so files must outlive that call.
bool writeMapFiles(const std::vector<MapFile>& files, const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<FileBytes> whole;
    for (const MapFile& file : files) whole.push_back({folder / file.name, file.bytes.data(), file.bytes.size()});
    return writeFilesWhole(whole, error);
}

bool writeFurMaps(const FurLook& look, const std::filesystem::path& folder, std::string* error) {
    return writeMapFiles(furMapFiles(look), folder, error);
}
