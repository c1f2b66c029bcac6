#include "RemoveQuietly.h"

#include <fcntl.h>
#include <unistd.h>

namespace gleanwright {

void RemoveQuietly(const std::filesystem::path& file, int folder) {
    if (folder >= 0) {
        ::unlinkat(folder, file.c_str(), 0);
        return;
    }
    std::error_code ignored;  // a missing file is no error
    std::filesystem::remove(file, ignored);
}

}  // namespace gleanwright
