// The blog's theme pages, "http://NAME.tumblr.com/page/k" (or a tag's pages):
// what the default rule reads, and media mode while the blog has a theme.
#pragma once

#include "BlogPosts.h"
#include "PageSource.h"

namespace gleanwright {

class TThemePages : public TPageSource {
public:
    explicit TThemePages(TSourceContext context);

    std::string Address(std::string_view name, int page) const override;
    std::optional<std::pair<int, int>> KnownAhead() const override { return std::pair(1, Context.Limit); }
    int LastPage() const override { return Context.Limit; }
    int ShownPages() const override { return Context.AllPages ? 0 : Context.Limit; }
    bool ByMediaRules() const override { return false; }
    // A first page on the service's own view of the blog: no theme. In
    // media mode with no source named the API reads it instead, else the
    // page fails naming that.
    TPageAnswer Read(const TFetchedPage& page) override;

private:
    const TSourceContext Context;
    TBlogPosts Posts;  // to tell where a run to the end ends
};

}  // namespace gleanwright
