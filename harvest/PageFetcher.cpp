#include "PageFetcher.h"

#include <algorithm>

#include "RemoveQuietly.h"

namespace gleanwright {

namespace {

std::filesystem::path AheadFile(const std::filesystem::path& folder, int page) {
    return folder / ("ahead-" + std::to_string(page) + ".tmp");
}

}  // namespace

TPageFetcher::TPageFetcher(TAddressOf addressOf, int pages, int jobs, TDownloadOptions options, int firstPage)
    : AddressOf(std::move(addressOf)),
      PageCount(pages),
      Jobs(std::clamp(jobs, 1, MaxJobs)),
      Options(options),
      Expected(firstPage),
      Pool(std::make_unique<TTransferPool>(Jobs, options.Stop)) {}

TPageFetcher::~TPageFetcher() {
    Pool.reset();  // every transfer ended, every callback run
    for (const auto& [page, fetched] : Pages) RemoveQuietly(fetched.File);
}

TDownloader TPageFetcher::Downloader() {
    return [this](const std::string& url, const std::string& fileName) { return Fetch(url, fileName); };
}

// The loop asks in order, again for the same page after a wait, and for
// nothing else while the blog name stays the same.
std::optional<int> TPageFetcher::PageOf(const std::string& url) const {
    for (int page : {Expected, Expected - 1})
        if (page >= 1 && page <= PageCount && AddressOf(page) == url) return page;
    return std::nullopt;
}

// The loop gets what DownloadToFile would have told it: a transfer's outcome
// is a TDownloadResult with the cause, the final address (for the service's
// detours) and the status with its wait.
TDownloadResult TPageFetcher::Fetch(const std::string& url, const std::string& fileName) {
    const std::optional<int> page = PageOf(url);
    if (!page) return FetchAlone(url, fileName);
    Expected = *page + 1;
    StartAhead(*page, std::filesystem::path(fileName).parent_path());
    return HandOver(*page, fileName);
}

// An address off the list (the blog name changed under way): on its own.
TTransferOutcome TPageFetcher::FetchAlone(const std::string& url, const std::string& fileName) {
    std::mutex lock;
    std::condition_variable arrived;
    std::optional<TTransferOutcome> outcome;
    Pool->Start({url, fileName, Options, {}}, [&](const TTransferOutcome& o) {
        std::lock_guard<std::mutex> guard(lock);
        outcome = o;
        arrived.notify_all();
    });
    std::unique_lock<std::mutex> wait(lock);
    arrived.wait(wait, [&] { return outcome.has_value(); });
    return *outcome;
}

// Pages from..from+Jobs-1 under way: with the page handed over next, never
// more than Jobs at once.
void TPageFetcher::StartAhead(int from, const std::filesystem::path& folder) {
    const int last = std::min(PageCount, from + Jobs - 1);
    for (int page = from; page <= last; ++page) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (!Pages.emplace(page, TPage{false, AheadFile(folder, page), {}}).second) continue;
        }
        Pool->Start({AddressOf(page), AheadFile(folder, page), Options, {}}, [this, page](const TTransferOutcome& o) {
            std::lock_guard<std::mutex> guard(Lock);
            TPage& fetched = Pages.at(page);
            fetched.Outcome = o;
            fetched.Finished = true;
            Changed.notify_all();
        });
    }
}

TDownloadResult TPageFetcher::HandOver(int page, const std::string& fileName) {
    TPage fetched;
    {
        std::unique_lock<std::mutex> guard(Lock);
        Changed.wait(guard, [&] { return Pages.at(page).Finished; });
        fetched = std::move(Pages.at(page));
        Pages.erase(page);  // asked again (a retry), it is fetched afresh
    }
    if (!fetched.Outcome.Ok) {
        RemoveQuietly(fileName);  // as DownloadToFile: no file after a failure
        return fetched.Outcome;
    }
    std::error_code error;
    std::filesystem::rename(fetched.File, fileName, error);
    if (error) {
        RemoveQuietly(fetched.File);
        return FailedDownload("the page could not be moved to " + fileName);
    }
    return fetched.Outcome;
}

}  // namespace gleanwright
