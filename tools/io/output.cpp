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
#include "temporaries.h"

namespace {
// Counts the temporaries this process names, so two never share a name;
// the notes finishOutput leaves for the command, under their lock.
std::atomic<unsigned> temporaryCount{0};
std::mutex notesLock;
std::vector<std::string> notes;

// How much of a target's name its temporary keeps, so that the temporary
// of a 255-byte name still fits in one.
constexpr size_t kNameKept = 32;

// The first bytes of name, never cutting a UTF-8 character in two.
std::string cutName(const std::string& name, size_t bytes) {
    if (name.size() <= bytes) return name;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string temporaryName(const std::string& name) {
    return "." + cutName(name, kNameKept) + ".tmp-" + std::to_string(::getpid()) + "-" +
           std::to_string(temporaryCount++);
}

std::string withReason(const std::string& text, int code) { return text + " (" + std::strerror(code) + ")"; }

// The file system type /proc reports (PROC_SUPER_MAGIC).
constexpr long kProcFileSystem = 0x9fa0;

bool isProcFolder(int fd) {
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcFileSystem;
}

#if defined(RENAME_NOREPLACE)
constexpr unsigned kNoReplace = RENAME_NOREPLACE, kExchange = RENAME_EXCHANGE;
#else
constexpr unsigned kNoReplace = 1, kExchange = 2;
#endif

// renameat2 within one folder, where the C library has it; elsewhere (the
// browser build) "not supported", which swapInOutput answers with plain renames.
int renameIn(int dirFd, const char* from, const char* to, unsigned flags) {
#if defined(RENAME_NOREPLACE)
    return ::renameat2(dirFd, from, dirFd, to, flags);
#else
    (void)dirFd, (void)from, (void)to, (void)flags;
    errno = EINVAL;
    return -1;
#endif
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
            if (::mkdirat(fd, part.c_str(), 0777) == 0) {
                if (made != nullptr) made->push_back(registerTemporary(fd, part, TemporaryKind::CreatedFolder));
            } else if (errno != EEXIST) {
                next = -1;
                const int code = errno;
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

// Follows the target's own symbolic links (a picture named through a link
// is written through it), and notes a device, a pipe or a descriptor of
// this process, which are written in place. False with *error set.
bool followTarget(Output* out, std::string* error) {
    for (int hops = 0; hops < 40 && out->parentFd >= 0; ++hops) {
        const bool fileKind = !isFolderKind(out->request.kind);
        if (isProcFolder(out->parentFd)) {
            // /dev/stdout, /dev/fd/N, /proc/self/fd/N: the descriptor itself,
            // whatever it is open on (a file the shell redirected to, a pipe).
            if (!fileKind || !allDigits(out->name)) {
                *error = out->shown + ": is not a place to write " + (fileKind ? "a file" : "a folder");
                return false;
            }
            out->inPlace = true;
            out->directFd = std::stoi(out->name);
            struct stat st;
            if (::fstat(out->directFd, &st) != 0) {
                *error = withReason(out->shown + ": cannot write", errno);
                return false;
            }
            return true;
        }
        struct stat st;
        if (::fstatat(out->parentFd, out->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
        if (S_ISLNK(st.st_mode)) {
            std::vector<char> link(st.st_size > 0 ? st.st_size + 1 : 4097);
            const ssize_t n = ::readlinkat(out->parentFd, out->name.c_str(), link.data(), link.size());
            if (n <= 0 || static_cast<size_t>(n) >= link.size()) {
                *error = withReason(out->shown + ": cannot read the link", n < 0 ? errno : ENAMETOOLONG);
                return false;
            }
            std::string parent, name, text(link.data(), n);
            while (text.size() > 1 && text.back() == '/') text.pop_back();
            splitPath(text, &parent, &name);
            int next = -1;
            if (text.find('/') == std::string::npos) {
                next = ::fcntl(out->parentFd, F_DUPFD_CLOEXEC, 3);
            } else if (parent[0] == '/') {
                next = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            } else {
                next = ::openat(out->parentFd, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            }
            if (next < 0 || name.empty() || name == "." || name == "..") {
                *error = withReason(out->shown + ": cannot follow the link to " + shellWord(text),
                                    next < 0 ? errno : EISDIR);
                if (next >= 0) ::close(next);
                return false;
            }
            ::close(out->parentFd);
            out->parentFd = next;
            out->name = name;
            continue;
        }
        out->inPlace = fileKind && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
        return true;
    }
    if (out->parentFd >= 0) {
        *error = withReason(out->shown + ": cannot follow its links", ELOOP);
        return false;
    }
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

bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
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
        // Opened now, once: a pipe's reader sees one writer come and go.
        if (out->directFd < 0) {
            out->directFd = ::openat(out->parentFd, out->name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out->directFd < 0) {
                *error = withReason(out->shown + ": cannot write", errno);
                closeOutput(out);
                return false;
            }
            out->closeDirect = true;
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
    *error = replaceProblem(out->parentFd, out->name, out->shown, request, &exists);
    if (!error->empty()) {
        closeOutput(out);
        return false;
    }
    return true;
}

bool stageOutput(Output* out, std::string* error) {
    if (out->parentFd < 0) {
        out->parentFd = openFolderPath(out->parentPath, true, &out->madeFolders);
        if (out->parentFd < 0) {
            *error = withReason(out->shown + ": cannot create the folder " + shellWord(out->parentPath), errno);
            return false;
        }
    }
    const bool folder = isFolderKind(out->request.kind);
    const std::string temp = temporaryName(out->name);
    const int made = folder ? ::mkdirat(out->parentFd, temp.c_str(), 0777)
                            : ::openat(out->parentFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0) {
        *error = withReason(out->shown + (folder ? ": cannot create a folder beside it" : ": cannot create"), errno);
        return false;
    }
    if (!folder) ::close(made);
    out->temp = temp;
    out->tempHandle =
        registerTemporary(out->parentFd, temp, folder ? TemporaryKind::StagedFolder : TemporaryKind::File);
    if (out->tempHandle < 0) {
        ::unlinkat(out->parentFd, temp.c_str(), folder ? AT_REMOVEDIR : 0);
        out->temp.clear();
        *error = withReason(out->shown + ": cannot keep track of its temporary", EMFILE);
        return false;
    }
    out->stagedPath = handlePath(out->parentFd, out->parentPath) + "/" + temp;
    return true;
}

bool swapInOutput(Output* out, std::string* error) {
    // What the old one holds was checked when the output was opened, and
    // is looked at again once it is swapped out (finishOutput), so that a
    // file the user put there meanwhile is kept rather than the job lost.
    bool exists = false;
    *error = replaceProblem(out->parentFd, out->name, out->shown, out->request, &exists, false);
    if (!error->empty()) return false;
    const char* temp = out->temp.c_str();
    const char* name = out->name.c_str();
    const bool folder = isFolderKind(out->request.kind);
    if (renameIn(out->parentFd, temp, name, kNoReplace) == 0) {
        out->hadOld = false;
    } else if (errno == EEXIST && renameIn(out->parentFd, temp, name, kExchange) == 0) {
        out->hadOld = true;
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system without atomic exchange: the old one is moved aside
        // first, and moved back should the new one not go in.
        const std::string aside = temporaryName(out->name);
        out->hadOld = exists && ::renameat(out->parentFd, name, out->parentFd, aside.c_str()) == 0;
        if (exists && !out->hadOld) {
            *error = withReason(out->shown + ": cannot move the old " + (folder ? "folder" : "file") + " aside", errno);
            return false;
        }
        if (::renameat(out->parentFd, temp, out->parentFd, name) != 0) {
            const int code = errno;
            if (out->hadOld && ::renameat(out->parentFd, aside.c_str(), out->parentFd, name) != 0) {
                *error = withReason(out->shown + ": cannot put the new one in place", code) +
                         "; the old one could not be moved back and is kept as " + shellWord(aside);
                return false;
            }
            *error = withReason(out->shown + ": cannot put the new one in place", code);
            return false;
        }
        // What was aside is where the finish looks for the old one.
        if (out->hadOld) out->temp = aside;
    } else {
        *error = withReason(out->shown + ": cannot put the new " + (folder ? "folder" : "file") + " in place", errno);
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
    const bool back = out->hadOld ? renameIn(out->parentFd, temp, name, kExchange) == 0
                                  : renameIn(out->parentFd, name, temp, kNoReplace) == 0;
    if (back) {
        out->swapped = false;
        out->tempHandle = registerTemporary(out->parentFd, out->temp,
                                            isFolderKind(out->request.kind) ? TemporaryKind::StagedFolder
                                                                            : TemporaryKind::File);
    }
}

void finishOutput(Output* out) {
    if (!out->swapped || !out->hadOld) return;
    std::string gained;
    if (removeOwnOutput(out->parentFd, out->temp, out->request.kind, &gained)) return;
    // The old one gained something of the user's while the new one was
    // made: it stays, beside the new one, under a name that says what it is.
    std::string kept;
    for (int n = 1; n < 1000 && kept.empty(); ++n) {
        const std::string name =
            cutName(out->name, 240) + ".old" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (renameIn(out->parentFd, out->temp.c_str(), name.c_str(), kNoReplace) == 0)
            kept = name;
        else if (errno != EEXIST)
            break;
    }
    if (kept.empty()) kept = out->temp;
    const std::string keptShown = out->parentPath == "." ? kept : out->parentPath + "/" + kept;
    std::lock_guard<std::mutex> lock(notesLock);
    notes.push_back(out->shown + ": the old " + (isFolderKind(out->request.kind) ? "folder" : "file") + " gained " +
                    gained + " while the new one was made; it is kept as " + shellWord(keptShown));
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
    bool ok = fd >= 0 && writeAll(fd, bytes, size) && ::fsync(fd) == 0;
    int code = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) ok = false, code = errno;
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
