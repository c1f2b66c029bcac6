// Asking again for a page after the waits the blog service asks for, when it
// is limiting requests (429) or busy (503).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "Download.h"

namespace gleanwright {

// Told before each wait: how long, and why ("Tumblr is limiting requests
// (HTTP 429)").
using TShowWait = std::function<void(int seconds, std::string_view reason)>;

// Downloads url into fileName; after an answer that asks for a wait, tells
// showWait, waits and asks again, at most MaxRetryWaits times, then gives the
// last failure. A stop ends a wait within a fraction of a second and gives
// the failure that caused the wait.
TDownloadResult FetchPage(const TDownloader& download, const std::string& url, const std::string& fileName,
                          const TShowWait& showWait, const std::atomic<bool>* stop);

}  // namespace gleanwright
