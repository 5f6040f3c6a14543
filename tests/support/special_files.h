// Files that are not regular ones, for the tests that readers refuse them
// at once: a FIFO with no writer, a FIFO whose writer has written a whole
// file and never closes, a device that never ends and an empty one. A
// reader that opened any of them plainly could wait or read for ever.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// One such file and its type bits of st_mode (S_IFIFO, S_IFCHR).
struct SpecialFile {
    std::string what;
    std::string path;
    std::uint32_t type;
};

// The two FIFOs, made in folder with the extension of the kind of file a
// reader takes (".bmp", ".msh"); the fed one holds contents. Then
// /dev/zero and /dev/null. Throws std::runtime_error when a FIFO cannot be
// made or fed. The writer is closed when the object goes.
struct SpecialFiles {
    SpecialFiles(const std::string& folder, const std::string& extension, const std::vector<unsigned char>& contents);
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;
    std::vector<SpecialFile> files;
    int writer = -1;
};

// Runs read on a thread of its own and waits up to five seconds for it to
// end. When it has not ended by then (it waits on path), path is opened
// for writing once to let it go. False when it was late.
bool endsWithinFiveSeconds(const std::string& path, const std::function<void()>& read);

}  // namespace testsupport
