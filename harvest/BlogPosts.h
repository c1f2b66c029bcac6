// The posts a blog's theme pages show, by their ids: a run through every page
// ends at the first page that shows none that an earlier page did not (a page
// past the end shows none; one the service sends back to the blog's front
// shows old ones).
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace gleanwright {

class TBlogPosts {
public:
    explicit TBlogPosts(std::string name) : Name(std::move(name)) {}

    // Reads the posts a page links to, where finalUrl is the address its text
    // came from: "/post/ID" on the blog's host, the page's own host or
    // relative, and "/NAME/ID" on the service's www host (a blog without a
    // theme). True when one of them is new to the run; all are remembered.
    bool AddPage(const std::string& text, std::string_view finalUrl);

private:
    const std::string Name;
    std::unordered_set<std::string> Seen;
};

}  // namespace gleanwright
