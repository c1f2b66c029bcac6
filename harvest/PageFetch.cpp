#include "PageFetch.h"

#include <chrono>
#include <thread>

namespace gleanwright {

namespace {

bool IsSet(const std::atomic<bool>* flag) { return flag && flag->load(); }

// False when cancelled first. The flag has no way to wake a sleeper, so it is
// looked at every 50 ms.
bool WaitUnlessCancelled(int seconds, const std::atomic<bool>* cancel) {
    using TClock = std::chrono::steady_clock;
    const TClock::time_point end = TClock::now() + std::chrono::seconds(seconds);
    while (TClock::now() < end) {
        if (IsSet(cancel)) return false;
        std::this_thread::sleep_for(std::min<TClock::duration>(std::chrono::milliseconds(50), end - TClock::now()));
    }
    return !IsSet(cancel);
}

}  // namespace

std::string WaitReason(long status) {
    const std::string code = " (HTTP " + std::to_string(status) + ")";
    return status == 429 ? "Tumblr is limiting requests" + code : "Tumblr is busy" + code;
}

TDownloadResult FetchPage(const TDownloader& download, const std::string& url, const std::string& fileName,
                          THarvestView& view, const std::atomic<bool>* cancel) {
    for (int waits = 0;; ++waits) {
        TDownloadResult result = download(url, fileName);
        if (result.Ok || !result.RetryAfterSeconds || waits == MaxWaitsPerPage || IsSet(cancel)) return result;
        view.ShowWait(*result.RetryAfterSeconds, WaitReason(result.HttpStatus));
        if (!WaitUnlessCancelled(*result.RetryAfterSeconds, cancel)) return result;
    }
}

}  // namespace gleanwright
