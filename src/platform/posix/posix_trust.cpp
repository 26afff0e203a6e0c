// The trust rule of a process with rights: who started it, and whether a path is one that no
// other account can change (systemd-tmpfiles' "unsafe path transition" rule, links included).
#include "platform/posix/posix_trust.h"

#include "platform/posix/descriptor.h"
#include "platform/posix/posix_platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace spylerom::platform {

namespace {

// How many links a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

Error refusal(ErrorCode code, const std::string& text) {
    Error err;
    err.code = code;
    err.message = text;
    return err;
}

// Whether a variable names a user id other than uid (a caller that sudo or pkexec ran us for).
bool namesAnotherAccount(const char* name, uid_t uid) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return false;
    char* end = nullptr;
    const unsigned long id = std::strtoul(value, &end, 10);
    // A value that is no number is still another account's doing.
    return *end != '\0' || id != static_cast<unsigned long>(uid);
}

void pushNames(std::deque<std::string>& names, const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

std::string whyNot(const struct stat& st) {
    if (st.st_uid != geteuid() && st.st_uid != 0)
        return "owned by another account (uid " + std::to_string(st.st_uid) + ")";
    return "writable by others";
}

} // namespace

bool ownedSafely(const struct stat& st, bool onTheWay) {
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return false;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return onTheWay && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && st.st_uid == 0;
}

Rights PosixPlatform::rights() const {
    const uid_t effective = geteuid();
    if (effective != getuid() || namesAnotherAccount("SUDO_UID", effective) ||
        namesAnotherAccount("PKEXEC_UID", effective))
        return Rights::Elevated;
    return effective == 0 ? Rights::Root : Rights::Ordinary;
}

bool runsWithRights() {
    return sys().rights() != Rights::Ordinary;
}

bool PosixPlatform::trustedPath(const std::string& path, Error& err) const {
    return rights() == Rights::Ordinary || walkTrusted(path, false, err);
}

bool walkTrusted(const std::string& path, bool writeInto, Error& err) {
    std::deque<std::string> names;
    pushNames(names, path.empty() || path.front() != '/' ? sys().currentFolder() + "/" + path : path);
    Descriptor fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !ownedSafely(st, true)) {
        err = refusal(kErrorAccessDenied, "/ is " + whyNot(st));
        return false;
    }
    std::string reached; // the path walked so far, for the message
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".")
            continue;
        const bool last = names.empty();
        if (fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            err = errorFromErrno(errno);
            return false;
        }
        reached += "/" + name;
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only when it is ours or root's: its folder was already found
            // to be one no one else can change, so no one else can have put it there.
            if (st.st_uid != geteuid() && st.st_uid != 0) {
                err = refusal(kErrorAccessDenied, reached + " is a link " + whyNot(st));
                return false;
            }
            char target[PATH_MAX] = {};
            const ssize_t length = readlinkat(fd.get(), name.c_str(), target, sizeof target - 1);
            if (length <= 0 || ++links > kMaxLinks) {
                err = errorFromErrno(length <= 0 ? errno : ELOOP);
                return false;
            }
            const std::string to(target, static_cast<std::size_t>(length));
            if (to.front() == '/') {
                fd.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                reached.clear();
            }
            pushNames(names, to);
            continue;
        }
        const int next = ::openat(fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 || fstat(next, &st) != 0) {
            err = errorFromErrno(errno);
            if (next >= 0)
                ::close(next);
            return false;
        }
        fd.reset(next);
        if (!ownedSafely(st, !last || writeInto)) {
            err = refusal(kErrorAccessDenied, reached + " is " + whyNot(st));
            return false;
        }
        if (!last && !S_ISDIR(st.st_mode)) {
            err = errorFromErrno(ENOTDIR);
            return false;
        }
    }
    return true;
}

int openRegularFile(const std::string& path, int flags, Error& err, mode_t mode) {
    // O_NONBLOCK: a FIFO at the name must not keep the program waiting for a writer.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int failure = errno;
        err = errorFromErrno(failure);
        if (failure == ELOOP)
            err.message = path + " is a link";
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        err = errorFromErrno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        err = refusal(
            kErrorInvalidParameter,
            path + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file (a FIFO or a device)"));
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errorFromErrno(errno);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool writableFolderFor(const std::string& path, Error& err) {
    return !runsWithRights() || walkTrusted(folderOf(sys().fullPath(path)), true, err);
}

} // namespace spylerom::platform
