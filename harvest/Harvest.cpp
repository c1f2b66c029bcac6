// The page loop of a run.
#include "Harvest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "Download.h"
#include "ImageList.h"
#include "LinkFilter.h"
#include "MediaHint.h"
#include "MediaLinks.h"
#include "PageDir.h"
#include "PageFetch.h"
#include "PageFetcher.h"
#include "PageScan.h"
#include "ResultFile.h"
#include "ResultWriter.h"
#include "RunInputs.h"
#include "ServiceDetours.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The engine reads a text up to its first NUL; a page is text, so a NUL in it
// is read as a space and hides nothing after it.
std::string NulsAsSpaces(std::string text) {
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// Media mode: the page's new images go to the view once each, at the page's
// largest size, after the scan; earlier links it offers larger are replaced.
// Returns the page's new links; upgrades tells how many earlier ones changed.
std::vector<std::string> ListMediaLinks(const std::string& text, TImageList& images, THarvestView& view,
                                        int& upgrades) {
    ScanPage(text, MediaLinkPattern, [&images](const std::string& match) { images.Offer(match); });
    TPageChanges changes = images.EndPage();
    for (int index : changes.Replaced) view.ReplaceLink(index, images.Links()[static_cast<std::size_t>(index)]);
    for (const std::string& link : changes.Added) view.AddLink(link);
    upgrades = static_cast<int>(changes.Replaced.size());
    return std::move(changes.Added);
}

// The name as the run uses it for this page; a name that cannot be a host
// name ends the run before anything is fetched.
std::string BlogNameForPage(THarvestView& view) {
    std::string name = NormalBlogName(view.BlogNameText());
    if (!IsValidBlogName(name)) throw THarvestError(std::string(MessageBadBlogName));
    return name;
}

// The busy cursor for as long as a page is being fetched and scanned, and not
// a moment longer, however the page ends.
class TBusy {
public:
    explicit TBusy(THarvestView& view) : View(view) { View.SetBusy(true); }
    ~TBusy() { End(); }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;
    void End() {
        if (Busy) View.SetBusy(false);
        Busy = false;
    }

private:
    THarvestView& View;
    bool Busy = true;
};

bool Cancelled(const THarvestOptions& options) { return CancelRequested(options.Cancel); }

void RemoveQuietly(const std::filesystem::path& file) {
    std::error_code ignored;  // a missing file is no error
    std::filesystem::remove(file, ignored);
}

// The connection message, and what happened on a line of its own.
std::string NoConnectionMessage(const std::string& cause) {
    std::string message(MessageNoConnection);
    if (!cause.empty()) message += "\n" + cause;
    return message;
}

}  // namespace

THarvestStopped::THarvestStopped(int pagesDone)
    : THarvestError("Stopped after page " + std::to_string(pagesDone) + "."), PagesDone(pagesDone) {}

void HarvestPages(THarvestView& view, const THarvestOptions& options) {
    int count = 0;
    const std::string firstName = NormalBlogName(view.BlogNameText());
    if (firstName.empty()) return;
    if (!IsValidBlogName(firstName)) throw THarvestError(std::string(MessageBadBlogName));
    const int pages = PageCountOf(view.PageCountText());
    if (pages <= 0) return;

    TDownloadOptions downloadOptions;
    downloadOptions.Cancel = options.Cancel;
    downloadOptions.PageTimeoutSeconds = options.PageTimeoutSeconds;
    TPageDir pageDir;
    // After the folder, so that its transfers end before the folder goes.
    std::optional<TPageFetcher> fetcher;
    if (!options.Download && options.Jobs > 1)
        fetcher.emplace([&firstName](int page) { return PageAddress(firstName, page); }, pages, options.Jobs,
                        downloadOptions);
    const TDownloader download =
        options.Download ? options.Download
        : fetcher        ? fetcher->Downloader()
                         : TDownloader([&downloadOptions](const std::string& url, const std::string& file) {
                               return DownloadToFile(url, file, downloadOptions);
                           });
    const std::filesystem::path pageFile = pageDir.PageFile();
    TResultFile resultFile(options.ResultFile);
    TImageList images;  // media mode's list, one link per image
    TResultWriter writer(resultFile, images.Links());
    // The default rule's run: what media mode would add.
    std::optional<TMediaHint> hint;
    if (!options.MediaMode && options.MediaHint) hint.emplace();

    for (int page = 1; page <= pages; ++page) {
        if (Cancelled(options)) throw THarvestStopped(page - 1);
        const std::string url = PageAddress(BlogNameForPage(view), page);

        TBusy busy(view);
        view.PageStarted(page, pages);
        std::optional<THarvestError> failure;
        const TDownloadResult fetched = FetchPage(download, url, pageFile.string(), view, options.Cancel);
        if (!fetched && Cancelled(options)) {
            // A page cut short is no page: nothing of it is listed or written.
            RemoveQuietly(pageFile);
            throw THarvestStopped(page - 1);
        }
        if (!fetched) {
            failure.emplace(NoConnectionMessage(fetched.Cause));
        } else if (!Exists(pageFile)) {
            failure.emplace(std::string(MessageNoFile));
        } else if (const auto detour = ServiceDetour(fetched.FinalUrl)) {
            // Not the blog: nothing on that page is listed.
            failure.emplace(DetourMessage(*detour, page, fetched.FinalUrl));
            RemoveQuietly(pageFile);
        }

        // The page is closed the same way whether it failed or not.
        std::vector<std::string> links;
        int upgrades = 0;
        if (Exists(pageFile)) {
            std::string text = WithCrLfLineBreaks(NulsAsSpaces(ReadWholeFile(pageFile)));
            view.ShowPageText(text);
            if (options.MediaMode) {
                links = ListMediaLinks(text, images, view, upgrades);
                count += static_cast<int>(links.size());
            } else {
                // The filter sees the trimmed match, the list gets it as matched.
                ScanPage(text, LinkPattern, [&](std::string match) {
                    if (!IsImageLink(TrimControls(match))) return;
                    ++count;
                    view.AddLink(match);
                    links.push_back(std::move(match));
                });
                if (hint) hint->ReadPage(std::move(text), links);
            }
        }
        RemoveQuietly(pageFile);
        busy.End();
        view.ShowCount(count);
        // A first page that failed leaves the previous run's list alone.
        if (page > 1 || !failure) writer.PageDone(links, upgrades);
        view.PageDone(page, pages, count);

        if (failure) throw *failure;
    }
    writer.Finish();
    if (hint) {
        if (const int more = hint->MoreImages(); more > 0) view.ShowMediaHint(more);
    }
}

}  // namespace gleanwright
