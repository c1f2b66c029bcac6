// A downloader for the page loop that fetches ahead: when the loop asks for
// page k, pages k to k+N-1 are already on their way, each into a file of its
// own, so the loop waits for the network about once every N pages, while it
// still lists, counts and writes page after page.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Download.h"
#include "TransferPool.h"

namespace gleanwright {

class TPageFetcher {
public:
    using TAddressOf = std::function<std::string(int page)>;

    // addressOf: page 1..pages to its address; jobs: pages under way at most
    // (1 to MaxJobs); options: per transfer, as for DownloadToFile, its Stop
    // stopping all; firstPage: the page the loop asks for first (a source
    // whose first page told how many follow).
    TPageFetcher(TAddressOf addressOf, int pages, int jobs, TDownloadOptions options, int firstPage = 1);
    // Stops what is under way and removes the files fetched ahead.
    ~TPageFetcher();
    TPageFetcher(const TPageFetcher&) = delete;
    TPageFetcher& operator=(const TPageFetcher&) = delete;

    // The loop's downloader: hands url over into fileName. Ahead-fetched
    // files go beside fileName (the run's page folder). An address not in the
    // list, or one already handed over (a retry), is fetched afresh.
    TDownloadResult Fetch(const std::string& url, const std::string& fileName);
    // A TDownloader calling Fetch; it must not outlive this object.
    TDownloader Downloader();

private:
    // A page started and not yet handed over.
    struct TPage {
        bool Finished = false;
        std::filesystem::path File;
        TTransferOutcome Outcome;
    };

    std::optional<int> PageOf(const std::string& url) const;
    TTransferOutcome FetchAlone(const std::string& url, const std::string& fileName);
    void StartAhead(int from, const std::filesystem::path& folder);
    TDownloadResult HandOver(int page, const std::string& fileName);

    const TAddressOf AddressOf;
    const int PageCount;
    const int Jobs;
    const TDownloadOptions Options;
    int Expected;  // the page the loop asks for next, as it goes in order
    std::mutex Lock;
    std::condition_variable Changed;
    std::map<int, TPage> Pages;  // guarded by Lock
    std::unique_ptr<TTransferPool> Pool;  // last: its thread ends first
};

}  // namespace gleanwright
