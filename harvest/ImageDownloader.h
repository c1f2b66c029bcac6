// Saves the images a run lists into a folder, several at once, while the
// pages are still being read: each address is handed over as it is found and
// fetched on the downloader's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Download.h"
#include "Fd.h"
#include "HarvestTexts.h"
#include "ImageNames.h"
#include "RetryAfter.h"
#include "TransferPool.h"

namespace gleanwright {

struct TImageDownloadOptions {
    std::filesystem::path Folder;  // made when missing; not a symbolic link
    int Jobs = 4;                  // images under way at once, 1 to MaxJobs
    const std::atomic<bool>* Stop = nullptr;  // stops everything under way
    // Image links come from pages: one to a private address is refused.
    TDownloadOptions Transfer{.MaxBytes = std::int64_t(256) << 20,
                              .BodyName = "image",
                              .AddressFromPage = true,
                              .UserAgent = ProgramUserAgent()};
    // A 429 or 503 answer: wait as Retry-After says (as for a page: 10 s when
    // it says nothing usable, at most 120 s), at most MaxWaits times an image,
    // then give up on it.
    int MaxWaits = MaxRetryWaits;
};

// What happened to one image, reported on the downloader's thread (or, for
// an image already saved, on the thread that added it).
struct TImageEvent {
    enum class TKind { Saved, Skipped, Failed, Waiting } Kind;
    std::string Address;
    std::string Name;          // its file in the folder
    std::string Cause;         // Failed: what happened; Waiting: why
    std::int64_t Bytes = 0;    // Saved
    int WaitSeconds = 0;       // Waiting
};

struct TImageTotals {
    int Found = 0;  // distinct addresses
    int Saved = 0;
    int Skipped = 0;  // saved by an earlier run
    int Failed = 0;
    int Stopped = 0;  // not finished when the download was stopped
    std::int64_t Bytes = 0;
};

class TImageDownloader {
public:
    using TReport = std::function<void(const TImageEvent&)>;

    // Throws THarvestError naming the folder when it cannot be made.
    TImageDownloader(TImageDownloadOptions options, TReport report);
    // Stops what is still under way (a half image stays only as NAME.part):
    // the pool, the last member, goes first.
    ~TImageDownloader() = default;
    TImageDownloader(const TImageDownloader&) = delete;
    TImageDownloader& operator=(const TImageDownloader&) = delete;

    // From any thread; returns at once. The link as listed, blanks and control
    // chars around it ignored; an address given before is ignored.
    void Add(std::string_view link);
    // From any thread; returns at once. A larger size of the image added as
    // oldLink: it replaces that image's file under the same name (once the
    // smaller one, if under way, is done) and the record gives the name the
    // new address. Still one image in the totals. As Add when oldLink was
    // never added.
    void Replace(std::string_view oldLink, std::string_view newLink);
    // Waits until every image added so far is saved, skipped, failed or stopped.
    TImageTotals Finish();
    TImageTotals Totals() const;

private:
    struct TImage;
    using TImageRef = std::shared_ptr<TImage>;
    enum class TState { Pending, Saved, Skipped, Failed, Stopped };

    // waits: how many the server has asked of this image so far.
    void Fetch(const TImageRef& image, const std::string& address, const std::string& name, int waits,
               std::chrono::steady_clock::time_point notBefore);
    void Arrived(const TImageRef& image, const std::string& address, const std::string& name, int waits,
                 const TTransferOutcome& outcome);
    // The image's file once this download of it is complete; Failed with the
    // cause when it cannot take it.
    TImageEvent Place(const TImage& image, const std::string& address, const std::string& name,
                      const TTransferOutcome& outcome);
    std::string NameByContent(const std::string& address, const std::string& partName, const std::string& name);
    bool WaitAndRetry(const TImageRef& image, const std::string& address, const std::string& name, int waits,
                      const TTransferOutcome& outcome);
    void SetState(TImage& image, TState state);  // with Lock held: the totals follow
    void Report(const TImageEvent& event);

    const TImageDownloadOptions Options;
    const TReport OnEvent;
    mutable std::mutex Lock;
    std::condition_variable Idle;
    TFd Folder;            // the download folder, opened once
    TImageNames Names;     // guarded by Lock
    TImageTotals Counts;   // guarded by Lock
    std::map<std::string, TImageRef> ImageOf;  // every address added or replacing; guarded by Lock
    int UnderWay = 0;      // guarded by Lock
    std::unique_ptr<TTransferPool> Pool;  // last: its thread ends first
};

}  // namespace gleanwright
