// The two inputs of a run as typed: the blog name and the page count.
#pragma once

#include <string>
#include <string_view>

namespace gleanwright {

// Trimmed of chars up to code 32, then A-Z lower-cased.
std::string NormalBlogName(std::string_view typed);

// The name becomes a host name in the page address, so nothing but letters,
// digits and hyphens may pass (no dots, slashes, ports or user info), and no
// hyphen first or last.
bool IsValidBlogName(std::string_view name);

// A plain signed decimal integer that fits in 32 bits; anything else gives 2.
int PageCountOf(std::string_view typed);

// "http://" + name + "." + BlogServiceDomain: the blog's own address.
std::string BlogHome(std::string_view name);

// BlogHome + "/page/" + page.
std::string PageAddress(std::string_view name, int page);

}  // namespace gleanwright
