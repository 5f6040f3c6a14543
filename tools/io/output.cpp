// Whole-or-nothing output: a target resolved by handle, staged beside
// itself and swapped into place (output.h).
#include "output.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "output_guard.h"
#include "swap_in.h"
#include "system_io.h"
#include "temporaries.h"

namespace {
// The notes finishOutput and openOutput leave for the command, under their lock.
std::mutex notesLock;
std::vector<std::string> notes;

void leaveNote(const std::string& note) {
    std::lock_guard<std::mutex> lock(notesLock);
    notes.push_back(note);
}

std::string withReason(const std::string& text, int code) { return text + " (" + std::strerror(code) + ")"; }

// The file system type /proc reports (PROC_SUPER_MAGIC).
constexpr long kProcFileSystem = 0x9fa0;

bool isProcFolder(int fd) {
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcFileSystem;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// Opens the folder text names, as the kernel would, one component at a
// time from the root or the working folder; with create, makes what is
// missing (registered as created, in *made). -1 with errno on failure.
int openFolderPath(const std::string& text, bool create, std::vector<int>* made) {
    int fd = ::open(!text.empty() && text[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t at = 0;
    while (fd >= 0 && at < text.size()) {
        size_t end = text.find('/', at);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // Made and registered with the ending signals held, so that a
            // signal between the two never leaves the folder unknown.
            holdEndingSignals();
            const bool madeHere = ::mkdirat(fd, part.c_str(), 0777) == 0;
            const int code = errno;
            if (madeHere && made != nullptr) made->push_back(registerTemporary(fd, part, TemporaryKind::CreatedFolder));
            releaseEndingSignals();
            if (!madeHere && code != EEXIST) {
                ::close(fd);
                errno = code;
                return -1;
            }
            next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        const int code = errno;
        ::close(fd);
        errno = code;
        fd = next;
    }
    return fd;
}

// The folder (by handle) and name in it that a path names, split as the
// kernel does: text before the last slash, and the last component.
void splitPath(const std::string& text, std::string* parent, std::string* name) {
    const size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) {
        *parent = ".";
        *name = text;
    } else {
        *parent = slash == 0 ? "/" : text.substr(0, slash);
        *name = text.substr(slash + 1);
    }
}

// A folder's path for the writers that fill it: through this process's
// handle on it when /proc is there, so it stays the folder that was checked.
std::string handlePath(int fd, const std::string& fallback) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::access(path.c_str(), F_OK) == 0 ? path : fallback;
}

using FolderId = std::pair<dev_t, ino_t>;

FolderId folderId(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Whether the /proc folder fd is a descriptor folder (/proc/PID/fd), and
// whether it is this process's own (/proc/self/fd, which /dev/fd and
// /dev/stdout lead to).
bool isDescriptorFolder(int fd, bool* own) {
    char path[64];
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(handle.c_str(), path, sizeof path - 1);
    if (n <= 3) return false;
    path[n] = '\0';
    const int mine = ::open("/proc/self/fd", O_PATH | O_DIRECTORY | O_CLOEXEC);
    *own = mine >= 0 && folderId(mine) == folderId(fd);
    if (mine >= 0) ::close(mine);
    return std::strcmp(path + n - 3, "/fd") == 0;
}

// A descriptor named in /proc: this process's own is written through
// itself, whatever it is open on (a file the shell redirected to, a pipe);
// another process's is opened as the kernel resolves it (openInPlace).
bool takeDescriptor(Output* out, std::string* error) {
    bool own = false;
    if (isFolderKind(out->request.kind) || !allDigits(out->name) || !isDescriptorFolder(out->parentFd, &own)) {
        *error = out->shown + ": is not a place to write " + (isFolderKind(out->request.kind) ? "a folder" : "a file");
        return false;
    }
    out->inPlace = true;
    if (!own) {
        out->otherDescriptor = true;
        return true;
    }
    out->directFd = std::stoi(out->name);
    struct stat st;
    if (::fstat(out->directFd, &st) != 0) {
        *error = withReason(out->shown + ": cannot write", errno);
        return false;
    }
    return true;
}

// The folder a link's text leads to from the folder dirFd, and the name
// there; -1 (errno set) when it cannot be opened.
int linkFolder(int dirFd, const std::string& text, std::string* name) {
    std::string parent;
    splitPath(text, &parent, name);
    if (text.find('/') == std::string::npos) return ::fcntl(dirFd, F_DUPFD_CLOEXEC, 3);
    if (parent[0] == '/') return ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return ::openat(dirFd, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// What stands at the target, once no link is left to follow: a device, a
// pipe or a socket that the user named is written in place (a block device
// or a socket is refused); one at a name of the tool's own choosing is
// refused, as anything not its own kind is.
bool takeTarget(Output* out, const struct stat& st, std::string* error) {
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return true;
    const bool fileKind = !isFolderKind(out->request.kind);
    if (!fileKind) return true;  // the guard says what stands there
    if (out->request.chosenName || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
        *error = out->shown + ": is " + fileKindName(st.st_mode) +
                 (out->request.chosenName ? "; it is not replaced" : "; it is not written");
        return false;
    }
    out->inPlace = true;
    return true;
}

// Follows the target's own symbolic links (a picture named through a link
// is written through it; a link at a name of the tool's choosing only
// while it stays in the folder the user named, and is otherwise itself
// the target), and notes a device, a pipe or a descriptor, which are
// written in place. False with *error set.
bool followTarget(Output* out, std::string* error) {
    const FolderId named = out->parentFd >= 0 ? folderId(out->parentFd) : FolderId{0, 0};
    for (int hops = 0; hops < 40 && out->parentFd >= 0; ++hops) {
        if (isProcFolder(out->parentFd)) return takeDescriptor(out, error);
        struct stat st;
        if (::fstatat(out->parentFd, out->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
        if (!S_ISLNK(st.st_mode)) return takeTarget(out, st, error);
        std::vector<char> link(st.st_size > 0 ? st.st_size + 1 : 4097);
        const ssize_t n = ::readlinkat(out->parentFd, out->name.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) {
            *error = withReason(out->shown + ": cannot read the link", n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        std::string name, text(link.data(), n);
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        const int next = linkFolder(out->parentFd, text, &name);
        if (out->request.chosenName && (next < 0 || folderId(next) != named)) {
            // Out of the folder the user named (or nowhere): the link is replaced.
            if (next >= 0) ::close(next);
            out->replaceLink = true;
            return true;
        }
        if (next < 0 || name.empty() || name == "." || name == "..") {
            *error = withReason(out->shown + ": cannot follow the link to " + shellWord(text), next < 0 ? errno : EISDIR);
            if (next >= 0) ::close(next);
            return false;
        }
        ::close(out->parentFd);
        out->parentFd = next;
        out->name = name;
        out->followed = true;
    }
    if (out->parentFd >= 0) {
        *error = withReason(out->shown + ": cannot follow its links", ELOOP);
        return false;
    }
    return true;
}

// Opens a target written in place, once (a pipe's reader sees one writer
// come and go), never waiting: a FIFO without a reader is refused. What
// the open reached is looked at again: a regular file is written in place
// only when it is another process's open descriptor and empty.
bool openInPlace(Output* out, std::string* error) {
    const int fd = openWithoutWaiting(out->parentFd, out->name.c_str(), O_WRONLY | (out->otherDescriptor ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        *error = errno == ENXIO ? out->shown + ": is a FIFO (named pipe) with no reader, or a socket; nothing is written"
                                : withReason(out->shown + ": cannot write", errno);
        return false;
    }
    struct stat st;
    std::string refused;
    if (::fstat(fd, &st) != 0) {
        refused = withReason(out->shown + ": cannot write", errno);
    } else if (S_ISBLK(st.st_mode)) {
        refused = out->shown + ": is a block device; it is not written";
    } else if (S_ISREG(st.st_mode) && (!out->otherDescriptor || st.st_size != 0)) {
        refused = out->otherDescriptor ? out->shown + ": is a file another process has open and it is not empty; "
                                                      "it is not replaced"
                                       : out->shown + ": changed while it was opened; it is not written";
    }
    if (!refused.empty()) {
        ::close(fd);
        *error = refused;
        return false;
    }
    out->directFd = fd;
    out->closeDirect = true;
    return true;
}

// Finds the folder and name the user's path stands for.
bool resolveTarget(const std::string& path, Output* out, std::string* error) {
    if (path.empty()) {
        *error = "'': an empty name names no file or folder";
        return false;
    }
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    splitPath(text, &out->parentPath, &out->name);
    if (out->name == "." || out->name == ".." || text == "/") {
        // A folder named by where it is ("." or "dir/.."): its real place.
        const int fd = openFolderPath(text, false, nullptr);
        if (fd < 0) {
            *error = withReason(out->shown + ": cannot open", errno);
            return false;
        }
        char real[4096];
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real, sizeof real - 1);
        ::close(fd);
        if (n <= 0) {
            *error = withReason(out->shown + ": cannot tell where it is", n < 0 ? errno : ENOENT);
            return false;
        }
        text.assign(real, n);
        splitPath(text, &out->parentPath, &out->name);
    }
    if (text == "/" || out->name.empty()) {
        *error = out->shown + ": is the root folder; it is never replaced";
        return false;
    }
    out->parentFd = openFolderPath(out->parentPath, false, nullptr);
    if (out->parentFd < 0 && errno != ENOENT) {
        *error = withReason(out->shown + ": cannot open the folder " + shellWord(out->parentPath), errno);
        return false;
    }
    return followTarget(out, error);
}

// Every occurrence of from in *text made to read to.
void replaceAll(std::string* text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}
// A name beside the target for the messages: the user's path to its folder and it.
// (the folder a link led to by its real path).
std::string shownBeside(const Output& out, const std::string& name) {
    std::string folder = out.parentPath;
    char real[4096];
    const ssize_t n = out.followed ? ::readlink(("/proc/self/fd/" + std::to_string(out.parentFd)).c_str(), real,
                                                sizeof real - 1)
                                   : -1;
    if (n > 0) folder.assign(real, static_cast<size_t>(n));
    return shellWord(folder == "." ? name : folder + "/" + name);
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
    if (!stageOutput(out, error)) return false;
    const int fd = ::openat(out->parentFd, out->temp.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0 && writeAll(fd, bytes, size);
    int code = errno;
    if (fd >= 0 && !ok) ::close(fd);
    if (ok && !syncAndClose(fd)) ok = false, code = errno;
    if (!ok) {
        *error = withReason(out->shown + ": cannot write", code);
        closeOutput(out);
        return false;
    }
    holdEndingSignals();
    ok = swapInOutput(out, error);
    if (ok) finishOutput(out);
    releaseEndingSignals();
    return ok;
}

bool writeOpenFolderWhole(Output* out, const FolderFiller& fill, std::string* error) {
    if (!stageOutput(out, error)) return false;
    if (!fill(out->stagedPath, error)) {
        nameAsTarget(*out, error);
        closeOutput(out);
        return false;
    }
    holdEndingSignals();
    const bool ok = swapInOutput(out, error);
    if (ok) finishOutput(out);
    releaseEndingSignals();
    return ok;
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

std::string fileKindName(unsigned type) {
    switch (type & S_IFMT) {
        case S_IFIFO: return "a FIFO (named pipe)";
        case S_IFCHR: return "a character device";
        case S_IFBLK: return "a block device";
        case S_IFSOCK: return "a socket";
        case S_IFDIR: return "a folder";
        default: return "not a regular file";
    }
}
