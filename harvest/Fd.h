// An open file descriptor that is closed when its owner goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace gleanwright {

class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() { Close(); }
    // The source is left at -1, so exactly one owner closes the descriptor.
    TFd(TFd&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    TFd& operator=(TFd&& other) noexcept {
        // Without this test a self-move would close the descriptor it is meant to keep.
        if (this != &other) {
            Close();
            Fd = std::exchange(other.Fd, -1);
        }
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return Fd; }
    // 0 is a valid descriptor, so only negative values count as none.
    explicit operator bool() const { return Fd >= 0; }

private:
    void Close() {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
    }
    int Fd = -1;
};

}  // namespace gleanwright
