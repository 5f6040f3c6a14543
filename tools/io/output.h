// Whole-or-nothing output for the tools, and the one guard that says what
// an output may replace.
//
// Every file and folder a tool writes is built under a short temporary
// name beside its target (".NAME.tmp-PID-N", NAME cut to a few dozen
// bytes) and swapped into place at the end, so a target is the old one,
// the new one whole, or absent; never a half-written file or a mix. The
// temporaries are registered (temporaries.h), so a failure or an
// ending signal removes them, and the parent folders a run had to create.
//
// A target is found as the kernel finds it: its parent folder is opened
// once, one component at a time (".." is the kernel's, never folded as
// text), and from then on used by handle, so the check and the swap act
// on the same folder. What stands there is replaced only when it is
// recognisably the tool's own kind of output (OutputKind); anything else
// is refused in one line naming what is there, --force or not, and a file
// that appears in it during the run is never lost: the old one is looked
// at again after the swap and, when it has gained anything, kept beside
// the new one under a name the tool prints.
//
// A picture or text file named through a symbolic link is written through
// it (the link is kept). A file or folder whose name the tool chose inside
// a folder the user named (samples DIR/testobj.msh) is followed through a
// link only while the link stays in that folder; a link that leads out is
// itself replaced, its target left alone. A character device, a pipe,
// /dev/stdout or /proc/self/fd/N that the user named is written in place
// (an open descriptor of the tool's own through that descriptor, another
// process's /proc/PID/fd/N as the kernel resolves it), opened without
// waiting: a FIFO without a reader is refused, as are a block device and a
// socket; one at a name of the tool's choosing is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "output_guard.h"
#include "output_target.h"
#include "shell_words.h"


// Resolves path for request and checks that it may be written: false, with
// *error set to one line naming the path, when it may not. Nothing is made
// yet. The Output is closed with closeOutput.
bool openOutput(const std::string& path, const OutputRequest& request, Output* out, std::string* error);

// Makes the temporary beside the target, an empty folder or file as the
// kind is, which out->stagedPath names for the writers. Creates the missing parent folders
// (registered, so a failed run removes them).
bool stageOutput(Output* out, std::string* error);

// Puts the staged one in the target's place: moved in when there is none,
// swapped atomically with the old one when it is still of the right kind
// (checked again now). On failure the target is as it was.
bool swapInOutput(Output* out, std::string* error);

// Undoes swapInOutput (when a later output of the same job failed).
void swapBackOutput(Output* out);

// Looks at the old one again after the swap: removes it when it holds only
// the tool's own files; otherwise keeps it beside the new one under a
// visible name and leaves a note that names it (takeOutputNotes).
void finishOutput(Output* out);

// The notes this run's outputs left for the command to say, each one line
// after the command's name ("OUT: the old file gained other contents while
// the new one was made; it is kept as OUT.old"), taken once.
std::vector<std::string> takeOutputNotes();

// Removes the temporary when it is still there (not put in place) and
// closes the handles.
void closeOutput(Output* out);

// Writes size bytes to path whole, for request (a file kind). On failure
// nothing is left behind, path is as it was, and *error says why in one
// line naming it. The first form is for files inside a staged folder.
bool writeFileWhole(const std::string& path, const void* data, std::size_t size, std::string* error);
bool writeFileWhole(const std::string& path, const OutputRequest& request, const void* data, std::size_t size,
                    std::string* error);

// The bytes of one of several files written whole together.
struct FileBytes {
    std::string path;
    const void* data;
    std::size_t size;
};

// Writes each file whole as the first form of writeFileWhole does, all of
// them written before any is waited for on disk, so that their data goes
// out together rather than one file after the other's wait (seven fur maps:
// 3 ms of waiting to 1). False on the first failure, *error naming that
// file; the ones put in place before it stay, the others are as they were.
bool writeFilesWhole(const std::vector<FileBytes>& files, std::string* error);

// Fills a staged folder: writes what the output holds into the folder
// named by the path it is given; false with *error on failure.
using FolderFiller = std::function<bool(const std::string& folder, std::string* error)>;

// The same for an output already open (openOutput).
bool writeOpenFileWhole(Output* out, const void* data, std::size_t size, std::string* error);

// Writes the folder path whole, for request (a folder kind): staged beside
// it, filled, swapped in, the old one removed or kept. An error that names
// a file in the staged folder names it under path.
bool writeFolderWhole(const std::string& path, const OutputRequest& request, const FolderFiller& fill,
                      std::string* error);

// An output already open (openOutput): the same, staged, filled and put in place.
bool writeOpenFolderWhole(Output* out, const FolderFiller& fill, std::string* error);

// *error, which may name the staged temporary (a write into it failed),
// made to name it by the user's path instead.
void nameAsTarget(const Output& out, std::string* error);

// True when path names what is written in place: a device, a pipe, or a
// descriptor of this process (/dev/stdout, /proc/self/fd/N), open or not.
bool isStreamOutput(const std::string& path);

// Why the input folder a command was given cannot be read as one, in the
// words the commands use after its name: ": no such folder" or ": not a
// folder"; empty when it is a folder.
std::string inputFolderFault(const std::string& folder);

