#include "StoppableWrite.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace gleanwright {

namespace {

constexpr int StopCheckMilliseconds = 100;

bool MayBlock(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

// True once fd has room; false when stopped first (errno EINTR) or poll failed.
bool WaitForRoom(int fd, const std::atomic<bool>* stop) {
    pollfd ready{fd, POLLOUT, 0};
    for (int timeout = 0;; timeout = StopCheckMilliseconds) {
        const int got = ::poll(&ready, 1, timeout);
        if (got > 0) return true;  // room, or an error the write will report
        if (got < 0 && errno != EINTR) return false;
        if (stop && stop->load()) {
            errno = EINTR;
            return false;
        }
    }
}

}  // namespace

bool WriteUnlessStopped(int fd, std::string_view text, const std::atomic<bool>* stop, off_t offset) {
    const bool mayBlock = MayBlock(fd);
    while (!text.empty()) {
        if (mayBlock && !WaitForRoom(fd, stop)) return false;
        // A pipe takes PIPE_BUF bytes at once whenever poll says it has room.
        const std::size_t size = mayBlock ? std::min<std::size_t>(text.size(), PIPE_BUF) : text.size();
        const ssize_t written = offset >= 0 ? ::pwrite(fd, text.data(), size, offset) : ::write(fd, text.data(), size);
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (stop && stop->load()) return false;
            continue;
        }
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
        if (offset >= 0) offset += written;
    }
    return true;
}

}  // namespace gleanwright
