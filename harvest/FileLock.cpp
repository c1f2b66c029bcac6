#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace gleanwright {

namespace {

// The name may be replaced or removed between open and flock; a few rounds
// settle it unless something renames files there without end.
constexpr int LockAttempts = 100;

// The name may come and go between the two opens; a few rounds settle it.
constexpr int OpenAttempts = 10;

TFd OpenOrCreate(const std::string& path, bool& created) {
    for (int attempt = 0; attempt < OpenAttempts; ++attempt) {
        TFd made(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (made || errno != EEXIST) {
            created = static_cast<bool>(made);
            return made;
        }
        TFd found(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        if (found || errno != ENOENT) {
            created = false;
            return found;
        }
    }
    errno = EAGAIN;
    return TFd();
}

}  // namespace

ELock LockByName(const std::string& path, TFd& file, bool& created) {
    for (int attempt = 0; attempt < LockAttempts; ++attempt) {
        TFd opened = OpenOrCreate(path, created);
        if (!opened) return ELock::Failed;
        struct stat info {};
        if (::fstat(opened.Get(), &info) != 0) return ELock::Failed;
        if (!S_ISREG(info.st_mode)) {
            file = std::move(opened);
            return ELock::NotRegular;
        }
        if (::flock(opened.Get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? ELock::Busy : ELock::Failed;
        if (NamesFile(path, opened)) {
            file = std::move(opened);
            return ELock::Locked;
        }
        // Locked a file that its holder has just replaced or removed: try the
        // name again.
    }
    return ELock::Busy;
}

bool LockNew(const TFd& file) { return ::flock(file.Get(), LOCK_EX | LOCK_NB) == 0; }

bool NamesFile(const std::string& path, const TFd& file) {
    struct stat named {}, opened {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(file.Get(), &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

}  // namespace gleanwright
