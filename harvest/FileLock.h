// Exclusive locks (flock) on a file that its holder may replace by renaming a
// new file over it: the holder locks the new file before the rename, and a
// lock counts only while the name still leads to the locked file.
#pragma once

#include <string>

#include "Fd.h"

namespace gleanwright {

enum class ELock {
    Locked,      // the file is ours until it is closed
    NotRegular,  // a device or a pipe: opened, not locked (nothing to replace or cut)
    Busy,        // another holder has it
    Failed,      // errno says why
};

// Opens path read-write without waiting for anyone, creating it empty when it
// does not exist (created says so), and locks it.
ELock LockByName(const std::string& path, TFd& file, bool& created);

// Locks a file this process has just made, that nobody else can hold yet.
bool LockNew(const TFd& file);

// Whether path (following symbolic links) leads to the open file.
bool NamesFile(const std::string& path, const TFd& file);

}  // namespace gleanwright
