// The harvest run: the page loop that the window's "Get Links" and the
// command line both drive. Free of Qt: each front end supplies a view (where
// inputs come from and where links, the count and the page text go), and may
// supply a downloader.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Download.h"
#include "HarvestTexts.h"
#include "Limits.h"
#include "PostFilter.h"
#include "SourceChoice.h"

namespace gleanwright {

// ShowMediaHint's "more images than it counted".
inline constexpr int MoreImagesUncounted = -1;

// Where a run reads its inputs and shows its progress.
class THarvestView {
public:
    virtual ~THarvestView() = default;
    // The blog's name or address (a tag may come with it); read again for
    // every page.
    virtual std::string BlogNameText() = 0;
    virtual std::string PageCountText() = 0;
    virtual void AddLink(std::string_view link) = 0;         // the untrimmed match
    // The link listed at index (from 0, in the run's order) is replaced by a
    // better address of the same image (media mode: a larger size).
    virtual void ReplaceLink(int /*index*/, std::string_view /*link*/) {}
    virtual void ShowCount(int count) = 0;                   // after every page
    virtual void ShowPageText(std::string_view /*text*/) {}  // the page, CR LF line breaks
    virtual void SetBusy(bool /*busy*/) {}                   // busy cursor while downloading
    // Before its download; pages is 0 while the blog's end is not known.
    virtual void PageStarted(int /*page*/, int /*pages*/) {}
    // Before a pause that the blog service asked for (a rate limit): how long,
    // and why, e.g. "Tumblr is limiting requests (HTTP 429)".
    virtual void ShowWait(int /*seconds*/, std::string_view /*reason*/) {}
    // After a page that was read (never after a failed one).
    virtual void PageDone(int /*page*/, int /*pages*/, int /*count*/) {}
    // What the run decided on its own: that it reads through the API, that
    // the blog has ended.
    virtual void ShowNote(std::string_view /*note*/) {}
    // After a run with the link pattern that ended normally: media mode's
    // rules would have listed this many more images on the same pages, or
    // MoreImagesUncounted: some, not counted (the hint stopped reading
    // before the run's end).
    virtual void ShowMediaHint(int /*moreImages*/) {}
};

struct THarvestOptions {
    // Empty: the run's own session (TDownloadSession), or pages fetched ahead.
    TDownloader Download;
    // Empty: no result file; the view's links are the only record.
    std::string ResultFile = std::string(ResultFileName);
    // Set by the front end, from any thread, to stop the run: a transfer under
    // way is stopped and no further page is started.
    const std::atomic<bool>* Stop = nullptr;
    // A page that has not arrived this long after its request fails, however
    // fast or slow its bytes come (each request of it: waits the service asks
    // for come on top).
    int PageTimeoutSeconds = DefaultPageTimeoutSeconds;
    // Modern image addresses, no avatars or theme images, each image once at
    // its largest size; off, the links are exactly the link pattern's.
    bool MediaMode = false;
    // With the link pattern: media mode's rules read the pages too, and the
    // view hears how many more images they would list (ShowMediaHint), at
    // a small part of the run's cost (TMediaHint).
    bool MediaHint = true;
    // Pages under way at once (1 to MaxJobs), fetched ahead of the loop; the results
    // stay those of one page at a time. 1: each page fetched when its turn comes.
    int Jobs = 1;
    // Every page to the blog's end (MaxPages at most) instead of the count.
    bool AllPages = false;
    // The blog's read API instead of its theme pages (Source ReadApi); its
    // answers are read by media mode's rules.
    bool ReadApi = false;
    // How the blog is read. Automatic: theme pages, and in media mode the API
    // or the web app where the blog has no theme or shows a wall.
    TSourceChoice Source = TSourceChoice::Automatic;
    TSourceChoice SourceToUse() const { return ReadApi ? TSourceChoice::ReadApi : Source; }
    // Where media mode's rules read the pages: each image whose address
    // stops at the service's cap is looked up at its original size (one
    // lookup a second, beside the page fetches), and listed so when found.
    bool OriginalSize = false;
    // Media mode's rules read the pages, so a later page can replace a link
    // already listed with a larger size (the view's ReplaceLink).
    bool MayUpgrade() const {
        return MediaMode || SourceToUse() == TSourceChoice::ReadApi || SourceToUse() == TSourceChoice::WebApp;
    }
    // Only what is new: the result file (the default one when the list goes
    // to standard output) is the run's memory. Its links are not listed
    // again; the run ends after the first page that brings none it does not
    // hold, and the file then holds the new links first, then its old lines.
    bool OnlyNew = false;
    // Only these posts (originals or reblogs, a date range): the API sources
    // apply it, and a run that leaves the source to itself reads the API.
    TPostFilter Posts;
    std::string KnownFile() const { return ResultFile.empty() ? std::string(ResultFileName) : ResultFile; }
    // Only the posts with this tag (an address's "/tagged/TAG" comes first).
    std::string Tag;
    // The user's cookies, for pages and API answers alike.
    std::shared_ptr<const TCookieJar> Cookies;
    // Said under a wall's message: how past it, in the front end's words.
    std::string WallAdvice = std::string(WallAdviceCli);
    // Said when the default rule finds a blog without a theme: what reads it.
    std::string ThemelessAdvice = std::string(ThemelessAdviceCli);
};

// A run stopped on request: the pages before the one under way are complete,
// in the view and in the result file.
class THarvestStopped : public THarvestError {
public:
    explicit THarvestStopped(int pagesDone);
    int PagesDone;
};

// Runs the page loop. Throws THarvestError with the user's message when a page
// fails (after that page's count and result file are brought up to date; a
// failed first page leaves the file as the run found it): a failed download
// gives PageNotReadMessage when the server answered (an HTTP status) or else
// MessageNoConnection, and on a second line its cause; a page where the
// blog service showed something else (its consent page, ...) names it and its
// address. Also when the result file cannot be written or another run holds
// it; THarvestStopped when Stop is raised, a wait for the service included.
void HarvestPages(THarvestView& view, const THarvestOptions& options = {});

}  // namespace gleanwright
