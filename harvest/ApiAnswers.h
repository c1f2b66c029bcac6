// The blog's read API, 50 posts an answer: the number of answers is known
// from the first, so the rest can be fetched ahead.
#pragma once

#include <cstdint>

#include "PageSource.h"

namespace gleanwright {

class TApiAnswers : public TPageSource {
public:
    // webAfter: a first answer that is not the API's (an error, an HTML
    // page, a wall) hands the blog on to the web app instead of failing.
    TApiAnswers(TSourceContext context, bool webAfter);

    std::string Address(std::string_view name, int page) const override;
    std::optional<std::pair<int, int>> KnownAhead() const override;
    int LastPage() const override { return Last; }
    int ShownPages() const override { return Shown; }
    bool ByMediaRules() const override { return true; }
    TPageAnswer Read(const TFetchedPage& page) override;

    // The answer that page k is, from its first post.
    static std::int64_t FirstPostOf(int page);

private:
    TPageAnswer HandOn(const TFetchedPage& page, const std::string& why) const;

    const TSourceContext Context;
    const bool WebAfter;
    int Last;
    int Shown;
    bool TotalKnown = false;
    std::int64_t PostsRead = 0;
};

}  // namespace gleanwright
