// The two inputs of a run as typed: the blog name and the page count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gleanwright {

// Trimmed of chars up to code 32, then A-Z lower-cased.
std::string NormalBlogName(std::string_view typed);

// The name becomes a host name in the page address, so nothing but letters,
// digits and hyphens may pass (no dots, slashes, ports or user info), and no
// hyphen first or last.
bool IsValidBlogName(std::string_view name);

// The page count as typed: a plain decimal integer with an optional sign that
// fits in 32 bits; nothing for anything else (a blank, a grouping mark, hex).
// Every reader of a typed count reads it here.
std::optional<int> ReadPageCount(std::string_view typed);

// The run's page count: ReadPageCount's, or 2 when the text is no number.
int PageCountOf(std::string_view typed);

// "http://" + name + "." + BlogServiceDomain: the blog's own address.
std::string BlogHome(std::string_view name);

// BlogHome + "/page/" + page.
std::string PageAddress(std::string_view name, int page);

}  // namespace gleanwright
