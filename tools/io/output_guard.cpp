// What may stand where an output goes, and the removal of an old output
// that holds only the tool's own files (output_guard.h).
#include "output_guard.h"

#include "shell_words.h"
#include "system_io.h"
#include "viewer_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace {
// The inputs of this run, whose folders (and the folders above them) are
// never replaced; filled by protectInput.
std::mutex inputsLock;
std::vector<std::string> protectedInputs;

bool isMapName(const std::string& name) {
    return std::find_if(std::begin(kMapNames), std::end(kMapNames),
                        [&](const char* map) { return name == map; }) != std::end(kMapNames);
}

// "frame-" and at least three digits, ".png": the turntable's frame files.
bool isFrameName(const std::string& name) {
    const std::string head = "frame-", tail = ".png";
    if (name.size() < head.size() + 3 + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return std::all_of(name.begin() + head.size(), name.end() - tail.size(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The file type at name in dirFd (S_IFREG, S_IFDIR, ...), not following a
// link; 0 when nothing is there, -1 (errno set) when it cannot be looked at.
int typeAt(int dirFd, const std::string& name, struct stat* st) {
    if (::fstatat(dirFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : -1;
    return static_cast<int>(st->st_mode & S_IFMT);
}

// The names in the folder name in dirFd, sorted; false (errno set) when it
// cannot be read.
bool listFolder(int dirFd, const std::string& name, std::vector<std::string>* names) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return false;
    }
    names->clear();
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

bool hasOwnSignature(int dirFd, const std::string& name, OutputKind kind);

// The first file of the folder name in dirFd that the tool does not write
// for kind, as a path inside it ("maps/notes.txt", "projects/"); empty
// when there is none. *count is the number of entries; *error an errno
// when the folder could not be read.
std::string foreignEntry(int dirFd, const std::string& name, OutputKind kind, size_t* count, int* error) {
    std::vector<std::string> names;
    *error = 0;
    if (!listFolder(dirFd, name, &names)) {
        *error = errno;
        return "";
    }
    *count = names.size();
    const int fd = ::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return "";
    }
    std::string foreign;
    for (const std::string& entry : names) {
        struct stat st;
        const int type = typeAt(fd, entry, &st);
        const bool file = type == S_IFREG;
        bool own = false;
        if (kind == OutputKind::ViewerFolder && entry == kMeshFile) {
            own = file && hasOwnSignature(fd, entry, OutputKind::MeshFile);
        } else if (kind == OutputKind::ViewerFolder && entry == kMapFolder && type == S_IFDIR) {
            size_t maps = 0;
            int mapsError = 0;
            const std::string inMaps = foreignEntry(fd, entry, OutputKind::MapsFolder, &maps, &mapsError);
            if (mapsError != 0) *error = mapsError;
            own = inMaps.empty() && mapsError == 0;
            if (!inMaps.empty()) {
                foreign = std::string(kMapFolder) + kPathSeparator + inMaps;
                break;
            }
        } else if (kind == OutputKind::MapsFolder) {
            own = file && isMapName(entry) && hasOwnSignature(fd, entry, OutputKind::MapsFolder);
        } else if (kind == OutputKind::FramesFolder) {
            own = file && isFrameName(entry);
        }
        if (!own) {
            foreign = entry + (type == S_IFDIR ? "/" : "");
            break;
        }
    }
    ::close(fd);
    return foreign;
}

// Whether the file at name in dirFd starts with one of the tool's own
// signatures for kind (an empty file is taken as one made to be written;
// for MapsFolder, a map file in it).
// A mesh text starts with its NAME line (a name of at most 128 bytes), as
// the mesh writer writes it.
bool hasOwnSignature(int dirFd, const std::string& name, OutputKind kind) {
    struct stat st;
    const int fd = openRegularFile(dirFd, name.c_str(), O_NOFOLLOW, &st);
    if (fd < 0) return false;
    char head[160] = {};
    const long got = readAll(fd, head, sizeof head - 1);
    ::close(fd);
    if (got == 0) return true;
    if (got < 0) return false;
    if (kind == OutputKind::Picture) {
        static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        return (got >= 8 && std::memcmp(head, png, 8) == 0) || (got >= 6 && std::memcmp(head, "GIF8", 4) == 0);
    }
    if (kind == OutputKind::ObjFile) return got >= 8 && std::memcmp(head, "# torus\n", 8) == 0;
    // A fur map (in a maps folder) is a BMP file: "BM" first.
    if (kind == OutputKind::MapsFolder) return got >= 2 && std::memcmp(head, "BM", 2) == 0;
    if (kind == OutputKind::MeshFile) {
        // Its NAME line, within the name's most bytes.
        const char* line = static_cast<const char*>(std::memchr(head, '\n', static_cast<size_t>(got)));
        return got >= 5 && std::memcmp(head, "NAME ", 5) == 0 && (line != nullptr || got < 5 + 128);
    }
    return true;
}

const char* fileKindWords(OutputKind kind) {
    switch (kind) {
        case OutputKind::Picture: return "a PNG or GIF picture";
        case OutputKind::ObjFile: return "an OBJ file of the sample torus";
        case OutputKind::MeshFile: return "a mesh text (its first line NAME ...)";
        default: return "a file";
    }
}

using FolderId = std::pair<dev_t, ino_t>;

// The folder fd and every folder above it, up to the root.
std::set<FolderId> folderAndAbove(int fd) {
    std::set<FolderId> chain;
    for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !chain.insert({st.st_dev, st.st_ino}).second) break;
        const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
    }
    if (fd >= 0) ::close(fd);
    return chain;
}

std::set<FolderId> folderAndAbove(const char* path) {
    return folderAndAbove(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The folder an input is in (the input itself when it is a folder).
std::set<FolderId> inputFolders(const std::string& input) {
    struct stat st;
    if (::stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folderAndAbove(input.c_str());
    const size_t slash = input.find_last_of('/');
    if (slash == std::string::npos) return folderAndAbove(".");
    return folderAndAbove(slash == 0 ? "/" : input.substr(0, slash).c_str());
}

// Why the folder st may never be replaced (it is or holds the current
// folder, the home folder or an input); empty when it may.
std::string protectedFolderProblem(const struct stat& st) {
    const FolderId id = {st.st_dev, st.st_ino};
    if (folderAndAbove(".").count(id) != 0) return "is the current folder or holds it; it is never replaced";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0' && folderAndAbove(home).count(id) != 0)
        return "is the home folder or holds it; it is never replaced";
    std::lock_guard<std::mutex> lock(inputsLock);
    for (const std::string& input : protectedInputs)
        if (inputFolders(input).count(id) != 0)
            return "holds the input " + shellWord(input) + "; it is never replaced";
    return "";
}

std::string foreignWords(OutputKind kind, const std::string& foreign) {
    const std::string named = shellWord(foreign);
    switch (kind) {
        case OutputKind::ViewerFolder:
            return std::string("holds more than a viewer folder (") + kMeshFile + " and " + kMapFolder + kPathSeparator +
                   " of fur maps): " + named;
        case OutputKind::MapsFolder: return "holds " + named + ", which is not a fur map";
        default: return "holds " + named + ", which is not a turntable frame (frame-NNN.png)";
    }
}
}  // namespace

bool isFolderKind(OutputKind kind) {
    return kind == OutputKind::ViewerFolder || kind == OutputKind::MapsFolder || kind == OutputKind::FramesFolder;
}

std::string replaceProblem(int dirFd, const std::string& name, const std::string& shown, const OutputRequest& request,
                           bool* exists, bool lookInside) {
    struct stat st;
    const int type = typeAt(dirFd, name, &st);
    *exists = type != 0;
    if (type == 0) return "";
    if (type < 0) return shown + ": cannot be looked at (" + std::strerror(errno) + ")";
    const std::string refused = request.forceOption ? "; it is not replaced, even with --force" : "; it is not replaced";
    if (!isFolderKind(request.kind)) {
        if (type == S_IFDIR) return shown + ": is a folder; name the file to write";
        if (request.kind == OutputKind::AnyFile || !lookInside) return "";
        if (type != S_IFREG || !hasOwnSignature(dirFd, name, request.kind))
            return shown + ": is not " + fileKindWords(request.kind) + refused;
        return "";
    }
    if (type != S_IFDIR) return shown + ": exists and is not a folder";
    const std::string guarded = protectedFolderProblem(st);
    if (!guarded.empty()) return shown + ": " + guarded;
    if (!lookInside) return "";
    size_t count = 0;
    int error = 0;
    const std::string foreign = foreignEntry(dirFd, name, request.kind, &count, &error);
    if (!foreign.empty()) return shown + ": " + foreignWords(request.kind, foreign) + refused;
    if (error != 0) return shown + ": cannot be read (" + std::strerror(error) + ")";
    if (count > 0 && request.forceOption && !request.force) return useForceMessage(shown);
    return "";
}

bool removeOwnOutput(int dirFd, const std::string& name, OutputKind kind, std::string* gained) {
    struct stat st;
    const int type = typeAt(dirFd, name, &st);
    if (type == 0) return true;
    if (!isFolderKind(kind)) {
        if (type == S_IFREG && (kind == OutputKind::AnyFile || hasOwnSignature(dirFd, name, kind))) {
            ::unlinkat(dirFd, name.c_str(), 0);
            return true;
        }
        *gained = type == S_IFDIR ? "a folder in its place" : "other contents";
        return false;
    }
    size_t count = 0;
    int error = 0;
    std::string foreign = type == S_IFDIR ? foreignEntry(dirFd, name, kind, &count, &error) : "itself";
    if (!foreign.empty() || error != 0) {
        *gained = foreign.empty() ? "a file it cannot read" : shellWord(foreign);
        return false;
    }
    std::vector<std::string> names;
    const int fd = ::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !listFolder(dirFd, name, &names)) {
        if (fd >= 0) ::close(fd);
        *gained = "a file it cannot read";
        return false;
    }
    // Only the names the scan found to be the tool's own are removed, each
    // folder only once empty: whatever appears meanwhile stays.
    for (const std::string& entry : names) {
        if (entry == kMapFolder && kind == OutputKind::ViewerFolder) {
            for (const char* map : kMapNames) ::unlinkat(fd, (std::string(kMapFolder) + kPathSeparator + map).c_str(), 0);
            ::unlinkat(fd, kMapFolder, AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, entry.c_str(), 0);
        }
    }
    ::close(fd);
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0) return true;
    error = 0;
    foreign = foreignEntry(dirFd, name, kind, &count, &error);
    *gained = foreign.empty() ? "a file that appeared while it was removed" : shellWord(foreign);
    return false;
}

std::string useForceMessage(const std::string& shown) {
    return shown + ": exists and is not empty (use --force to replace it)";
}

void protectInput(const std::string& path) {
    std::lock_guard<std::mutex> lock(inputsLock);
    protectedInputs.push_back(path);
}
