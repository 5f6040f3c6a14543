// Where an output goes: the path the user gave resolved as the kernel
// resolves it, its parent folder opened one component at a time and held
// by handle from then on, its links followed as output.h says, and what
// stands there noted (a device, a pipe or a descriptor is written in
// place). The Output it fills is the caller's; closeOutput (output.h)
// closes it.
#pragma once

#include <string>
#include <vector>

#include "output_guard.h"

// A target resolved and held: its parent by handle, its name there, the
// path the user gave (for messages), and, once staged, the temporary.
struct Output {
    OutputRequest request;
    std::string shown;       // the user's path, quoted where a shell would need it
    int parentFd = -1;       // -1 while the parent folder does not exist yet
    std::string parentPath;  // the parent as the user named it (to create it)
    std::string name;        // the target's name in its parent
    int directFd = -1;       // >= 0: written in place through this descriptor
    bool closeDirect = false;
    bool inPlace = false;    // a device, a pipe or a descriptor: written in place
    bool otherDescriptor = false;  // another process's /proc/PID/fd/N, opened as the kernel resolves it
    bool replaceLink = false;      // a link out of the named folder: the link itself is replaced
    bool followed = false;         // parentFd is where a link led, not parentPath
    std::string temp;        // the staged temporary's name in the parent
    int tempHandle = -1;
    std::string stagedPath;  // the path writers write the staged folder by
    bool swapped = false;    // the new one is in place, the old one (if any) at temp
    bool hadOld = false;
    std::vector<int> madeFolders;  // the parent folders made for it, kept once it stands
};

// Finds the folder and name path stands for, into out (out->request and
// out->shown set first); false with *error set to one line naming the path.
bool resolveTarget(const std::string& path, Output* out, std::string* error);

// Opens a target written in place (out->inPlace), once, never waiting: a
// FIFO without a reader, a block device, or a regular file where a device
// stood is refused; false with *error.
bool openInPlace(Output* out, std::string* error);

// Opens the folder text names, as the kernel would, one component at a
// time from the root or the working folder; with create, makes what is
// missing (registered as created, their handles in *made). -1 with errno.
int openFolderPath(const std::string& text, bool create, std::vector<int>* made);

// A folder's path for the writers that fill it: through this process's
// handle on it when /proc is there, so it stays the folder that was checked.
std::string handlePath(int fd, const std::string& fallback);

// A name beside the target for the messages: the user's path to its folder
// (the folder a link led to, by its real path) and the name, quoted.
std::string shownBeside(const Output& out, const std::string& name);

// "TEXT (the system's words for code)".
std::string withReason(const std::string& text, int code);

// A file that is not a regular file or a folder, by its st_mode type bits
// (S_IFIFO, S_IFCHR, ...), in the words the commands use for an input
// they refuse to read: "a FIFO (named pipe)", "a character device" ...
std::string fileKindName(unsigned type);
