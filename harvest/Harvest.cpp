// The page loop of a run.
#include "Harvest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "BlogAddress.h"
#include "BlogPosts.h"
#include "Download.h"
#include "LinkFilter.h"
#include "MediaHint.h"
#include "MediaImageList.h"
#include "MediaLinks.h"
#include "OriginalLookups.h"
#include "PageDir.h"
#include "PageFetcher.h"
#include "PageScan.h"
#include "PageSource.h"
#include "ReadApi.h"
#include "RemoveQuietly.h"
#include "ResultFile.h"
#include "ResultWriter.h"
#include "RetryWaits.h"
#include "RunInputs.h"
#include "ServiceDetours.h"
#include "TextRules.h"
#include "UrlParts.h"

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
std::vector<std::string> ListMediaLinks(const std::string& text, TMediaImageList& images, THarvestView& view,
                                        int& upgrades) {
    ForEachMediaMatch(text, [&images](std::string_view match) { images.Offer(match); });
    TPageChanges changes = images.EndPage();
    for (int index : changes.Replaced) view.ReplaceLink(index, images.Links()[static_cast<std::size_t>(index)]);
    for (const std::string& link : changes.Added) view.AddLink(link);
    upgrades = static_cast<int>(changes.Replaced.size());
    return std::move(changes.Added);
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

// A failed download's message: its first line tells whether the server
// answered at all, so that a misspelt blog (a 404) does not send the user to
// check the network; what happened follows on a line of its own.
std::string FailedPageMessage(const TDownloadResult& fetched, int page, const std::string& url) {
    const std::optional<TUrlParts> parts = ParseUrl(url);
    std::string message = fetched.HttpStatus != 0 && parts ? PageNotReadMessage(page, " of " + parts->Host)
                                                           : std::string(MessageNoConnection);
    if (!fetched.Cause.empty()) message += "\n" + fetched.Cause;
    return message;
}

// The engine gave up on a page (its memory or step limit): which page, and why.
std::string ScanFailedMessage(int page, const std::string& url, const char* why) {
    return PageNotReadMessage(page, " (" + url + "): " + why);
}

// An answer that is not the read API's: what it was instead, and where.
std::string ApiProblemMessage(std::string_view problem, int page, std::string_view url) {
    return "Tumblr sent " + std::string(problem) + " instead of its read API's answer for page " +
           std::to_string(page) + ": " + std::string(url);
}

std::string Counted(std::int64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

THarvestStopped::THarvestStopped(int pagesDone)
    : THarvestError("Stopped after page " + std::to_string(pagesDone) + "."), PagesDone(pagesDone) {}

void HarvestPages(THarvestView& view, const THarvestOptions& options) {
    int count = 0;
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
    TPageSource source(options.ReadApi ? TPageSource::TKind::ApiAnswers : TPageSource::TKind::ThemePages,
                       first->Tag.empty() ? options.Tag : first->Tag);
    // After the folder, so that its transfers end before the folder goes;
    // made once the source knows which pages follow.
    std::optional<TPageFetcher> fetcher;
    const auto fetchAhead = [&](int pages, int from) {
        if (!options.Download && options.Jobs > 1)
            fetcher.emplace([&source, name = first->Name](int page) { return source.Address(name, page); }, pages,
                            options.Jobs, downloadOptions, from);
    };
    // One page at a time, the run's pages share the session's connection.
    TDownloadSession session;
    const TDownloader download =
        options.Download ? options.Download
                         : TDownloader([&](const std::string& url, const std::string& file) {
                               return fetcher ? fetcher->Fetch(url, file) : session.Download(url, file, downloadOptions);
                           });
    const std::filesystem::path pageFile = pageDir.PageFile();
    std::optional<TOriginalLookups> originals;
    if (options.OriginalSize && options.MayUpgrade())
        originals.emplace(downloadOptions, (pageDir.Path() / "original.tmp").string());
    std::optional<TResultFile> resultFile;
    if (!options.ResultFile.empty()) resultFile.emplace(options.ResultFile, options.Stop);
    TMediaImageList images;  // media mode's list, one link per image
    TResultWriter writer(resultFile ? &*resultFile : nullptr, images.Links(), options.MayUpgrade());
    // The default rule's run: what media mode would add.
    std::optional<TMediaHint> hint;
    if (!options.MediaMode && options.MediaHint) hint.emplace();
    TBlogPosts posts(first->Name);
    // The last page to fetch, and the count progress shows (0: not known yet).
    int lastPage = limit;
    int shownPages = options.AllPages ? 0 : limit;
    std::int64_t postsRead = 0;  // through the API
    if (!source.IsApi()) fetchAhead(lastPage, 1);

    for (int page = 1; page <= lastPage; ++page) {
        if (Stopped(options)) throw THarvestStopped(page - 1);
        const TBlogAddress blog = BlogForPage(view);
        const std::string url = source.Address(blog.Name, page);

        TBusy busy(view);
        view.PageStarted(page, shownPages);
        std::optional<THarvestError> failure;
        const TDownloadResult fetched = FetchPage(
            download, url, pageFile.string(),
            [&view](int seconds, std::string_view reason) { view.ShowWait(seconds, reason); }, options.Stop);
        if (!fetched && Stopped(options)) {
            // A page cut short is no page: nothing of it is listed or written.
            RemoveQuietly(pageFile);
            throw THarvestStopped(page - 1);
        }
        const std::string finalUrl = fetched.FinalUrl.empty() ? url : fetched.FinalUrl;
        // Whether the page's text is read: not a detour's, which is no page of the blog.
        bool haveFile = Exists(pageFile);
        if (const auto wall = RefusalWall(fetched)) {
            failure.emplace(DetourMessage(*wall, page, finalUrl, options.WallAdvice));
        } else if (!fetched) {
            failure.emplace(FailedPageMessage(fetched, page, url));
        } else if (!haveFile) {
            failure.emplace(std::string(MessageNoFile));
        } else if (const auto detour = ServiceDetour(finalUrl)) {
            // Not the blog: nothing on that page is listed.
            failure.emplace(DetourMessage(*detour, page, finalUrl, options.WallAdvice));
            haveFile = false;
        } else if (options.MediaMode && !source.IsApi() && page == 1 && IsServiceViewOfBlog(finalUrl, blog.Name)) {
            // No theme of its own: every page would be the same first posts.
            view.ShowNote(blog.Name + " has no theme pages: reading its posts through Tumblr's API");
            RemoveQuietly(pageFile);
            source.ReadThroughApi();
            fetcher.reset();
            page = 0;
            continue;
        }

        // Whether the page's links are listed, and whether it is the blog's last.
        bool listed = haveFile;
        std::string text = haveFile ? WithCrLfLineBreaks(NulsAsSpaces(ReadWholeFile(pageFile))) : std::string();
        RemoveQuietly(pageFile);
        std::optional<std::string> end;
        if (!failure && source.IsApi()) {
            const TApiAnswer answer = ReadApiAnswer(text);
            if (!answer.Ok) {
                failure.emplace(ApiProblemMessage(answer.Problem, page, finalUrl));
                listed = false;
            } else {
                postsRead += answer.Posts;
                if (answer.Posts == 0 || TPageSource::FirstPostOf(page) + answer.Posts >= answer.Total)
                    end = "End of the blog: " + Counted(postsRead, "post", "posts") + " in " +
                          Counted(page, "answer", "answers") + ".";
                else if (page == 1) {
                    lastPage = static_cast<int>(std::min<std::int64_t>(AnswersFor(answer.Total), limit));
                    shownPages = lastPage;
                    fetchAhead(lastPage, 2);
                }
            }
        } else if (!failure && options.AllPages && !posts.AddPage(text, finalUrl)) {
            // A page past the end, or the front page again: nothing of it is new.
            end = "End of the blog after " + Counted(page - 1, "page", "pages") + " with posts.";
            listed = false;
        }

        // The page is closed the same way whether it failed or not.
        std::vector<std::string> links;
        int upgrades = 0;
        if (haveFile) view.ShowPageText(text);
        try {
            if (listed && (options.MediaMode || source.IsApi())) {
                links = ListMediaLinks(text, images, view, upgrades);
                if (originals) originals->AddPage(static_cast<int>(images.Links().size() - links.size()), links);
                count += static_cast<int>(links.size());
            } else if (listed) {
                // The filter sees the trimmed match, the list gets it as matched.
                ScanPage(text, LinkPattern, [&](std::string match) {
                    if (!IsImageLink(TrimControls(match))) return;
                    ++count;
                    view.AddLink(match);
                    links.push_back(std::move(match));
                });
                if (hint) hint->ReadPage(std::move(text), links);  // the page's last use
            }
        } catch (const ERegExpr& error) {
            // The links listed before the engine gave up stay, as for any failed page.
            if (!failure) failure.emplace(ScanFailedMessage(page, url, error.what()));
        }
        busy.End();
        view.ShowCount(count);
        if (originals) upgrades += ApplyOriginals(originals->Take(), images, view);
        try {
            // A first page that failed leaves the previous run's list alone.
            if (page > 1 || !failure) writer.PageDone(links, upgrades);
        } catch (const THarvestError&) {
            // A stop while a pipe's reader held the write up: the page is not whole.
            if (Stopped(options)) throw THarvestStopped(page - 1);
            throw;
        }
        view.PageDone(page, shownPages, count);

        if (failure) throw *failure;
        if (end) {
            view.ShowNote(*end);
            break;
        }
    }
    if (originals) writer.Upgraded(FinishOriginals(*originals, images, view, options.Stop));
    writer.Finish();
    if (hint) {
        if (const int more = hint->MoreImages(); more > 0) view.ShowMediaHint(more);
    }
}

}  // namespace gleanwright
