// What an image file holds, by its first bytes, so that a saved image gets
// the ending of what it is: the service serves PNG or JPEG under ".pnj", GIF
// under ".gifv", and some images under addresses with no ending at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace gleanwright {

// Enough of a file's beginning for every type below.
inline constexpr std::size_t ImageHeadBytes = 12;

// ".jpg", ".png", ".gif" or ".webp" when head begins as that type does;
// empty for anything else.
std::string_view EndingOfContent(std::string_view head);

// Whether name already ends in what the ending stands for (any case; ".jpeg"
// says JPEG as ".jpg" does).
bool NameSaysType(std::string_view name, std::string_view ending);

}  // namespace gleanwright
