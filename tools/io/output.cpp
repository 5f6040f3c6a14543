#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace {
// Counts temporaries made by this process, so two never share a name.
std::atomic<unsigned> temporaryCount{0};

// ".NAME.tmp-PID-N" beside target.
fs::path temporaryBeside(fs::path target) {
    if (target.filename().empty()) target = target.parent_path();  // "dir/" names dir
    std::string temp = "." + target.filename().string() + ".tmp-" + std::to_string(getpid()) + "-" +
                       std::to_string(temporaryCount++);
    return target.parent_path() / temp;
}

std::string describe(const fs::path& path, const char* what, int code) {
    return path.string() + ": " + what + " (" + std::strerror(code) + ")";
}

// True when path names something other than a regular file or a folder (a
// device such as /dev/null, /dev/full or /dev/stdout, a pipe): that is
// written in place, since there is no file there to leave broken, and
// renaming a temporary onto it would replace the device itself.
bool isStreamTarget(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Writes all of data to fd, retrying short writes; false with errno set.
bool writeAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
}  // namespace

bool writeFileWhole(const fs::path& path, const void* data, std::size_t size, std::string* error) {
    if (isStreamTarget(path)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        bool ok = fd >= 0 && writeAll(fd, static_cast<const unsigned char*>(data), size);
        int code = errno;
        if (fd >= 0 && ::close(fd) != 0 && ok) {
            ok = false;
            code = errno;
        }
        if (!ok) *error = describe(path, "cannot write", code);
        return ok;
    }
    const fs::path temp = temporaryBeside(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = describe(path, "cannot create", errno);
        return false;
    }
    bool ok = writeAll(fd, static_cast<const unsigned char*>(data), size) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        *error = describe(path, "cannot write", code);
    }
    return ok;
}

fs::path makeStagingFolder(const fs::path& target, std::string* error) {
    const fs::path absolute = fs::absolute(target).lexically_normal();
    const fs::path parent = absolute.parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    const fs::path staged = temporaryBeside(absolute);
    if (::mkdir(staged.c_str(), 0777) != 0) {
        *error = describe(target, "cannot create a folder beside", errno);
        return {};
    }
    return staged;
}

std::string inputFolderFault(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return "";
    return fs::exists(folder, ec) ? ": not a folder" : ": no such folder";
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

bool isAbsentOrEmptyFolder(const fs::path& target) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return true;
    return fs::is_directory(target, ec) && fs::is_empty(target, ec);
}

void discardStagingFolder(const fs::path& staged) {
    std::error_code ec;
    if (!staged.empty()) fs::remove_all(staged, ec);
}

void discardStagingFolder(const fs::path& staged, const fs::path& target, std::string* error) {
    discardStagingFolder(staged);
    const std::string from = staged.string();
    if (from.empty()) return;
    const std::string to = target.string();
    for (size_t at = error->find(from); at != std::string::npos; at = error->find(from, at + to.size()))
        error->replace(at, from.size(), to);
}

bool commitStagingFolder(const fs::path& staged, const fs::path& target, bool replace, std::string* error) {
    const fs::path absolute = fs::absolute(target).lexically_normal();
    std::error_code ec;
    if (!isAbsentOrEmptyFolder(absolute) && !replace) {
        discardStagingFolder(staged);
        *error = target.string() + ": exists and is not empty (use --force to replace it)";
        return false;
    }
    fs::path old;
    if (fs::exists(absolute, ec)) {
        old = temporaryBeside(absolute);
        if (::rename(absolute.c_str(), old.c_str()) != 0) {
            discardStagingFolder(staged);
            *error = describe(target, "cannot move the old folder aside", errno);
            return false;
        }
    }
    if (::rename(staged.c_str(), absolute.c_str()) != 0) {
        int code = errno;
        if (!old.empty()) ::rename(old.c_str(), absolute.c_str());
        discardStagingFolder(staged);
        *error = describe(target, "cannot put the new folder in place", code);
        return false;
    }
    if (!old.empty()) fs::remove_all(old, ec);
    return true;
}
