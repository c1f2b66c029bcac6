// The words of the command line's progress: pages, and counts of things.
#pragma once

#include <string>
#include <string_view>

namespace gleanwright {

// "Page 3 of 10", or "Page 3" while the blog's end is not known (pages 0).
std::string PagesText(int page, int pages);

// "page 3 of 10…", or "page 3…": the page asked for, not yet arrived.
std::string StartedText(int page, int pages);

// "1 link", "2 links": count and noun, the noun plural but for one.
std::string Counted(int count, std::string_view noun);

}  // namespace gleanwright
