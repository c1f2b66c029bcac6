// Writing to a descriptor whose reader may never read (a pipe, a FIFO, a
// terminal held by flow control): a stop must not wait for it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string_view>

namespace gleanwright {

// Writes all of text to fd: at offset when offset >= 0, else at the current
// position. A regular file is written straight away; anything else only once
// poll says it has room, a pipe's atomic size at a time, so that stop (may be
// null) is looked at every 100 ms while the reader keeps it waiting. Text
// that fits goes out even after a stop. False with errno set when a write
// failed, errno EINTR when stopped first.
bool WriteUnlessStopped(int fd, std::string_view text, const std::atomic<bool>* stop, off_t offset = -1);

}  // namespace gleanwright
