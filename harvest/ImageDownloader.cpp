#include "ImageDownloader.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "HarvestTexts.h"
#include "ImageType.h"
#include "RetryAfter.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

std::filesystem::path MadeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error))
        throw THarvestError("Cannot make the download folder " + folder.string() + ": " +
                            (error ? error.message() : "not a folder"));
    return folder;
}

std::filesystem::path PartFile(const std::filesystem::path& folder, const std::string& name) {
    return folder / (name + ".part");
}

}  // namespace

TImageDownloader::TImageDownloader(TImageDownloadOptions options, TReport report)
    : Options(std::move(options)),
      OnEvent(std::move(report)),
      Names(MadeFolder(Options.Folder)),
      Pool(std::make_unique<TTransferPool>(std::clamp(Options.Jobs, 1, MaxTransferJobs), Options.Cancel)) {}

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
    TTransferRequest request{address, PartFile(Options.Folder, name), Options.Transfer, notBefore};
    Pool->Start(std::move(request), [this, address, name, waits](const TTransferOutcome& outcome) {
        Arrived(address, name, waits, outcome);
    });
}

void TImageDownloader::Arrived(const std::string& address, const std::string& name, int waits,
                               const TTransferOutcome& outcome) {
    if (!outcome.Ok && !outcome.Cancelled && WaitAndRetry(address, name, waits, outcome)) return;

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
    } else if (std::error_code error;
               std::filesystem::rename(PartFile(Options.Folder, name), Options.Folder / saveAs, error), error) {
        std::filesystem::remove(PartFile(Options.Folder, name), error);
        event.Kind = TImageEvent::TKind::Failed;
        event.Cause = "cannot rename the download to " + saveAs + ": " + address;
    }
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (event.Kind == TImageEvent::TKind::Saved) {
            Names.Saved(address, saveAs);
            ++Counts.Saved;
            Counts.Bytes += outcome.Bytes;
        } else if (outcome.Cancelled) {
            ++Counts.Stopped;
        } else {
            ++Counts.Failed;
        }
    }
    if (!outcome.Cancelled) Report(event);
    std::lock_guard<std::mutex> guard(Lock);
    if (--UnderWay == 0) Idle.notify_all();
}

// The name a complete image (in partName's part file) is saved under: name,
// unless its first bytes show a type name's ending does not say.
std::string TImageDownloader::NameByContent(const std::string& address, const std::string& partName,
                                            const std::string& name) {
    std::string head(ImageHeadBytes, '\0');
    std::ifstream part(PartFile(Options.Folder, partName), std::ios::binary);
    part.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(part.gcount()));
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
