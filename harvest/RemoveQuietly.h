// Removing a file that may already be gone, where nothing more can be done
// about a failure: a page or a half download being cleared away.
#pragma once

#include <filesystem>

namespace gleanwright {

// Removes file; with folder (an open folder's descriptor), file is a name in
// that folder, removed without following a link. Errors are ignored.
void RemoveQuietly(const std::filesystem::path& file, int folder = -1);

}  // namespace gleanwright
