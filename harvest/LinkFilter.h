// Which matches of the link pattern are image links worth listing.
#pragma once

#include <string_view>

namespace gleanwright {

// link is the trimmed match. Kept when its last three chars, lower-cased, are
// jpg/gif/png/bmp, and it is neither a spacer ("x.gif", case as written) nor
// one of the blog service's avatars.
bool IsImageLink(std::string_view link);

}  // namespace gleanwright
