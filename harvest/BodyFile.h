// The file a download writes its body into: made when the download starts,
// removed again unless the download completes and keeps it, so that a failed
// or stopped download leaves nothing behind.
#pragma once

#include <cstdio>
#include <filesystem>

namespace gleanwright {

class TBodyFile {
public:
    // Creates or replaces path. With folder (an open folder's descriptor),
    // path is a name in that folder made anew: a name something already
    // holds, a link included, is not opened (errno EEXIST).
    explicit TBodyFile(std::filesystem::path path, int folder = -1);
    // Closes the file and removes it, unless kept.
    ~TBodyFile();
    TBodyFile(const TBodyFile&) = delete;
    TBodyFile& operator=(const TBodyFile&) = delete;

    explicit operator bool() const { return File != nullptr; }
    std::FILE* Get() const { return File; }
    // Why it could not be made (an errno); 0 when it was.
    int OpenError() const { return OpenErrno; }
    // Closes it: false, errno set, when its last bytes could not be written.
    bool Close();
    // The file stays when this object goes.
    void Keep() { Kept = true; }

private:
    const std::filesystem::path Path;
    const int Folder;
    std::FILE* File = nullptr;
    int OpenErrno = 0;
    bool Kept = false;
};

}  // namespace gleanwright
