// Where the pages of a run come from, chosen once when the run starts: the
// blog's theme pages, its tagged theme pages, or the answers of its read API
// (50 posts each). In media mode a blog without a theme of its own changes to
// the API once, after its first page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gleanwright {

class TPageSource {
public:
    enum class TKind { ThemePages, ApiAnswers };

    TPageSource(TKind kind, std::string tag) : Kind(kind), Tag(std::move(tag)) {}

    TKind What() const { return Kind; }
    bool IsApi() const { return Kind == TKind::ApiAnswers; }
    void ReadThroughApi() { Kind = TKind::ApiAnswers; }

    // Page k (from 1) of the blog name: "http://NAME.tumblr.com/page/k",
    // ".../tagged/TAG/page/k", or the API's answer from post 50 × (k - 1).
    std::string Address(std::string_view name, int page) const;

    // The answer that page k is, from its first post.
    static std::int64_t FirstPostOf(int page);

private:
    TKind Kind;
    std::string Tag;
};

// finalUrl is the service's own view of a blog ("https://www.tumblr.com/NAME…"),
// where a blog without a theme of its own sends its pages.
bool IsServiceViewOfBlog(std::string_view finalUrl, std::string_view name);

}  // namespace gleanwright
