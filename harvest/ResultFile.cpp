#include "ResultFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "HarvestTexts.h"

namespace gleanwright {

TResultFile::TResultFile(std::string fileName) : Name(std::move(fileName)) {}

void TResultFile::Append(const std::vector<std::string>& lines) {
    errno = 0;
    if (!Out.is_open()) {
        Out.open(Name, std::ios::binary | std::ios::out | std::ios::trunc);
        if (!Out) Fail();
    }
    for (const std::string& line : lines) {
        Out.write(line.data(), static_cast<std::streamsize>(line.size()));
        Out.write("\r\n", 2);
    }
    Out.flush();
    if (!Out) Fail();
}

void TResultFile::ReplaceAll(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // The new file keeps the old one's permissions (mkstemp would give 0600).
    struct stat old {};
    const mode_t mode = ::stat(Name.c_str(), &old) == 0 ? (old.st_mode & 0777) : 0644;

    std::string temporary = Name + ".XXXXXX";
    errno = 0;
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) Fail();
    bool written = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || std::rename(temporary.c_str(), Name.c_str()) != 0) {
        const int cause = errno;
        ::unlink(temporary.c_str());
        errno = cause;
        Fail();
    }
    if (Out.is_open()) Out.close();
    Out.clear();
    Out.open(Name, std::ios::binary | std::ios::out | std::ios::app);
    if (!Out) Fail();
}

void TResultFile::Fail() const {
    std::string message = "Can't write the result file \"" + Name + "\"";
    if (errno != 0) message += std::string(": ") + std::strerror(errno);
    throw THarvestError(message);
}

}  // namespace gleanwright
