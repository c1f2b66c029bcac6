// Media mode's link rules: the pattern that finds today's image addresses,
// how a found address is decoded and judged, and which image (and at which
// size) an address shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gleanwright {

// Like the link pattern, but the path may hold hyphens, "~" and "%", slashes
// may be escaped for JSON ("https:\/\/host\/path"), and a query ends at a
// quote, bracket, backslash or blank, so that it stops at the attribute's end.
// The path's plain run is one simple repeat; the loop over escaped slashes
// only runs for escaped addresses.
inline constexpr std::string_view MediaLinkPattern =
    R"(https?:\\?/\\?/[-\w.]+(:\d+)?[-\w.~%/]*(\\/[-\w.~%/]*)*(\?[^\s"'<>()\\]*)?)";

// The match trimmed of blanks and controls, "\/" made "/" and "&amp;" made "&".
std::string DecodeFoundAddress(std::string_view match);

// address is decoded. Kept when its path ends in .jpg, .jpeg, .png, .gif,
// .bmp, .webp, .pnj or .gifv (any case), or is a blog's "/photo/1280/…"
// address (the read API's largest size, without an ending), and it is neither a spacer
// ("x.gif"), an avatar (the service's avatar addresses, its default avatars
// and its avatar crops "s64x64u_c1") nor one of the service's theme assets
// (hosts assets.tumblr.com and static.tumblr.com).
bool IsMediaImageLink(std::string_view address);

// Which image an address shows and how large. Addresses of one image share
// their Key across sizes and hosts; of two, the larger Rank is the larger.
//   modern: https://NN.media.tumblr.com/H1/H2/sWxH[_cN]/H3.ext, key H1/H2,
//           rank W*H, a crop ("_c") below every uncropped size;
//   old:    .../tumblr_ID_SIZE[sq].ext on the service, key tumblr_ID, rank
//           SIZE, a square ("sq") below every other size;
//           https://NAME.tumblr.com/photo/1280/POST/N/tumblr_ID the same
//           image at size 1280;
//   any other address is an image of its own (key: the whole address).
struct TImageIdentity {
    std::string Key;
    std::int64_t Rank = 0;
};
TImageIdentity IdentifyImage(std::string_view address);

}  // namespace gleanwright
