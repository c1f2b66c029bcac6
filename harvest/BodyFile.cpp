#include "BodyFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "RemoveQuietly.h"

namespace gleanwright {

namespace {

std::FILE* Open(const std::filesystem::path& path, int folder) {
    if (folder < 0) return std::fopen(path.c_str(), "wb");
    const int fd = ::openat(folder, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        RemoveQuietly(path, folder);  // made here, so it is ours to remove
        errno = error;
    }
    return file;
}

}  // namespace

TBodyFile::TBodyFile(std::filesystem::path path, int folder) : Path(std::move(path)), Folder(folder) {
    File = Open(Path, Folder);
    if (!File) OpenErrno = errno != 0 ? errno : EIO;
}

TBodyFile::~TBodyFile() {
    if (File) std::fclose(File);
    // Only a file this object made is removed (a name it could not make is
    // someone else's).
    if (OpenErrno == 0 && !Kept) RemoveQuietly(Path, Folder);
}

bool TBodyFile::Close() {
    if (!File) return true;
    const bool closed = std::fclose(File) == 0;
    File = nullptr;
    return closed;
}

}  // namespace gleanwright
