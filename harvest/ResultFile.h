// The result file of a run: the list of links, one a line, CR LF each.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

#include "Fd.h"

namespace gleanwright {

// Kept current after every page, and never worse than before the run:
// - the file is locked (flock) for the whole run, so a second run on it fails
//   at once instead of tearing its lines;
// - a replacement is written beside the file and renamed over it, so the old
//   list stays whole until the new one is;
// - an append that fails (a full disk) is cut back to the end of the last
//   complete write, so no half line is left.
// A run that writes nothing leaves the file as it found it. Every failure
// throws THarvestError naming the file.
class TResultFile {
public:
    // Takes the lock. stop (may be null), once true, ends a write that a
    // pipe's reader keeps waiting (the write then fails as interrupted).
    explicit TResultFile(std::string fileName, const std::atomic<bool>* stop = nullptr);
    ~TResultFile();
    TResultFile(const TResultFile&) = delete;
    TResultFile& operator=(const TResultFile&) = delete;

    // The file then holds exactly these lines.
    void ReplaceAll(const std::vector<std::string>& lines);

    // Adds the lines found since the last write (the run's first write
    // replaces the file); the file then holds exactly every line added during
    // the run.
    void Append(const std::vector<std::string>& lines);

    const std::string& FileName() const { return Name; }

    // False for a device or a pipe: what is written there stays written, so
    // ReplaceAll only adds the lines once more.
    bool Rewritable() const { return !InPlace; }

private:
    void ReplaceByRename(const std::string& text);
    [[noreturn]] void Fail(int error) const;

    std::string Name;         // as given, for messages
    std::string Path;         // where it is written: a symbolic link followed
    TFd File;                 // the current file, locked
    bool Created = false;     // made empty for the lock and not written since
    bool Written = false;     // the run has written it
    bool InPlace = false;     // a device or a pipe: written straight into
    off_t Committed = 0;      // end of the last complete write
    const std::atomic<bool>* Stop;
};

}  // namespace gleanwright
