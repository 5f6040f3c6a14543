// A staged output put in its target's place, with or without an atomic
// exchange (swap_in.h).
#include "swap_in.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Counts the temporaries and asides this process names, so two never share a name.
std::atomic<unsigned> nameCount{0};

// How much of a target's name its temporary keeps, and its aside.
constexpr size_t kNameKept = 32;
constexpr size_t kAsideNameKept = 200;

#if defined(RENAME_NOREPLACE)
constexpr unsigned kNoReplace = RENAME_NOREPLACE, kExchange = RENAME_EXCHANGE;
#else
constexpr unsigned kNoReplace = 1, kExchange = 2;
#endif

// renameat2 within one folder, where the C library has it; elsewhere (the
// browser build) "not supported", which the callers answer with plain calls.
int renameIn(int dirFd, const char* from, const char* to, unsigned flags) {
#if defined(RENAME_NOREPLACE)
    return ::renameat2(dirFd, from, dirFd, to, flags);
#else
    (void)dirFd, (void)from, (void)to, (void)flags;
    errno = EINVAL;
    return -1;
#endif
}

bool unsupported(int code) { return code == EINVAL || code == ENOSYS; }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether text is "PID-N" with PID a process that is not running.
bool deadRun(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == text.size() ||
        text.find_first_not_of("0123456789-") != std::string::npos || text.find('-', dash + 1) != std::string::npos)
        return false;
    const long pid = std::strtol(text.substr(0, dash).c_str(), nullptr, 10);
    return pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
}  // namespace

std::string cutName(const std::string& name, size_t bytes) {
    if (name.size() <= bytes) return name;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

std::string temporaryName(const std::string& name) {
    return "." + cutName(name, kNameKept) + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(nameCount++);
}

std::string asideName(const std::string& name) {
    return cutName(name, kAsideNameKept) + ".old-" + std::to_string(::getpid()) + "-" + std::to_string(nameCount++);
}

bool moveNoReplace(int dirFd, const char* from, const char* to) {
    if (renameIn(dirFd, from, to, kNoReplace) == 0) return true;
    if (!unsupported(errno)) return false;
    struct stat st;
    if (::fstatat(dirFd, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        // A second name that cannot replace anything, then the first one gone.
        if (::linkat(dirFd, from, dirFd, to, 0) == 0) {
            ::unlinkat(dirFd, from, 0);  // should it stay, it is a second name, registered or the caller's
            return true;
        }
        if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)) return false;
    }
    // A folder (or a file system without hard links): looked at, then
    // renamed. A folder put at to in between is replaced only when empty
    // (rename refuses a full one), a file not at all (ENOTDIR, EISDIR).
    if (::fstatat(dirFd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT && ::renameat(dirFd, from, dirFd, to) == 0;
}

bool exchangeIn(int dirFd, const char* a, const char* b) { return renameIn(dirFd, a, b, kExchange) == 0; }

bool replaceFileWithoutExchange(int dirFd, const std::string& temp, const std::string& name, const OldCheck& check,
                                std::string* aside, std::string* refusal) {
    aside->clear();
    std::string linked;
    for (int tries = 0; tries < 100 && linked.empty(); ++tries) {
        const std::string candidate = asideName(name);
        if (::linkat(dirFd, name.c_str(), dirFd, candidate.c_str(), 0) == 0) linked = candidate;
        else if (errno != EEXIST) return false;
    }
    if (linked.empty()) {
        errno = EEXIST;
        return false;
    }
    *refusal = check(linked);
    struct stat old, now;
    bool same = ::fstatat(dirFd, linked.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(old, now);
    if (refusal->empty() && !same) {
        *refusal = "changed while the new one was put in its place; it is not replaced";
    }
    if (!refusal->empty()) {
        ::unlinkat(dirFd, linked.c_str(), 0);
        return false;
    }
    if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
        const int code = errno;
        ::unlinkat(dirFd, linked.c_str(), 0);
        errno = code;
        return false;
    }
    *aside = linked;
    return true;
}

bool replaceFolderWithoutExchange(int dirFd, const std::string& temp, const std::string& name, std::string* aside) {
    aside->clear();
    std::string moved;
    for (int tries = 0; tries < 100 && moved.empty(); ++tries) {
        const std::string candidate = asideName(name);
        if (moveNoReplace(dirFd, name.c_str(), candidate.c_str())) moved = candidate;
        else if (errno != EEXIST) return false;
    }
    if (moved.empty()) {
        errno = EEXIST;
        return false;
    }
    if (moveNoReplace(dirFd, temp.c_str(), name.c_str())) {
        *aside = moved;
        return true;
    }
    const int code = errno;
    if (!moveNoReplace(dirFd, moved.c_str(), name.c_str())) *aside = moved;
    errno = code;
    return false;
}

std::vector<std::string> leftoversBeside(int dirFd, const std::string& name) {
    std::vector<std::string> found;
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return found;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return found;
    }
    const std::string hidden = "." + cutName(name, kNameKept) + ".tmp-";
    const std::string visible = cutName(name, kAsideNameKept) + ".old-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        for (const std::string& head : {hidden, visible}) {
            if (entryName.size() > head.size() && entryName.compare(0, head.size(), head) == 0 &&
                deadRun(entryName.substr(head.size())))
                found.push_back(entryName);
        }
    }
    ::closedir(dir);
    return found;
}
