// The page loop of a run.
#include "Harvest.h"

#include <RegExpr.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "Download.h"
#include "LinkFilter.h"
#include "PageDir.h"
#include "ResultFile.h"
#include "RunInputs.h"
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

// Hands each image link of one page to found, in the order of the matches.
// The filter sees the trimmed match, the list gets it as matched.
template <typename TFound>
void ScanPage(std::string_view text, TFound found) {
    TRegExpr engine;
    engine.SetExpression(LinkPattern);
    for (bool matched = engine.Exec(text); matched; matched = engine.ExecNext()) {
        std::string match = engine.GroupText(0);
        if (IsImageLink(TrimControls(match))) found(std::move(match));
    }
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

bool Cancelled(const THarvestOptions& options) { return options.Cancel && options.Cancel->load(); }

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
    const TDownloader download =
        options.Download ? options.Download
                         : TDownloader([&downloadOptions](const std::string& url, const std::string& file) {
                               return DownloadToFile(url, file, downloadOptions);
                           });
    TPageDir pageDir;
    const std::filesystem::path pageFile = pageDir.PageFile();
    TResultFile resultFile(options.ResultFile);

    for (int page = 1; page <= pages; ++page) {
        if (Cancelled(options)) throw THarvestStopped(page - 1);
        const std::string url = PageAddress(BlogNameForPage(view), page);

        TBusy busy(view);
        view.PageStarted(page, pages);
        std::optional<THarvestError> failure;
        const TDownloadResult fetched = download(url, pageFile.string());
        if (!fetched && Cancelled(options)) {
            // A page cut short is no page: nothing of it is listed or written.
            std::error_code ignored;
            std::filesystem::remove(pageFile, ignored);
            throw THarvestStopped(page - 1);
        }
        if (!fetched)
            failure.emplace(std::string(MessageNoConnection));
        else if (!Exists(pageFile))
            failure.emplace(std::string(MessageNoFile));

        // The page is closed the same way whether it failed or not.
        std::vector<std::string> links;
        if (Exists(pageFile)) {
            const std::string text = WithCrLfLineBreaks(NulsAsSpaces(ReadWholeFile(pageFile)));
            view.ShowPageText(text);
            ScanPage(text, [&](std::string link) {
                ++count;
                view.AddLink(link);
                links.push_back(std::move(link));
            });
        }
        std::error_code ignored;
        std::filesystem::remove(pageFile, ignored);
        busy.End();
        view.ShowCount(count);
        // A first page that failed leaves the previous run's list alone.
        if (page == 1 && !failure)
            resultFile.ReplaceAll(links);
        else if (page > 1)
            resultFile.Append(links);
        view.PageDone(page, pages, count);

        if (failure) throw *failure;
    }
}

}  // namespace gleanwright
