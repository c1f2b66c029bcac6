/*
 * Turns what the user typed into a blog name and an optional tag, and encodes a tag for use in an
 * address. Text without a dot, slash or colon is taken as a bare name; anything else is parsed as
 * a URL, whose host decides whether the name is in the path or in the host itself. Both ways meet
 * in one final name check, and every refusal throws the same error.
 */
#include "BlogAddress.h"

#include <vector>

#include "HarvestTexts.h"
#include "RunInputs.h"
#include "TextRules.h"
#include "UrlParts.h"

namespace gleanwright {

namespace {

// Being noreturn, it lets callers use the value they have just checked without another branch.
[[noreturn]] void Refuse() { throw THarvestError(std::string(MessageBadBlogName)); }

// Empty segments are dropped, so "/a//b/" gives "a" and "b". The views point into path, whose text
// must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        const std::size_t end = path.find('/');
        segments.push_back(path.substr(0, end));
        path.remove_prefix(end == std::string_view::npos ? path.size() : end);
    }
    return segments;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" decoded; a control char, decoded or not, makes no tag.
std::string DecodedTag(std::string_view text) {
    std::string tag;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A "%" without two hex digits after it stays as it is. "%41" becomes 4 * 16 + 1 = 65,
        // "A"; the result is not decoded again, so "%2541" gives "%41".
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        if (static_cast<unsigned char>(c) < 32 || c == 127) Refuse();
        tag += c;
    }
    return tag;
}

// The name at segments[at], and a tag when "tagged", TAG follow it.
TBlogAddress FromSegments(const std::vector<std::string_view>& segments, std::size_t at) {
    // Reached by the service's address with no name in its path. Segments after the name or tag
    // are ignored.
    if (at >= segments.size()) Refuse();
    TBlogAddress blog{LowerAscii(segments[at]), {}};
    if (at + 1 < segments.size() && segments[at + 1] == "tagged") {
        if (at + 2 >= segments.size()) Refuse();
        blog.Tag = DecodedTag(segments[at + 2]);
    }
    return blog;
}

// What follows "NAME.tumblr.com": nothing, or the tag's path.
std::string TagOfBlogPath(const std::vector<std::string_view>& segments) {
    // Any other path on the blog's host, such as a post's, means the whole blog.
    if (segments.empty() || segments[0] != "tagged") return {};
    if (segments.size() < 2) Refuse();
    return DecodedTag(segments[1]);
}

TBlogAddress FromAddress(std::string_view text) {
    const bool hasScheme = text.find("://") != std::string_view::npos;
    // ParseUrl gets a scheme in every case, so "NAME.tumblr.com" can be typed without one.
    const std::optional<TUrlParts> url = ParseUrl(hasScheme ? std::string(text) : "https://" + std::string(text));
    if (!url || (url->Scheme != "http" && url->Scheme != "https")) Refuse();
    const std::string host = LowerAscii(url->Host);
    const std::vector<std::string_view> segments = Segments(url->Path);
    const std::string service(BlogServiceDomain);
    if (host == service || host == ServiceWwwHost) {
        const bool view = segments.size() >= 2 && segments[0] == "blog" && segments[1] == "view";
        return FromSegments(segments, view ? 2 : 0);
    }
    const std::string suffix = "." + service;
    // The size test refuses an empty name. For "staff.tumblr.com", 16 characters less the suffix's
    // 11 leave "staff".
    if (host.size() <= suffix.size() || !host.ends_with(suffix)) Refuse();
    const std::string name = host.substr(0, host.size() - suffix.size());
    // Only one label may stand before the service's domain: "a.b.tumblr.com" is refused.
    if (name.find('.') != std::string::npos) Refuse();
    return {name, TagOfBlogPath(segments)};
}

}  // namespace

std::optional<TBlogAddress> ReadBlogAddress(std::string_view typed) {
    const std::string_view text = TrimControls(typed);
    if (text.empty()) return std::nullopt;
    TBlogAddress blog = text.find_first_of("./:") == std::string_view::npos ? TBlogAddress{NormalBlogName(text), {}}
                                                                             : FromAddress(text);
    // Needed for both ways in: FromSegments accepts any path segment as a name.
    if (!IsValidBlogName(blog.Name)) Refuse();
    return blog;
}

std::string EscapedTag(std::string_view tag) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : tag) {
        // A plain char may be negative for bytes above 127, and would then index outside Hex. The
        // two UTF-8 bytes of "é" give "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 15];
        }
    }
    return escaped;
}

}  // namespace gleanwright
