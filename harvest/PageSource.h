// A way of reading a blog page by page: its theme pages, its read API's
// answers, or the answers of the service's web app. Each says which address
// comes next (and the ones after it, where it knows them, for fetching
// ahead) and what an answer holds; the run loop fetches, lists, writes and
// stops without knowing which source it reads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Download.h"
#include "PostFilter.h"
#include "SourceChoice.h"

namespace gleanwright {

// An image an answer lists as such (not found in its text), at its widest.
struct TAnswerImage {
    std::string Url;
    int Width = 0;
    int Height = 0;
    // The answer said the image is at its original size: no larger one to
    // look for.
    bool OriginalSize = false;
};

// What a run's sources share: how the run was asked to read the blog.
struct TSourceContext {
    std::string Name;  // the blog's, as the run began
    std::string Tag;
    int Limit = 0;           // the last page the run may read
    bool AllPages = false;   // to the blog's end (Limit at most)
    bool MediaMode = false;
    bool Automatic = false;  // no source named: a source may hand the blog on
    bool HasCookies = false;
    std::string WallAdvice;       // how past a wall, in the front end's words
    std::string ThemelessAdvice;  // what reads a blog without a theme, likewise
    TPostFilter Posts;            // which posts the API sources list
};

// A page as it arrived.
struct TFetchedPage {
    int Page = 0;
    std::string Name;  // the blog's name
    std::string Url;   // asked for
    std::string FinalUrl;  // where the answer came from
    const TDownloadResult* Fetched = nullptr;
    bool HaveFile = false;  // its body arrived
    const std::string* Text = nullptr;  // the body, CR LF line breaks
};

class TPageSource;

// What an answer holds.
struct TPageAnswer {
    std::optional<std::string> Failure;  // the page failed: the user's message
    bool ShowText = true;      // the view shows the page's text (not a wall's)
    // What the view shows instead of the page's text (a secret taken out).
    std::optional<std::string> ShownText;
    bool ListText = false;     // the page's own text is listed by the run's rules
    std::vector<TAnswerImage> Images;  // listed after the text, in order
    std::optional<std::string> End;  // the blog ended with this page: the note
    // Another source reads the blog from its first page, and why.
    std::unique_ptr<TPageSource> Instead;
    std::string InsteadNote;
};

class TPageSource {
public:
    virtual ~TPageSource() = default;

    // Page k's address (from 1); a source whose next address comes from its
    // previous answer gives the next one.
    virtual std::string Address(std::string_view name, int page) const = 0;
    // The pages whose addresses are known now, first and last, for fetching
    // ahead; nothing: one page at a time.
    virtual std::optional<std::pair<int, int>> KnownAhead() const { return std::nullopt; }
    virtual int LastPage() const = 0;
    // The count progress shows; 0 while the blog's end is not known.
    virtual int ShownPages() const = 0;
    // Its answers are read by media mode's rules, whatever the run's mode.
    virtual bool ByMediaRules() const = 0;
    // The run's transfer settings as this source's requests need them.
    virtual TDownloadOptions RequestOptions(const TDownloadOptions& run) const { return run; }
    // A failed request the service asked to wait for in its own words.
    virtual void MarkWait(TDownloadResult& /*fetched*/) const {}
    virtual TPageAnswer Read(const TFetchedPage& page) = 0;
};

// The source a run starts with.
std::unique_ptr<TPageSource> MakePageSource(TSourceChoice choice, const TSourceContext& context);

// finalUrl is the service's own view of a blog ("https://www.tumblr.com/NAME…"),
// where a blog without a theme of its own sends its pages.
bool IsServiceViewOfBlog(std::string_view finalUrl, std::string_view name);

}  // namespace gleanwright
