#include "ImageDownloader.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>

#include "HarvestTexts.h"
#include "ImageType.h"
#include "RemoveQuietly.h"
#include "RetryAfter.h"
#include "TerminalText.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

// The folder, made when missing, opened once: every file of the run is made
// relative to it, so swapping its name for a link later sends nothing
// elsewhere. The folder named itself may not be a symbolic link.
TFd OpenFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    TFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened) return opened;
    const bool link = std::filesystem::is_symlink(folder);
    throw THarvestError("Cannot make the download folder " + folder.string() + ": " +
                        (link ? std::string("it is a symbolic link (to use where it leads, end the name with /)")
                              : error ? error.message() : std::string(std::strerror(errno))));
}

std::string PartName(const std::string& name) { return name + ".part"; }

// Gives the finished download its name, never replacing an entry that holds
// it. False with errno set (EEXIST when the name is taken).
bool MoveIntoName(int folder, const std::string& part, const std::string& name) {
    if (::renameat2(folder, part.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link fails on a taken name too.
    if (::linkat(folder, part.c_str(), folder, name.c_str(), 0) != 0) return false;
    RemoveQuietly(part, folder);
    return true;
}

}  // namespace

TImageDownloader::TImageDownloader(TImageDownloadOptions options, TReport report)
    : Options(std::move(options)),
      OnEvent(std::move(report)),
      Folder(OpenFolder(Options.Folder)),
      Names(Folder.Get(), Options.Folder.string()),
      Pool(std::make_unique<TTransferPool>(std::clamp(Options.Jobs, 1, MaxJobs), Options.Stop)) {}

void TImageDownloader::Add(std::string_view link) {
    const std::string address(TrimControls(link));
    if (address.empty()) return;
    TNameChoice choice;
    {
        std::lock_guard<std::mutex> guard(Lock);
        choice = Names.Choose(address);
        if (choice.Kind == TNameChoice::TKind::SeenThisRun) return;
        ++Counts.Found;
        if (choice.Kind == TNameChoice::TKind::AlreadySaved)
            ++Counts.Skipped;
        else
            ++UnderWay;
    }
    if (choice.Kind == TNameChoice::TKind::AlreadySaved) {
        Report({TImageEvent::TKind::Skipped, address, choice.Name, {}, 0, 0});
        return;
    }
    Fetch(address, choice.Name, 0, {});
}

void TImageDownloader::Fetch(const std::string& address, const std::string& name, int waits,
                             std::chrono::steady_clock::time_point notBefore) {
    // A ".part" left by an earlier run that was cut off, whatever it is (a
    // link too), goes; the download makes its own.
    RemoveQuietly(PartName(name), Folder.Get());
    TTransferRequest request{address, PartName(name), Options.Transfer, notBefore, Folder.Get()};
    Pool->Start(std::move(request), [this, address, name, waits](const TTransferOutcome& outcome) {
        Arrived(address, name, waits, outcome);
    });
}

void TImageDownloader::Arrived(const std::string& address, const std::string& name, int waits,
                               const TTransferOutcome& outcome) {
    if (!outcome.Ok && !outcome.Stopped && WaitAndRetry(address, name, waits, outcome)) return;

    // An address without an ending is named from where it led; an image
    // whose first bytes say another type than its name, by them.
    std::string saveAs = name;
    if (outcome.Ok) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            saveAs = Names.Redirected(address, name, outcome.FinalUrl);
        }
        saveAs = NameByContent(address, name, saveAs);
    }
    TImageEvent event{TImageEvent::TKind::Saved, address, saveAs, {}, outcome.Bytes, 0};
    if (!outcome.Ok) {
        event.Kind = TImageEvent::TKind::Failed;
        event.Cause = outcome.Cause;
    } else if (!MoveIntoName(Folder.Get(), PartName(name), saveAs)) {
        const int error = errno;
        RemoveQuietly(PartName(name), Folder.Get());
        event.Kind = TImageEvent::TKind::Failed;
        event.Cause = (error == EEXIST ? "something else took the name " + saveAs
                                       : "cannot rename the download to " + saveAs + " (" + std::strerror(error) + ")") +
                      ": " + EscapeControls(address);
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (event.Kind == TImageEvent::TKind::Saved && !Names.Saved(address, saveAs)) {
            // Saved, but a later run would not know: said as a failure.
            event.Kind = TImageEvent::TKind::Failed;
            event.Cause = "saved as " + saveAs + " but not recorded in " + std::string(ImageRecordName) + " (" +
                          std::strerror(errno) + "): " + EscapeControls(address);
        }
        if (event.Kind == TImageEvent::TKind::Saved) {
            ++Counts.Saved;
            Counts.Bytes += outcome.Bytes;
        } else if (outcome.Stopped) {
            ++Counts.Stopped;
        } else {
            ++Counts.Failed;
        }
    }
    if (!outcome.Stopped) Report(event);
    std::lock_guard<std::mutex> guard(Lock);
    if (--UnderWay == 0) Idle.notify_all();
}

// The name a complete image (in partName's part file) is saved under: name,
// unless its first bytes show a type name's ending does not say.
std::string TImageDownloader::NameByContent(const std::string& address, const std::string& partName,
                                            const std::string& name) {
    std::string head(ImageHeadBytes, '\0');
    // Read where it was made: relative to the folder, never through a link.
    const TFd part(::openat(Folder.Get(), PartName(partName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const ssize_t got = part ? ::read(part.Get(), head.data(), head.size()) : 0;
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    const std::string_view ending = EndingOfContent(head);
    if (ending.empty() || NameSaysType(name, ending)) return name;
    std::lock_guard<std::mutex> guard(Lock);
    return Names.Retype(address, name, ending);
}

// A 429 or 503 with waits left: fetched again once the wait is over.
bool TImageDownloader::WaitAndRetry(const std::string& address, const std::string& name, int waits,
                                    const TTransferOutcome& outcome) {
    if (!outcome.RetryAfterSeconds || waits >= Options.MaxWaits) return false;
    const int seconds = *outcome.RetryAfterSeconds;
    // Images may come from any host, so the wait names no service.
    Report({TImageEvent::TKind::Waiting, address, name, WaitReason("the server", outcome.HttpStatus), 0, seconds});
    Fetch(address, name, waits + 1, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
    return true;
}

void TImageDownloader::Report(const TImageEvent& event) {
    if (OnEvent) OnEvent(event);
}

TImageTotals TImageDownloader::Finish() {
    std::unique_lock<std::mutex> guard(Lock);
    Idle.wait(guard, [&] { return UnderWay == 0; });
    return Counts;
}

TImageTotals TImageDownloader::Totals() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Counts;
}

}  // namespace gleanwright
