#include "ImageNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "HarvestTexts.h"
#include "SafeFileName.h"
#include "StoppableWrite.h"

namespace gleanwright {

namespace {

bool Recordable(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

// What the folder holds under a name, a symbolic link not followed: a name
// that cannot be looked up counts as held.
enum class TEntry { None, File, Other };

TEntry EntryAt(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? TEntry::None : TEntry::Other;
    return S_ISREG(info.st_mode) ? TEntry::File : TEntry::Other;
}

}  // namespace

TImageNames::TImageNames(int folder, const std::string& folderName)
    : Folder(folder),
      Record(::openat(folder, std::string(ImageRecordName).c_str(),
                      O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) {
    if (!Record)
        throw THarvestError("Cannot use the download folder " + folderName + ": its record " +
                            std::string(ImageRecordName) + " cannot be opened (" + std::strerror(errno) + ")");
    // A pipe there would read as empty and, once full, hold every write.
    struct stat info {};
    if (::fstat(Record.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw THarvestError("Cannot use the download folder " + folderName + ": its record " +
                            std::string(ImageRecordName) + " is not a regular file");
    const std::string text = ReadAll(Record.Get());
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
        std::string name = line.substr(0, tab);
        if (name != SafeFileName(name)) continue;  // a hand-edited line may not point outside
        Names.insert(name);
        NameOf[line.substr(tab + 1)] = std::move(name);
    }
}

bool TImageNames::Taken(const std::string& name) const {
    return Names.count(name) != 0 || EntryAt(Folder, name) != TEntry::None;
}

TNameChoice TImageNames::Choose(const std::string& address) {
    if (!ThisRun.insert(address).second) return {TNameChoice::TKind::SeenThisRun, NameOf[address]};
    const auto known = NameOf.find(address);
    if (known != NameOf.end()) {
        switch (EntryAt(Folder, known->second)) {
        case TEntry::File: return {TNameChoice::TKind::AlreadySaved, known->second};
        case TEntry::None: return {TNameChoice::TKind::Fetch, known->second};
        case TEntry::Other: break;  // taken by something else since: a new name
        }
    }
    return {TNameChoice::TKind::Fetch, Give(address, SafeFileName(address))};
}

std::string TImageNames::Retype(const std::string& address, const std::string& name, std::string_view ending) {
    // The old name stays taken: its part file is there until the image is
    // renamed, and another image given that name would remove it.
    return Give(address, RetypedFileName(name, ending));
}

// base, or base numbered past the names that are taken, now address's.
std::string TImageNames::Give(const std::string& address, const std::string& base) {
    std::string name = base;
    for (int n = 2; Taken(name); ++n) name = NumberedFileName(base, n);
    NameOf[address] = name;
    Names.insert(name);
    return name;
}

std::string TImageNames::Redirected(const std::string& address, const std::string& name, const std::string& finalUrl) {
    if (finalUrl.empty() || finalUrl == address || name.find('.') != std::string::npos) return name;
    const std::string base = SafeFileName(finalUrl);
    return base == name ? name : Give(address, base);
}

bool TImageNames::Holds(const std::string& name, const std::string& address) const {
    const auto known = NameOf.find(address);
    return known != NameOf.end() && known->second == name;
}

void TImageNames::Alias(const std::string& address, const std::string& name) {
    NameOf[address] = name;
    ThisRun.insert(address);
}

bool TImageNames::Saved(const std::string& address, const std::string& name) {
    if (!Recordable(address) || !Recordable(name)) return true;
    return WriteUnlessStopped(Record.Get(), name + '\t' + address + '\n', nullptr);
}

}  // namespace gleanwright
