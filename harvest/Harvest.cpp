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
#include "KnownLinks.h"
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
    context.Posts = options.Posts;
    return context;
}

TDownloadOptions RunDownloadOptions(const THarvestOptions& options) {
    TDownloadOptions download;
    download.Stop = options.Stop;
    download.UserAgent = ProgramUserAgent();
    download.PageTimeoutSeconds = options.PageTimeoutSeconds;
    download.Cookies = options.Cookies;
    return download;
}

// One run's pages: each fetched, handed to the run's source, listed, counted
// and written, the same way whichever source reads the blog.
class TPageRun {
public:
    TPageRun(THarvestView& view, const THarvestOptions& options, const TBlogAddress& first, int limit)
        : View(view),
          Options(options),
          First(first),
          Transfer(RunDownloadOptions(options)),
          Source(MakePageSource(options.SourceToUse(), SourceContext(options, first, limit))),
          Lister(view, options.MediaMode, options.MediaHint) {
        if (!options.ResultFile.empty()) ResultFile.emplace(options.ResultFile, options.Stop);
        Writer.emplace(ResultFile ? &*ResultFile : nullptr, Lister.MediaLinks(), options.MayUpgrade());
        if (options.OriginalSize && options.MayUpgrade())
            Lister.LookUpOriginals(Transfer, (PageDir.Path() / "original.tmp").string());
        if (options.OnlyNew) {
            // Read once the file is locked, so that no other run changes it meanwhile.
            Known.emplace(options.KnownFile(), options.MayUpgrade());
            Lister.SetKnown(&*Known);
            Writer->SetKnown(&*Known);
        }
    }

    void Run() {
        int stoppedAt = 0;
        for (int page = 1; page <= Source->LastPage(); ++page) {
            if (Stopped(Options)) throw THarvestStopped(page - 1);
            const std::optional<std::string> end = ReadPage(page);
            if (page == 0) continue;  // another source begins again
            if (end) {
                View.ShowNote(*end);
                break;
            }
            // The first page that brings nothing the file does not hold ends the run.
            if (Known && !Known->Empty() && PageAdded == 0) {
                stoppedAt = page;
                break;
            }
        }
        Writer->Upgraded(Lister.FinishOriginals(Options.Stop));
        Writer->Finish();
        Lister.Finish();
        if (Known) View.ShowNote(TKnownLinks::Summary(Lister.Count(), stoppedAt, Options.KnownFile()));
    }

private:
    // One request, as the source needs it: fetched ahead where it can be.
    TDownloadResult Download(const std::string& url, const std::string& file) {
        TDownloadResult fetched = Options.Download ? Options.Download(url, file)
                                  : Fetcher        ? Fetcher->Fetch(url, file)
                                                   : Session.Download(url, file, Source->RequestOptions(Transfer));
        Source->MarkWait(fetched);
        return fetched;
    }

    void FetchAheadFrom(int page) {
        const std::optional<std::pair<int, int>> ahead = Source->KnownAhead();
        // A run that may stop at any page fetches none it may not need.
        const bool mayStopAnyPage = Known && !Known->Empty();
        const bool oneAtATime = Options.Download || Options.Jobs <= 1 || mayStopAnyPage;
        if (Fetcher || oneAtATime || !ahead || ahead->first != page) return;
        Fetcher.emplace([from = Source.get(), name = First.Name](int k) { return from->Address(name, k); },
                        ahead->second, Options.Jobs, Source->RequestOptions(Transfer), page);
    }

    // The blog's end when this page was its last; page becomes 0 when another
    // source is to read the blog from its first page.
    std::optional<std::string> ReadPage(int& page) {
        const TBlogAddress blog = BlogForPage(View);
        FetchAheadFrom(page);
        const std::string url = Source->Address(blog.Name, page);
        TBusy busy(View);
        View.PageStarted(page, Source->ShownPages());
        const std::filesystem::path pageFile = PageDir.PageFile();
        const TDownloadResult fetched = FetchPage(
            [this](const std::string& u, const std::string& f) { return Download(u, f); }, url, pageFile.string(),
            [this](int seconds, std::string_view reason) { View.ShowWait(seconds, reason); }, Options.Stop);
        if (!fetched && Stopped(Options)) {
            // A page cut short is no page: nothing of it is listed or written.
            RemoveQuietly(pageFile);
            throw THarvestStopped(page - 1);
        }
        const bool haveFile = Exists(pageFile);
        std::string text = haveFile ? WithCrLfLineBreaks(NulsAsSpaces(ReadWholeFile(pageFile))) : std::string();
        RemoveQuietly(pageFile);
        TPageAnswer answer;
        try {
            answer = Source->Read({page, blog.Name, url, fetched.FinalUrl.empty() ? url : fetched.FinalUrl, &fetched,
                                   haveFile, &text});
        } catch (const ERegExpr& error) {
            answer.Failure = ScanFailedMessage(page, url, error.what());
        }
        if (answer.Instead) {
            View.ShowNote(answer.InsteadNote);
            Fetcher.reset();
            Source = std::move(answer.Instead);
            page = 0;
            return std::nullopt;
        }
        if (haveFile && answer.ShowText) View.ShowPageText(answer.ShownText ? *answer.ShownText : text);
        ClosePage(page, url, answer, std::move(text), busy);
        return std::move(answer.End);
    }

    // The page is closed the same way whether it failed or not.
    void ClosePage(int page, const std::string& url, const TPageAnswer& answer, std::string&& text, TBusy& busy) {
        std::optional<std::string> failure = answer.Failure;
        std::vector<std::string> links;
        int upgrades = 0;
        try {
            Lister.List(answer, std::move(text), Source->ByMediaRules(), links, upgrades);
        } catch (const ERegExpr& error) {
            // The links listed before the engine gave up stay, as for any failed page.
            if (!failure) failure = ScanFailedMessage(page, url, error.what());
        }
        busy.End();
        PageAdded = static_cast<int>(links.size());
        View.ShowCount(Lister.Count());
        upgrades += Lister.TakeOriginals();
        try {
            // A first page that failed leaves the previous run's list alone.
            if (page > 1 || !failure) Writer->PageDone(links, upgrades);
        } catch (const THarvestError&) {
            // A stop while a pipe's reader held the write up: the page is not whole.
            if (Stopped(Options)) throw THarvestStopped(page - 1);
            throw;
        }
        if (failure) throw THarvestError(*failure);
        View.PageDone(page, Source->ShownPages(), Lister.Count());
    }

    THarvestView& View;
    const THarvestOptions& Options;
    const TBlogAddress& First;
    const TDownloadOptions Transfer;
    TPageDir PageDir;
    std::unique_ptr<TPageSource> Source;
    // After the folder, so that its transfers end before the folder goes;
    // made once the source knows which pages follow.
    std::optional<TPageFetcher> Fetcher;
    // One page at a time, the run's pages share the session's connection.
    TDownloadSession Session;
    std::optional<TResultFile> ResultFile;
    std::optional<TKnownLinks> Known;  // --new: the result file's links
    int PageAdded = 0;                 // the last page's new links
    TPageLister Lister;
    std::optional<TResultWriter> Writer;  // last: it writes what is pending as the run unwinds
};

}  // namespace

THarvestStopped::THarvestStopped(int pagesDone)
    : THarvestError("Stopped after page " + std::to_string(pagesDone) + "."), PagesDone(pagesDone) {}

void HarvestPages(THarvestView& view, const THarvestOptions& options) {
    const std::optional<TBlogAddress> first = ReadBlogAddress(view.BlogNameText());
    if (!first) return;
    const int limit = options.AllPages ? MaxPages : PageCountOf(view.PageCountText());
    if (limit <= 0) return;
    TPageRun(view, options, *first, limit).Run();
}

}  // namespace gleanwright
