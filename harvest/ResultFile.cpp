#include "ResultFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "FileLock.h"
#include "RemoveQuietly.h"
#include "HarvestTexts.h"
#include "StoppableWrite.h"

namespace gleanwright {

namespace {

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Replacing a symbolic link's target, not the link: the link stays. A link
// to a file not there yet leads to where that file is to be made; a chain
// longer than the system follows is left for open to refuse.
std::string FileBehindLinks(const std::string& name) {
    constexpr int MaxLinks = 40;
    std::filesystem::path path = name;
    std::error_code error;
    for (int link = 0; link < MaxLinks && std::filesystem::is_symlink(path, error); ++link) {
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) return name;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

}  // namespace

TResultFile::TResultFile(std::string fileName, const std::atomic<bool>* stop)
    : Name(std::move(fileName)), Path(FileBehindLinks(Name)), Stop(stop) {
    switch (LockByName(Path, File, Created)) {
        case ELock::Locked:
            return;
        case ELock::NotRegular:
            InPlace = true;
            return;
        case ELock::Busy:
            throw THarvestError("The result file \"" + Name + "\" is being written by another run.");
        case ELock::Failed:
            Fail(errno);
    }
}

TResultFile::~TResultFile() {
    // Made only to hold the lock: the run ends as if it had never been.
    if (Created && !Written && NamesFile(Path, File)) RemoveQuietly(Path);
}

void TResultFile::ReplaceAll(const std::vector<std::string>& lines) {
    const std::string text = CrLfLines(lines);
    if (InPlace) {
        if (!WriteUnlessStopped(File.Get(), text, Stop)) Fail(errno);
    } else {
        ReplaceByRename(text);
    }
    Committed = static_cast<off_t>(text.size());
    Written = true;
}

void TResultFile::ReplaceByRename(const std::string& text) {
    struct stat old {};
    if (::fstat(File.Get(), &old) != 0) Fail(errno);
    std::string newName = Path + ".new-XXXXXX";
    TFd fresh(::mkostemp(newName.data(), O_CLOEXEC));
    if (!fresh) Fail(errno);
    // Locked before it takes the name, so the lock never lapses.
    const bool ok = LockNew(fresh) && ::fchmod(fresh.Get(), old.st_mode & 07777) == 0 &&
                    WriteUnlessStopped(fresh.Get(), text, Stop, 0) && ::fsync(fresh.Get()) == 0 &&
                    ::rename(newName.c_str(), Path.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        RemoveQuietly(newName);
        Fail(error);
    }
    File = std::move(fresh);
}

void TResultFile::Append(const std::vector<std::string>& lines) {
    if (!Written) {
        ReplaceAll(lines);
        return;
    }
    const std::string text = CrLfLines(lines);
    if (!WriteUnlessStopped(File.Get(), text, Stop, InPlace ? -1 : Committed)) {
        const int error = errno;
        // No half line stays; should cutting it fail too, the write's error is
        // still the one to report.
        if (!InPlace && ::ftruncate(File.Get(), Committed) != 0) Fail(error);
        Fail(error);
    }
    Committed += static_cast<off_t>(text.size());
}

void TResultFile::Fail(int error) const {
    std::string message = "Cannot write the result file \"" + Name + "\"";
    if (error != 0) message += std::string(": ") + std::strerror(error);
    throw THarvestError(message);
}

}  // namespace gleanwright
