#include "BlogPosts.h"

#include <RegExpr.h>

#include "HarvestTexts.h"
#include "TextRules.h"
#include "UrlParts.h"

namespace gleanwright {

namespace {

// A link in an attribute or a JSON string: a quote, the address (slashes
// perhaps escaped as "\/") or only its path, then a segment and the id.
// Groups: 2 the host, 3 the segment, 4 the id.
constexpr std::string_view PostLinkPattern = R"(["'](https?:\\?/\\?/([-\w.]+))?\\?/([-\w]+)\\?/(\d+))";

std::string HostOf(std::string_view url) {
    const std::optional<TUrlParts> parts = ParseUrl(url);
    return parts ? LowerAscii(parts->Host) : std::string();
}

}  // namespace

bool TBlogPosts::AddPage(const std::string& text, std::string_view finalUrl) {
    const std::string blogHost = Name + "." + std::string(BlogServiceDomain);
    const std::string pageHost = finalUrl.empty() ? blogHost : HostOf(finalUrl);
    bool added = false;
    TRegExpr engine;
    engine.SetExpression(PostLinkPattern);
    for (bool matched = engine.ExecInPlace(text); matched; matched = engine.ExecNext()) {
        const std::string host = engine.GroupText(2).empty() ? pageHost : LowerAscii(engine.GroupText(2));
        const std::string segment = engine.GroupText(3);
        const bool post = (segment == "post" && (host == blogHost || host == pageHost)) ||
                          (LowerAscii(segment) == Name && host == ServiceWwwHost);
        if (post && Seen.insert(engine.GroupText(4)).second) added = true;
    }
    return added;
}

}  // namespace gleanwright
