// Whole-or-nothing output for the tools: every file and folder a tool
// writes is first written under a temporary name beside its target and
// renamed onto it at the end, so a target is either the old one, the new
// one whole, or absent; never a half-written file. What a killed tool
// leaves behind is only its temporary, named ".NAME.tmp-PID-N" beside the
// target. A target that is a device or a pipe (/dev/stdout, /dev/null) is
// written in place: there is no file there to break, and a rename would
// replace the device.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Writes size bytes to path whole: a temporary beside it, flushed to disk,
// then renamed onto path (replacing an existing file). On failure the
// temporary is removed, path is untouched, and *error says why in words
// that name the file. Returns true on success.
bool writeFileWhole(const std::filesystem::path& path, const void* data, std::size_t size,
                    std::string* error);

// A fresh, empty temporary folder beside target, to build a whole output
// folder in; an empty path on failure, with *error set.
std::filesystem::path makeStagingFolder(const std::filesystem::path& target, std::string* error);

// Puts the staged folder in target's place. An empty (or absent) target is
// replaced; a non-empty one only when replace is set, and then the old
// folder is moved aside first and removed once the new one stands. On
// failure the staged folder is removed, target stays as it was, and
// *error says why.
bool commitStagingFolder(const std::filesystem::path& staged, const std::filesystem::path& target,
                         bool replace, std::string* error);

// Removes a staged folder that will not be committed.
void discardStagingFolder(const std::filesystem::path& staged);

// The same, after a write into it failed: *error, which names the file in
// the staged folder, is made to name it under target, the path the user
// gave, rather than under the temporary that is now gone.
void discardStagingFolder(const std::filesystem::path& staged, const std::filesystem::path& target,
                          std::string* error);

// Why the input folder a command was given cannot be read as one, in the
// words the commands use after its name: ": no such folder" or ": not a
// folder"; empty when it is a folder.
std::string inputFolderFault(const std::filesystem::path& folder);

// A file that is not a regular file or a folder, by its st_mode type bits
// (S_IFIFO, S_IFCHR, ...), in the words the commands use for an input
// they refuse to read: "a FIFO (named pipe)", "a character device" ...
std::string fileKindName(unsigned type);

// True when target does not exist or is an empty folder.
bool isAbsentOrEmptyFolder(const std::filesystem::path& target);
