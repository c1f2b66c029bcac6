// The harvest run: the page loop that the window's "Get Links" and the
// command line both drive. Free of Qt: each front end supplies a view (where
// inputs come from and where links, the count and the page text go) and a
// downloader.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "HarvestTexts.h"

namespace gleanwright {

// Where a run reads its inputs and shows its progress.
class THarvestView {
public:
    virtual ~THarvestView() = default;
    virtual std::string BlogNameText() = 0;      // read again for every page
    virtual std::string PageCountText() = 0;
    virtual void AddLink(std::string_view link) = 0;         // the untrimmed match
    virtual void ShowCount(int count) = 0;                   // after every page
    virtual void ShowPageText(std::string_view /*text*/) {}  // the page, CR LF line breaks
    virtual void SetBusy(bool /*busy*/) {}                   // busy cursor while downloading
    virtual void PageDone(int /*page*/, int /*pages*/, int /*count*/) {}
};

// Fetches url into fileName, creating or replacing it; false on any failure.
using TDownloader = std::function<bool(const std::string& url, const std::string& fileName)>;

struct THarvestOptions {
    TDownloader Download;                               // DownloadToFile when empty
    std::string ResultFile = std::string(ResultFileName);
};

// Runs the page loop. Throws THarvestError with the user's message when a page
// fails (after that page's count and result file are brought up to date), or
// when the result file cannot be written.
void HarvestPages(THarvestView& view, const THarvestOptions& options = {});

}  // namespace gleanwright
