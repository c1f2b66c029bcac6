/*
 * Builds the read API's addresses and takes its answers apart. An answer is a line of JavaScript
 * that assigns an object to a variable, so ReadApiAnswer strips the script around the object
 * before it parses the JSON. Each step that fails returns a Problem with its own wording, and the
 * counts are filled in only after all the checks have passed.
 */
#include "ReadApi.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "BlogAddress.h"
#include "RunInputs.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

constexpr std::string_view AnswerStart = "var tumblr_api_read";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

TApiAnswer Problem(std::string problem) {
    TApiAnswer answer;
    answer.Problem = std::move(problem);
    return answer;
}

// A count the API gives as a number or as a string of digits; -1 for neither.
std::int64_t CountOf(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_integer()) return value.get<std::int64_t>() >= 0 ? value.get<std::int64_t>() : -1;
    if (!value.is_string()) return -1;
    const std::string& text = value.get_ref<const std::string&>();
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // All three tests are needed for a strict count: "-5" fails on its sign, "12x" on its letter,
    // and a row of digits too long for 64 bits on the conversion error.
    if (!IsAllDigits(text) || error != std::errc() || end != text.data() + text.size()) return -1;
    return count;
}

}  // namespace

std::string ApiAddress(std::string_view name, std::string_view tag, std::int64_t start) {
    std::string address = BlogHome(name) + "/api/read/json?num=" + std::to_string(ApiPostsPerAnswer) + "&start=" + std::to_string(start);
    // The tag is left out when empty, so that the request covers the whole blog, and escaped
    // otherwise, since it becomes part of the query.
    if (!tag.empty()) address += "&tagged=" + EscapedTag(tag);
    return address;
}

TApiAnswer ReadApiAnswer(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.starts_with(AnswerStart))
        return Problem(text.starts_with("<") ? "an HTML page" : "an answer that is not the read API's");
    text.remove_prefix(AnswerStart.size());
    // Traced on "var tumblr_api_read = {...};": the name is gone by now, trimming leaves "=
    // {...};", and the next steps take off the equals sign and the semicolon, leaving "{...}".
    text = TrimBlanks(text);
    if (!text.starts_with("=")) return Problem("an answer that is not the read API's");
    text.remove_prefix(1);
    // JSON allows nothing after the object, so a semicolon left here would make the parse fail.
    if (text.ends_with(";")) text.remove_suffix(1);
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // has to be tested before anything is looked up in it.
    const nlohmann::json answer = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (answer.is_discarded()) return Problem("a cut-off answer");
    if (!answer.is_object()) return Problem("an answer that is not the read API's");
    const auto total = answer.find("posts-total");
    const auto posts = answer.find("posts");
    // CountOf gives -1 for a value that is no count, so a missing total and an unusable one end
    // the same way.
    if (total == answer.end() || CountOf(*total) < 0) return Problem("an answer without the blog's posts-total");
    if (posts == answer.end() || !posts->is_array()) return Problem("an answer without posts");
    TApiAnswer read;
    read.Ok = true;
    read.Total = CountOf(*total);
    read.Posts = static_cast<int>(posts->size());
    // The posts are copied because the iterator points into the local answer, which ends with this
    // function.
    read.PostList = *posts;
    return read;
}

// Without adding first, so that no total the answer may claim overflows.
std::int64_t AnswersFor(std::int64_t total) { return total / ApiPostsPerAnswer + (total % ApiPostsPerAnswer != 0); }

}  // namespace gleanwright
