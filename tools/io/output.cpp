// Whole-or-nothing output: a target (found by output_target.cpp) staged
// beside itself and swapped into place (output.h, swap_in.h).
#include "output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <vector>

#include "output_guard.h"
#include "swap_in.h"
#include "system_io.h"
#include "temporaries.h"
#include "viewer_facts.h"

namespace {
// The notes finishOutput and openOutput leave for the command, under their lock.
std::mutex notesLock;
std::vector<std::string> notes;

void leaveNote(const std::string& note) {
    std::lock_guard<std::mutex> lock(notesLock);
    notes.push_back(note);
}

// Every occurrence of from in *text made to read to.
void replaceAll(std::string* text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}
}  // namespace

bool openOutput(const std::string& path, const OutputRequest& request, Output* out, std::string* error) {
    out->request = request;
    out->shown = shellWord(path);
    if (!resolveTarget(path, out, error)) {
        closeOutput(out);
        return false;
    }
    if (out->inPlace) {
        if (out->directFd < 0 && !openInPlace(out, error)) {
            closeOutput(out);
            return false;
        }
        return true;
    }
    if (out->parentFd < 0) {
        if (request.kind == OutputKind::Picture) {
            *error = out->shown + ": no folder " + shellWord(out->parentPath) + " to write into";
            closeOutput(out);
            return false;
        }
        return true;
    }
    bool exists = false;
    *error = out->replaceLink ? std::string() : replaceProblem(out->parentFd, out->name, out->shown, request, &exists);
    if (!error->empty()) {
        closeOutput(out);
        return false;
    }
    // What a run that ended without cleaning up left beside the target
    // (killed, say, while it swapped) is named, never removed.
    for (const std::string& left : leftoversBeside(out->parentFd, out->name))
        leaveNote(out->shown + ": an earlier run that did not finish left " + shownBeside(*out, left) +
                  " beside it; it is left alone");
    return true;
}

bool stageOutput(Output* out, std::string* error) {
    if (out->inPlace) {
        // Written in place through its descriptor (writeOpenFileWhole), never replaced.
        *error = out->shown + ": is written in place; nothing is staged for it";
        return false;
    }
    if (out->parentFd < 0) {
        out->parentFd = openFolderPath(out->parentPath, true, &out->madeFolders);
        if (out->parentFd < 0) {
            *error = withReason(out->shown + ": cannot create the folder " + shellWord(out->parentPath), errno);
            return false;
        }
    }
    const bool folder = isFolderKind(out->request.kind);
    const std::string temp = temporaryName(out->name);
    // Made and registered with the ending signals held (see openFolderPath).
    holdEndingSignals();
    const int made = folder ? ::mkdirat(out->parentFd, temp.c_str(), 0777)
                            : ::openat(out->parentFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const int code = errno;
    if (made >= 0) {
        out->temp = temp;
        out->tempHandle =
            registerTemporary(out->parentFd, temp, folder ? TemporaryKind::StagedFolder : TemporaryKind::File);
    }
    releaseEndingSignals();
    if (made < 0) {
        *error = withReason(out->shown + (folder ? ": cannot create a folder beside it" : ": cannot create"), code);
        return false;
    }
    if (!folder) ::close(made);
    if (out->tempHandle < 0) {
        ::unlinkat(out->parentFd, temp.c_str(), folder ? AT_REMOVEDIR : 0);
        out->temp.clear();
        *error = withReason(out->shown + ": cannot keep track of its temporary", EMFILE);
        return false;
    }
    out->stagedPath = handlePath(out->parentFd, out->parentPath) + "/" + temp;
    return true;
}

namespace {
// Why the old one (at name in the parent) may not be replaced now: the
// guard's check of its type and place (lookInside: of what it holds too);
// a link out of the named folder must still be that link.
std::string oldProblem(const Output& out, const std::string& name, bool lookInside, bool* exists) {
    if (!out.replaceLink) return replaceProblem(out.parentFd, name, out.shown, out.request, exists, lookInside);
    struct stat st;
    *exists = ::fstatat(out.parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return !*exists || S_ISLNK(st.st_mode) ? "" : out.shown + ": changed while it was replaced; it is not replaced";
}

// swapInOutput where the file system has no exchange (swap_in.h).
bool swapInWithoutExchange(Output* out, bool exists, std::string* error) {
    const bool folder = isFolderKind(out->request.kind);
    const char* what = folder ? "folder" : "file";
    if (!exists) {
        if (moveNoReplace(out->parentFd, out->temp.c_str(), out->name.c_str())) return true;
        if (errno != EEXIST) {
            *error = withReason(out->shown + ": cannot put the new " + what + " in place", errno);
            return false;
        }
        // Something appeared meanwhile: it is replaced only as an old one would be.
        *error = oldProblem(*out, out->name, true, &exists);
        if (!error->empty()) return false;
    }
    std::string aside, refusal;
    const bool done = folder ? replaceFolderWithoutExchange(out->parentFd, out->temp, out->name, &aside)
                             : replaceFileWithoutExchange(
                                   out->parentFd, out->temp, out->name,
                                   [out](const std::string& linked) {
                                       bool there = false;
                                       return oldProblem(*out, linked, true, &there);
                                   },
                                   &aside, &refusal);
    if (!done) {
        if (!refusal.empty()) *error = refusal;
        else *error = withReason(out->shown + ": cannot put the new " + what + " in place", errno);
        if (!aside.empty()) *error += "; the old one could not be moved back and is kept as " + shownBeside(*out, aside);
        return false;
    }
    // The old one is aside: where the finish looks for it; the staged name is gone.
    out->hadOld = true;
    forgetTemporary(out->tempHandle);
    out->tempHandle = -1;
    out->temp = aside;
    return true;
}
}  // namespace

bool swapInOutput(Output* out, std::string* error) {
    // What the old one holds was checked when the output was opened, and
    // is looked at again once it is swapped out (finishOutput), so that a
    // file the user put there meanwhile is kept rather than the job lost.
    bool exists = false;
    *error = oldProblem(*out, out->name, false, &exists);
    if (!error->empty()) return false;
    const char* temp = out->temp.c_str();
    const char* name = out->name.c_str();
    out->hadOld = false;
    if (moveNoReplace(out->parentFd, temp, name)) {
        out->hadOld = false;
    } else if (errno == EEXIST && exchangeIn(out->parentFd, temp, name)) {
        out->hadOld = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        if (!swapInWithoutExchange(out, exists, error)) return false;
    } else {
        *error = withReason(out->shown + ": cannot put the new " +
                                (isFolderKind(out->request.kind) ? "folder" : "file") + " in place",
                            errno);
        return false;
    }
    out->swapped = true;
    forgetTemporary(out->tempHandle);
    out->tempHandle = -1;
    for (int handle : out->madeFolders) forgetTemporary(handle);
    out->madeFolders.clear();
    return true;
}

void swapBackOutput(Output* out) {
    if (!out->swapped) return;
    const char* temp = out->temp.c_str();
    const char* name = out->name.c_str();
    bool back = false;
    if (!out->hadOld) {
        back = moveNoReplace(out->parentFd, name, temp);
    } else if (exchangeIn(out->parentFd, temp, name)) {
        back = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // The new one to a staged name again, then the old one back.
        const std::string staged = temporaryName(out->name);
        back = moveNoReplace(out->parentFd, name, staged.c_str());
        if (back && !moveNoReplace(out->parentFd, temp, name)) {
            moveNoReplace(out->parentFd, staged.c_str(), name);
            back = false;
        } else if (back) {
            out->temp = staged;
        }
    }
    if (back) {
        out->swapped = false;
        out->tempHandle = registerTemporary(out->parentFd, out->temp,
                                            isFolderKind(out->request.kind) ? TemporaryKind::StagedFolder
                                                                            : TemporaryKind::File);
    }
}

void finishOutput(Output* out) {
    if (!out->swapped || !out->hadOld) return;
    struct stat st;
    if (out->replaceLink && ::fstatat(out->parentFd, out->temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
        ::unlinkat(out->parentFd, out->temp.c_str(), 0);  // the link itself, never what it leads to
        return;
    }
    std::string gained;
    if (removeOwnOutput(out->parentFd, out->temp, out->request.kind, &gained)) return;
    // The old one gained something of the user's while the new one was
    // made: it stays, beside the new one, under a name that says what it is.
    std::string kept;
    for (int n = 1; n < 1000 && kept.empty(); ++n) {
        const std::string name =
            cutName(out->name, 240) + ".old" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (moveNoReplace(out->parentFd, out->temp.c_str(), name.c_str()))
            kept = name;
        else if (errno != EEXIST)
            break;
    }
    if (kept.empty()) kept = out->temp;
    leaveNote(out->shown + ": the old " + (isFolderKind(out->request.kind) ? "folder" : "file") + " gained " + gained +
              " while the new one was made; it is kept as " + shownBeside(*out, kept));
}

void closeOutput(Output* out) {
    if (!out->swapped && !out->temp.empty() && out->parentFd >= 0) removeTree(out->parentFd, out->temp.c_str());
    forgetTemporary(out->tempHandle);
    out->tempHandle = -1;
    out->temp.clear();
    if (out->parentFd >= 0) ::close(out->parentFd);
    out->parentFd = -1;
    if (out->closeDirect && out->directFd >= 0) ::close(out->directFd);
    out->directFd = -1;
    out->closeDirect = false;
}

std::vector<std::string> takeOutputNotes() {
    std::lock_guard<std::mutex> lock(notesLock);
    std::vector<std::string> taken;
    taken.swap(notes);
    return taken;
}

bool writeFileWhole(const std::string& path, const void* data, std::size_t size, std::string* error) {
    return writeFileWhole(path, OutputRequest{}, data, size, error);
}

bool writeFileWhole(const std::string& path, const OutputRequest& request, const void* data, std::size_t size,
                    std::string* error) {
    Output out;
    if (!openOutput(path, request, &out, error)) return false;
    const bool ok = writeOpenFileWhole(&out, data, size, error);
    closeOutput(&out);
    return ok;
}

namespace {
// Stages out and writes size bytes into its temporary, leaving *fd open
// for the sync. False with *error (out closed) on failure.
bool writeStaged(Output* out, const void* data, std::size_t size, int* fd, std::string* error) {
    if (!stageOutput(out, error)) return false;
    *fd = ::openat(out->parentFd, out->temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (*fd >= 0 && writeAll(*fd, data, size)) return true;
    const int code = errno;
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
    *error = withReason(out->shown + ": cannot write", code);
    closeOutput(out);
    return false;
}

// Puts the staged output in place and the old one's own files away, with
// the ending signals held meanwhile. False with *error on failure.
bool putInPlace(Output* out, std::string* error) {
    holdEndingSignals();
    const bool ok = swapInOutput(out, error);
    if (ok) finishOutput(out);
    releaseEndingSignals();
    return ok;
}

// Syncs the staged file written through fd, closing fd, and puts it in
// place. False with *error on failure.
bool syncAndSwapIn(Output* out, int fd, std::string* error) {
    if (!syncAndClose(fd)) {
        *error = withReason(out->shown + ": cannot write", errno);
        closeOutput(out);
        return false;
    }
    return putInPlace(out, error);
}
}  // namespace

bool writeOpenFileWhole(Output* out, const void* data, std::size_t size, std::string* error) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    if (out->directFd >= 0) {
        bool ok = writeAll(out->directFd, bytes, size);
        int code = errno;
        if (out->closeDirect && ::close(out->directFd) != 0 && ok) ok = false, code = errno;
        out->directFd = -1;
        out->closeDirect = false;
        if (!ok) *error = withReason(out->shown + ": cannot write", code);
        return ok;
    }
    int fd = -1;
    return writeStaged(out, bytes, size, &fd, error) && syncAndSwapIn(out, fd, error);
}

bool writeFilesWhole(const std::vector<FileBytes>& files, std::string* error) {
    std::vector<Output> outs(files.size());
    std::vector<int> fds(files.size(), -1);
    bool ok = true;
    size_t opened = 0;
    for (; opened < files.size() && ok; ++opened) {
        const FileBytes& file = files[opened];
        Output& out = outs[opened];
        ok = openOutput(file.path, OutputRequest{}, &out, error);
        if (ok && out.directFd >= 0) {
            ok = writeOpenFileWhole(&out, file.data, file.size, error);  // written in place now
        } else if (ok && writeStaged(&out, file.data, file.size, &fds[opened], error)) {
#if defined(__linux__)
            ::sync_file_range(fds[opened], 0, 0, SYNC_FILE_RANGE_WRITE);  // on its way while the next is written
#endif
        } else {
            ok = false;
        }
    }
    for (size_t k = 0; k < opened; ++k) {
        if (fds[k] < 0) continue;
        if (ok) ok = syncAndSwapIn(&outs[k], fds[k], error);
        else ::close(fds[k]);
    }
    for (Output& out : outs) closeOutput(&out);
    return ok;
}

namespace {
// Drops from the page cache the pages the files of an old viewer folder
// hold, all but each file's first page, which the guard reads again
// before it removes the file (the files themselves are left as they are,
// and only regular files where the tool writes its own are opened). Done
// while the new folder is filled, this takes the work out of removing the
// old folder after the swap, which would otherwise free the pages then:
// for a million triangles 3 to 5 of the removal's 9 to 14 ms.
void releaseCachedPages(int dirFd, const char* name) {
    struct stat st;
    const int fd = openRegularFile(dirFd, name, O_NOFOLLOW, &st);
    if (fd < 0) return;
    ::posix_fadvise(fd, 4096, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void releaseOldFolderPages(int parentFd, const std::string& name) {
    const int folder = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    releaseCachedPages(folder, kMeshFile);
    const int maps = ::openat(folder, kMapFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (maps >= 0) {
        for (const char* map : kMapNames) releaseCachedPages(maps, map);
        ::close(maps);
    }
    ::close(folder);
}
}  // namespace

bool writeOpenFolderWhole(Output* out, const FolderFiller& fill, std::string* error) {
    if (!stageOutput(out, error)) return false;
    std::future<void> released;  // waited for before the swap (or by its end)
    if (out->request.kind == OutputKind::ViewerFolder && !out->replaceLink) {
        try {
            released = std::async(std::launch::async, releaseOldFolderPages, out->parentFd, out->name);
        } catch (const std::exception&) {
            // No thread for it (a tight ulimit -v): the removal frees the pages itself.
        }
    }
    const bool filled = fill(out->stagedPath, error);
    if (released.valid()) released.wait();
    if (!filled) {
        nameAsTarget(*out, error);
        closeOutput(out);
        return false;
    }
    return putInPlace(out, error);
}

bool writeFolderWhole(const std::string& path, const OutputRequest& request, const FolderFiller& fill,
                      std::string* error) {
    Output out;
    if (!openOutput(path, request, &out, error)) return false;
    const bool ok = writeOpenFolderWhole(&out, fill, error);
    closeOutput(&out);
    return ok;
}

void nameAsTarget(const Output& out, std::string* error) {
    if (!out.stagedPath.empty()) replaceAll(error, out.stagedPath, out.shown);
}

bool isStreamOutput(const std::string& path) {
    Output out;
    out.request.kind = OutputKind::Picture;
    std::string error;
    resolveTarget(path, &out, &error);
    const bool stream = out.inPlace;
    closeOutput(&out);
    return stream;
}

std::string inputFolderFault(const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : ": not a folder";
    return errno == ENOENT || errno == ENOTDIR ? ": no such folder" : withReason(": cannot be opened", errno);
}
