// The blog as the service's web app reads it: its page
// ("http://www.tumblr.com/NAME", or ".../dashboard/blog/NAME" with the
// user's cookies) holds the app's state with the first posts and the path of
// the next answer; each answer of the API (apiUrl + that path, with the
// state's token) holds the next posts and the next path. A cursor: one
// answer at a time, each a page of the run. The token goes only to the
// service's hosts and is never shown.
#pragma once

#include <set>

#include "NpfPosts.h"
#include "PageSource.h"

namespace gleanwright {

class TWebApp : public TPageSource {
public:
    explicit TWebApp(TSourceContext context);

    std::string Address(std::string_view name, int page) const override;
    int LastPage() const override { return Context.Limit; }
    int ShownPages() const override { return Context.AllPages ? 0 : Context.Limit; }
    bool ByMediaRules() const override { return true; }
    TDownloadOptions RequestOptions(const TDownloadOptions& run) const override;
    // The API's own word for a rate limit (5029) is waited out as a 429 is.
    void MarkWait(TDownloadResult& fetched) const override;
    TPageAnswer Read(const TFetchedPage& page) override;

private:
    TPageAnswer ReadAppPage(const TFetchedPage& page);
    TPageAnswer ReadApiAnswer(const TFetchedPage& page);
    // The posts and the next path of an answer, or the end of the blog.
    TPageAnswer TakePosts(const TFetchedPage& page, const nlohmann::json& posts, const std::string& href);
    std::string ErrorMessage(const TFetchedPage& page, const nlohmann::json& error) const;
    std::string CookiesMessage(const TFetchedPage& page) const;

    const TSourceContext Context;
    std::string Token;
    std::string ApiUrl;
    std::string Next;             // the next answer's address
    std::set<std::string> Paths;  // every next path given, to stop where one repeats
    TNpfPosts Posts;
    long long PostsRead = 0;
};

}  // namespace gleanwright
