/*
 * Picks the source a run starts with, and tells by an answer's final address whether the service
 * showed the blog in its own view.
 */
#include "PageSource.h"

#include "ApiAnswers.h"
#include "HarvestTexts.h"
#include "TextRules.h"
#include "ThemePages.h"
#include "UrlParts.h"
#include "WebApp.h"

namespace gleanwright {

std::unique_ptr<TPageSource> MakePageSource(TSourceChoice choice, const TSourceContext& context) {
    switch (choice) {
        case TSourceChoice::ReadApi:
            return std::make_unique<TApiAnswers>(context, false);
        case TSourceChoice::WebApp:
            return std::make_unique<TWebApp>(context);
        // Without an active filter, Automatic leaves the switch and starts with the theme pages,
        // just as if they had been named.
        case TSourceChoice::Automatic:
            // A post's kind and date are the APIs' to give.
            if (context.Posts.Active()) return std::make_unique<TApiAnswers>(context, true);
            break;
        case TSourceChoice::ThemePages:
            break;
    }
    return std::make_unique<TThemePages>(context);
}

bool IsServiceViewOfBlog(std::string_view finalUrl, std::string_view name) {
    const std::optional<TUrlParts> url = ParseUrl(finalUrl);
    if (!url || LowerAscii(url->Host) != ServiceWwwHost) return false;
    std::string_view path = url->Path;
    if (path.empty() || path.front() != '/') return false;
    path.remove_prefix(1);
    // Only the first path segment counts: "/Some-Blog/post/1" gives "some-blog". The name is
    // compared as passed, so the caller has to give it in lower case.
    const std::string first(path.substr(0, path.find('/')));
    return LowerAscii(first) == name;
}

}  // namespace gleanwright
