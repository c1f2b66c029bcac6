// Tumblr's read API, which answers without a key: the address of one answer
// (up to 50 posts from a given post on) and what an answer says about the
// blog. Its links are found by media mode's rules, like a page's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gleanwright {

inline constexpr int ApiPostsPerAnswer = 50;

// "http://NAME.tumblr.com/api/read/json?num=50&start=START", with
// "&tagged=TAG" (escaped) for a tag: http, as the pages are; the service
// sends it on to https.
std::string ApiAddress(std::string_view name, std::string_view tag, std::int64_t start);

// What one answer says, or what it was instead.
struct TApiAnswer {
    bool Ok = false;
    std::int64_t Total = 0;  // the blog's posts (posts-total, a number or a string)
    int Posts = 0;           // the posts in this answer
    nlohmann::json PostList;  // and the posts themselves, newest first
    // When not Ok: "an HTML page", "a cut-off answer", ...
    std::string Problem;
};

// text: the whole answer, "var tumblr_api_read = {...};".
TApiAnswer ReadApiAnswer(std::string_view text);

// The answers a blog of total posts takes: ceil(total / 50).
std::int64_t AnswersFor(std::int64_t total);

}  // namespace gleanwright
