// The blog as the user gives it: its name, or an address copied from the
// browser, with or without a tag. Every form comes down to a name (and a
// tag), and the name is then judged by the name rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gleanwright {

struct TBlogAddress {
    std::string Name;  // lower case, letters, digits and hyphens
    std::string Tag;   // as the address spelled it, %XX decoded; empty: none
};

// Understood: NAME, NAME.tumblr.com, http(s)://NAME.tumblr.com/…,
// (https://)(www.)tumblr.com/NAME…, (https://)www.tumblr.com/blog/view/NAME…,
// each with "/tagged/TAG" after the name. Blanks and controls around the text
// are ignored and the name is lower-cased. Nothing for an empty text; throws
// THarvestError (MessageBadBlogName) for anything else: a name that is not
// letters, digits and hyphens, a blog on its own domain, another site.
std::optional<TBlogAddress> ReadBlogAddress(std::string_view typed);

// The tag percent-encoded for an address: everything but letters, digits and
// "-._~" as %XX.
std::string EscapedTag(std::string_view tag);

}  // namespace gleanwright
