/*
 * Creates a uniquely named temporary folder for a run's page file and deletes it with its contents
 * on destruction.
 */
#include "PageDir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "HarvestTexts.h"

namespace gleanwright {

TPageDir::TPageDir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string templ = (base / "gleanwright-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so templ holds the real folder name afterwards.
    if (!mkdtemp(templ.data()))
        throw THarvestError("Cannot create a temporary folder in " + base.string() + ": " +
                            std::strerror(errno));
    Dir = templ;
}

TPageDir::~TPageDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
}

std::filesystem::path TPageDir::PageFile() const { return Dir / std::string(TempPageFileName); }

}  // namespace gleanwright
