// Fetching one page of a run, waiting as the blog service asks when it is
// limiting requests (429) or busy (503).
#pragma once

#include <atomic>
#include <string>

#include "Harvest.h"

namespace gleanwright {

// Downloads url into fileName; after an answer that asks for a wait, tells the
// view, waits and asks again, at most MaxRetryWaits times, then gives the
// last failure. A cancel ends a wait within a fraction of a second and gives
// the failure that caused the wait.
TDownloadResult FetchPage(const TDownloader& download, const std::string& url, const std::string& fileName,
                          THarvestView& view, const std::atomic<bool>* cancel);

}  // namespace gleanwright
