// Where an output goes, found as the kernel finds it and held by handle
// (output_target.h).
#include "output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "shell_words.h"
#include "system_io.h"
#include "temporaries.h"

namespace {
// The file system type /proc reports (PROC_SUPER_MAGIC).
constexpr long kProcFileSystem = 0x9fa0;

bool isProcFolder(int fd) {
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kProcFileSystem;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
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
}  // namespace

std::string withReason(const std::string& text, int code) { return text + " (" + std::strerror(code) + ")"; }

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

std::string handlePath(int fd, const std::string& fallback) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    return ::access(path.c_str(), F_OK) == 0 ? path : fallback;
}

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

std::string shownBeside(const Output& out, const std::string& name) {
    std::string folder = out.parentPath;
    char real[4096];
    const ssize_t n = out.followed ? ::readlink(("/proc/self/fd/" + std::to_string(out.parentFd)).c_str(), real,
                                                sizeof real - 1)
                                   : -1;
    if (n > 0) folder.assign(real, static_cast<size_t>(n));
    return shellWord(folder == "." ? name : folder + "/" + name);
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
