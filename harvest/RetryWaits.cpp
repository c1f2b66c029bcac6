#include "RetryWaits.h"

#include <chrono>
#include <thread>

#include "RetryAfter.h"

namespace gleanwright {

namespace {

// False when stopped first. The flag has no way to wake a sleeper, so it is
// looked at every 50 ms.
bool WaitUnlessStopped(int seconds, const std::atomic<bool>* stop) {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point end = TClock::now() + std::chrono::seconds(seconds);
    while (TClock::now() < end) {
        if (StopRaised(stop)) return false;
        std::this_thread::sleep_for(std::min<TClock::duration>(std::chrono::milliseconds(50), end - TClock::now()));
    }
    return !StopRaised(stop);
}

}  // namespace

TDownloadResult FetchPage(const TDownloader& download, const std::string& url, const std::string& fileName,
                          const TShowWait& showWait, const std::atomic<bool>* stop) {
    for (int waits = 0;; ++waits) {
        TDownloadResult result = download(url, fileName);
        if (result.Ok || !result.RetryAfterSeconds || waits == MaxRetryWaits || StopRaised(stop)) return result;
        showWait(*result.RetryAfterSeconds, WaitReason("Tumblr", result.HttpStatus));
        if (!WaitUnlessStopped(*result.RetryAfterSeconds, stop)) return result;
    }
}

}  // namespace gleanwright
