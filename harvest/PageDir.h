// The private folder that holds the downloaded page during a run.
#pragma once

#include <filesystem>

namespace gleanwright {

// Made with mkdtemp under the system's temporary folder (mode 0700, a fresh
// name), so no other user can plant or read the page file; removed with all it
// holds when the object goes, however the run ends.
class TPageDir {
public:
    TPageDir();  // throws THarvestError when the folder cannot be made
    ~TPageDir();
    TPageDir(const TPageDir&) = delete;
    TPageDir& operator=(const TPageDir&) = delete;

    const std::filesystem::path& Path() const { return Dir; }
    std::filesystem::path PageFile() const;  // Path() / "page.tmp"

private:
    std::filesystem::path Dir;
};

}  // namespace gleanwright
