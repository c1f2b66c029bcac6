// The page loop of a run.
#include "Harvest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include <RegExpr.h>

#include "BlogAddress.h"
#include "Download.h"
#include "PageDir.h"
#include "PageFetcher.h"
#include "PageLister.h"
#include "PageSource.h"
#include "RemoveQuietly.h"
#include "ResultFile.h"
#include "ResultWriter.h"
#include "RetryWaits.h"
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

// The blog as the run uses it for this page; a name that cannot be a host
// name ends the run before anything is fetched.
TBlogAddress BlogForPage(THarvestView& view) {
    std::optional<TBlogAddress> blog = ReadBlogAddress(view.BlogNameText());
    if (!blog) throw THarvestError(std::string(MessageBadBlogName));
    return std::move(*blog);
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

bool Stopped(const THarvestOptions& options) { return StopRaised(options.Stop); }

// The engine gave up on a page (its memory or step limit): which page, and why.
std::string ScanFailedMessage(int page, const std::string& url, const char* why) {
    return PageNotReadMessage(page, " (" + url + "): " + why);
}

// How the run was asked to read the blog, for its sources.
TSourceContext SourceContext(const THarvestOptions& options, const TBlogAddress& blog, int limit) {
    TSourceContext context;
    context.Name = blog.Name;
    context.Tag = blog.Tag.empty() ? options.Tag : blog.Tag;
    context.Limit = limit;
    context.AllPages = options.AllPages;
    context.MediaMode = options.MediaMode;
    // Without media mode the default rule reads the theme pages, whatever they show.
    context.Automatic = options.MediaMode && options.SourceToUse() == TSourceChoice::Automatic;
    context.HasCookies = options.Cookies != nullptr;
    context.WallAdvice = options.WallAdvice;
    context.ThemelessAdvice = options.ThemelessAdvice;
    return context;
}

}  // namespace

THarvestStopped::THarvestStopped(int pagesDone)
    : THarvestError("Stopped after page " + std::to_string(pagesDone) + "."), PagesDone(pagesDone) {}

void HarvestPages(THarvestView& view, const THarvestOptions& options) {
    const std::optional<TBlogAddress> first = ReadBlogAddress(view.BlogNameText());
    if (!first) return;
    const int limit = options.AllPages ? MaxPages : PageCountOf(view.PageCountText());
    if (limit <= 0) return;

    TDownloadOptions downloadOptions;
    downloadOptions.Stop = options.Stop;
    downloadOptions.UserAgent = ProgramUserAgent();
    downloadOptions.PageTimeoutSeconds = options.PageTimeoutSeconds;
    downloadOptions.Cookies = options.Cookies;
    TPageDir pageDir;
    std::unique_ptr<TPageSource> source = MakePageSource(options.SourceToUse(), SourceContext(options, *first, limit));
    // After the folder, so that its transfers end before the folder goes;
    // made once the source knows which pages follow.
    std::optional<TPageFetcher> fetcher;
    // One page at a time, the run's pages share the session's connection.
    TDownloadSession session;
    const TDownloader download = [&](const std::string& url, const std::string& file) {
        TDownloadResult fetched = options.Download ? options.Download(url, file)
                                  : fetcher        ? fetcher->Fetch(url, file)
                                                   : session.Download(url, file, source->RequestOptions(downloadOptions));
        source->MarkWait(fetched);
        return fetched;
    };
    const std::filesystem::path pageFile = pageDir.PageFile();
    std::optional<TResultFile> resultFile;
    if (!options.ResultFile.empty()) resultFile.emplace(options.ResultFile, options.Stop);
    TPageLister lister(view, options.MediaMode, options.MediaHint);
    TResultWriter writer(resultFile ? &*resultFile : nullptr, lister.MediaLinks(), options.MayUpgrade());

    for (int page = 1; page <= source->LastPage(); ++page) {
        if (Stopped(options)) throw THarvestStopped(page - 1);
        const TBlogAddress blog = BlogForPage(view);
        const std::optional<std::pair<int, int>> ahead = source->KnownAhead();
        if (!fetcher && !options.Download && options.Jobs > 1 && ahead && ahead->first == page)
            fetcher.emplace([from = source.get(), name = first->Name](int k) { return from->Address(name, k); },
                            ahead->second, options.Jobs, source->RequestOptions(downloadOptions), page);
        const std::string url = source->Address(blog.Name, page);

        TBusy busy(view);
        view.PageStarted(page, source->ShownPages());
        const TDownloadResult fetched = FetchPage(
            download, url, pageFile.string(),
            [&view](int seconds, std::string_view reason) { view.ShowWait(seconds, reason); }, options.Stop);
        if (!fetched && Stopped(options)) {
            // A page cut short is no page: nothing of it is listed or written.
            RemoveQuietly(pageFile);
            throw THarvestStopped(page - 1);
        }
        const bool haveFile = Exists(pageFile);
        std::string text = haveFile ? WithCrLfLineBreaks(NulsAsSpaces(ReadWholeFile(pageFile))) : std::string();
        RemoveQuietly(pageFile);
        TPageAnswer answer;
        try {
            answer = source->Read({page, blog.Name, url, fetched.FinalUrl.empty() ? url : fetched.FinalUrl, &fetched,
                                   haveFile, &text});
        } catch (const ERegExpr& error) {
            answer.Failure = ScanFailedMessage(page, url, error.what());
        }
        if (answer.Instead) {
            // Another way of reading the blog, from its first page.
            view.ShowNote(answer.InsteadNote);
            fetcher.reset();
            source = std::move(answer.Instead);
            page = 0;
            continue;
        }

        // The page is closed the same way whether it failed or not.
        if (haveFile && answer.ShowText) view.ShowPageText(answer.ShownText ? *answer.ShownText : text);
        std::optional<std::string> failure = std::move(answer.Failure);
        std::vector<std::string> links;
        int upgrades = 0;
        try {
            lister.List(answer, std::move(text), source->ByMediaRules(), links, upgrades);
        } catch (const ERegExpr& error) {
            // The links listed before the engine gave up stay, as for any failed page.
            if (!failure) failure = ScanFailedMessage(page, url, error.what());
        }
        busy.End();
        view.ShowCount(lister.Count());
        try {
            // A first page that failed leaves the previous run's list alone.
            if (page > 1 || !failure) writer.PageDone(links, upgrades);
        } catch (const THarvestError&) {
            // A stop while a pipe's reader held the write up: the page is not whole.
            if (Stopped(options)) throw THarvestStopped(page - 1);
            throw;
        }
        if (failure) throw THarvestError(*failure);
        view.PageDone(page, source->ShownPages(), lister.Count());
        if (answer.End) {
            view.ShowNote(*answer.End);
            break;
        }
    }
    writer.Finish();
    lister.Finish();
}

}  // namespace gleanwright
