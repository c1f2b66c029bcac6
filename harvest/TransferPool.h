// Many downloads at once on libcurl's multi interface, driven by one thread of
// the pool's own: the pages a run prefetches and the images it saves. Each is
// a TTransferChain, under the same rules as DownloadToFile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Download.h"
#include "Limits.h"

namespace gleanwright {

struct TTransferRequest {
    std::string Url;
    std::filesystem::path File;  // created or replaced; gone again when the transfer fails
    TDownloadOptions Options;    // its Stop is ignored: the pool's counts
    // Not started before this moment: a wait the server asked for.
    std::chrono::steady_clock::time_point NotBefore{};
    // When set (an open folder's descriptor), File is a name in that folder,
    // made anew: a name something already holds, a symbolic link included,
    // fails the transfer instead of being written through or replaced.
    int Folder = -1;
};

// A download's result as DownloadToFile gives it (Cause, FinalUrl, HttpStatus,
// RetryAfterSeconds), and what only the pool knows.
struct TTransferOutcome : TDownloadResult {
    bool Stopped = false;
    std::int64_t Bytes = 0;  // body bytes written to File
};

class TTransferPool {
public:
    using TDone = std::function<void(const TTransferOutcome&)>;

    // maxActive transfers at once (MaxJobs at most), no more connections than
    // that to a host; connections are kept alive between transfers and HTTP/2
    // multiplexes where the server offers it. stop (may be null), once true,
    // stops everything under way or waiting.
    TTransferPool(int maxActive, const std::atomic<bool>* stop);
    // Stops what is still under way or waiting; its done is called, Stopped.
    ~TTransferPool();
    TTransferPool(const TTransferPool&) = delete;
    TTransferPool& operator=(const TTransferPool&) = delete;

    // From any thread. Transfers start in the order given (those waiting for
    // NotBefore let later ones pass); done runs on the pool's thread, where it
    // may call Start again.
    void Start(TTransferRequest request, TDone done);

private:
    struct TTransfer;
    void Run();
    void ActivateDue();
    void Activate(std::unique_ptr<TTransfer> transfer);
    void Request(std::unique_ptr<TTransfer> transfer);
    void Complete(TTransfer& transfer, TTransferOutcome outcome);
    void CollectFinished();
    void StopEverything();
    int PollMilliseconds();

    const int MaxActive;
    const std::atomic<bool>* const Stop;
    void* Multi;  // CURLM*, kept out of this header
    std::mutex Lock;
    std::deque<std::unique_ptr<TTransfer>> Waiting;        // guarded by Lock
    std::map<void*, std::unique_ptr<TTransfer>> Active;    // pool thread only, by CURL*
    bool Stopping = false;                                 // guarded by Lock
    std::thread Thread;
};

}  // namespace gleanwright
