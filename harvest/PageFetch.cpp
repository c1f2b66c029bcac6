#include "PageFetch.h"

#include <chrono>
#include <thread>

#include "RetryAfter.h"

namespace gleanwright {

namespace {

// False when cancelled first. The flag has no way to wake a sleeper, so it is
// looked at every 50 ms.
bool WaitUnlessCancelled(int seconds, const std::atomic<bool>* cancel) {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point end = TClock::now() + std::chrono::seconds(seconds);
    while (TClock::now() < end) {
        if (CancelRequested(cancel)) return false;
        std::this_thread::sleep_for(std::min<TClock::duration>(std::chrono::milliseconds(50), end - TClock::now()));
    }
    return !CancelRequested(cancel);
}

}  // namespace

TDownloadResult FetchPage(const TDownloader& download, const std::string& url, const std::string& fileName,
                          THarvestView& view, const std::atomic<bool>* cancel) {
    for (int waits = 0;; ++waits) {
        TDownloadResult result = download(url, fileName);
        if (result.Ok || !result.RetryAfterSeconds || waits == MaxRetryWaits || CancelRequested(cancel)) return result;
        view.ShowWait(*result.RetryAfterSeconds, WaitReason("Tumblr", result.HttpStatus));
        if (!WaitUnlessCancelled(*result.RetryAfterSeconds, cancel)) return result;
    }
}

}  // namespace gleanwright
