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

// Why the finished download is not in the folder under name.
std::string RenameFailure(const std::string& name, int error, const std::string& address) {
    return "cannot rename the download to " + name + " (" + std::strerror(error) + "): " + EscapeControls(address);
}

}  // namespace

// One image of the run: its file, and the address it is to end with (a later
// page may offer a larger size while a smaller one is under way).
struct TImageDownloader::TImage {
    std::string Name;     // its file in the folder
    std::string Wanted;   // the largest size asked for
    bool UnderWay = false;
    bool OnDisk = false;  // a size of it is in the folder: a larger one replaces it
    TState State = TState::Pending;
};

TImageDownloader::TImageDownloader(TImageDownloadOptions options, TReport report)
    : Options(std::move(options)),
      OnEvent(std::move(report)),
      Folder(OpenFolder(Options.Folder)),
      Names(Folder.Get(), Options.Folder.string()),
      Pool(std::make_unique<TTransferPool>(std::clamp(Options.Jobs, 1, MaxJobs), Options.Stop)) {}

void TImageDownloader::Add(std::string_view link) {
    const std::string address(TrimControls(link));
    if (address.empty()) return;
    const auto image = std::make_shared<TImage>();
    TNameChoice choice;
    {
        std::lock_guard<std::mutex> guard(Lock);
        choice = Names.Choose(address);
        if (choice.Kind == TNameChoice::TKind::SeenThisRun) return;
        ++Counts.Found;
        image->Name = choice.Name;
        image->Wanted = address;
        ImageOf[address] = image;
        if (choice.Kind == TNameChoice::TKind::AlreadySaved) {
            image->OnDisk = true;
            SetState(*image, TState::Skipped);
        } else {
            image->UnderWay = true;
            ++UnderWay;
        }
    }
    if (choice.Kind == TNameChoice::TKind::AlreadySaved) {
        Report({TImageEvent::TKind::Skipped, address, choice.Name, {}, 0, 0});
        return;
    }
    Fetch(image, address, choice.Name, 0, {});
}

void TImageDownloader::Replace(std::string_view oldLink, std::string_view newLink) {
    const std::string address(TrimControls(newLink));
    if (address.empty()) return;
    TImageRef image;
    std::string name;
    {
        std::lock_guard<std::mutex> guard(Lock);
        const auto old = ImageOf.find(std::string(TrimControls(oldLink)));
        if (old != ImageOf.end() && !ImageOf.count(address)) {
            image = old->second;
            ImageOf[address] = image;
            // An earlier run saved this size under the image's name already.
            const bool onDisk = !image->UnderWay && image->OnDisk && Names.Holds(image->Name, address);
            Names.Alias(address, image->Name);
            image->Wanted = address;
            // Under way: Arrived fetches the larger size once this one is done.
            if (image->UnderWay || onDisk) return;
            image->UnderWay = true;
            ++UnderWay;
            name = image->Name;
        }
    }
    if (!image) return Add(newLink);
    Fetch(image, address, name, 0, {});
}

void TImageDownloader::Fetch(const TImageRef& image, const std::string& address, const std::string& name, int waits,
                             std::chrono::steady_clock::time_point notBefore) {
    // A ".part" left by an earlier run that was cut off, whatever it is (a
    // link too), goes; the download makes its own.
    RemoveQuietly(PartName(name), Folder.Get());
    TTransferRequest request{address, PartName(name), Options.Transfer, notBefore, Folder.Get()};
    Pool->Start(std::move(request), [this, image, address, name, waits](const TTransferOutcome& outcome) {
        Arrived(image, address, name, waits, outcome);
    });
}

void TImageDownloader::Arrived(const TImageRef& image, const std::string& address, const std::string& name, int waits,
                               const TTransferOutcome& outcome) {
    if (!outcome.Ok && !outcome.Stopped && WaitAndRetry(image, address, name, waits, outcome)) return;
    // Only this transfer changes the image while it is under way.
    TImageEvent event = Place(*image, address, name, outcome);
    std::string larger, largerName;  // a larger size asked for meanwhile, fetched next
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (event.Kind == TImageEvent::TKind::Saved && !Names.Saved(address, event.Name)) {
            // Saved, but a later run would not know: said as a failure.
            event.Kind = TImageEvent::TKind::Failed;
            event.Cause = "saved as " + event.Name + " but not recorded in " + std::string(ImageRecordName) + " (" +
                          std::strerror(errno) + "): " + EscapeControls(address);
        }
        if (event.Kind == TImageEvent::TKind::Saved) {
            image->Name = event.Name;
            image->OnDisk = true;
            SetState(*image, TState::Saved);
            Counts.Bytes += outcome.Bytes;
        } else if (outcome.Stopped) {
            // A smaller size saved before stays counted as it was.
            if (!image->OnDisk) SetState(*image, TState::Stopped);
        } else {
            SetState(*image, TState::Failed);  // not at the size last asked for
        }
        if (!outcome.Stopped && image->Wanted != address) larger = image->Wanted;
        image->UnderWay = !larger.empty();
        largerName = image->Name;
    }
    if (!outcome.Stopped) Report(event);
    if (!larger.empty()) return Fetch(image, larger, largerName, 0, {});
    std::lock_guard<std::mutex> guard(Lock);
    if (--UnderWay == 0) Idle.notify_all();
}

TImageEvent TImageDownloader::Place(const TImage& image, const std::string& address, const std::string& name,
                                    const TTransferOutcome& outcome) {
    TImageEvent event{TImageEvent::TKind::Failed, address, name, outcome.Cause, outcome.Bytes, 0};
    if (!outcome.Ok) return event;
    if (image.OnDisk) {
        // A larger size: in place of the smaller one, which is this image's
        // own file, under its name.
        if (::renameat(Folder.Get(), PartName(name).c_str(), Folder.Get(), name.c_str()) == 0) {
            event.Kind = TImageEvent::TKind::Saved;
        } else {
            event.Cause = RenameFailure(name, errno, address);
            RemoveQuietly(PartName(name), Folder.Get());
        }
        return event;
    }
    // An address without an ending is named from where it led; an image
    // whose first bytes say another type than its name, by them.
    std::string saveAs;
    {
        std::lock_guard<std::mutex> guard(Lock);
        saveAs = Names.Redirected(address, name, outcome.FinalUrl);
    }
    saveAs = NameByContent(address, name, saveAs);
    event.Name = saveAs;
    if (MoveIntoName(Folder.Get(), PartName(name), saveAs)) {
        event.Kind = TImageEvent::TKind::Saved;
        return event;
    }
    const int error = errno;
    RemoveQuietly(PartName(name), Folder.Get());
    event.Cause = error == EEXIST ? "something else took the name " + saveAs + ": " + EscapeControls(address)
                                  : RenameFailure(saveAs, error, address);
    return event;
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
bool TImageDownloader::WaitAndRetry(const TImageRef& image, const std::string& address, const std::string& name,
                                    int waits, const TTransferOutcome& outcome) {
    if (!outcome.RetryAfterSeconds || waits >= Options.MaxWaits) return false;
    const int seconds = *outcome.RetryAfterSeconds;
    // Images may come from any host, so the wait names no service.
    Report({TImageEvent::TKind::Waiting, address, name, WaitReason("the server", outcome.HttpStatus), 0, seconds});
    Fetch(image, address, name, waits + 1, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
    return true;
}

void TImageDownloader::SetState(TImage& image, TState state) {
    auto counter = [this](TState of) -> int* {
        switch (of) {
        case TState::Saved: return &Counts.Saved;
        case TState::Skipped: return &Counts.Skipped;
        case TState::Failed: return &Counts.Failed;
        case TState::Stopped: return &Counts.Stopped;
        case TState::Pending: break;
        }
        return nullptr;
    };
    if (int* from = counter(image.State)) --*from;
    if (int* to = counter(state)) ++*to;
    image.State = state;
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
