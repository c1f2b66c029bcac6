// Media mode's link rules: the pattern that finds today's image addresses,
// how a found address is decoded and judged, and which image (and at which
// size) an address shows.
#pragma once

#include <RegExpr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace gleanwright {

// Like the link pattern, but the path may hold hyphens, "~" and "%", slashes
// may be escaped for JSON ("https:\/\/host\/path"), and a query ends at a
// quote, bracket, backslash or blank, so that it stops at the attribute's end.
// It reads the page through MediaScanText, where an escaped slash's backslash
// is \x01: so every repeat in it is a run of single chars, which piles up no
// choices however long an escaped path goes on.
inline constexpr std::string_view MediaLinkPattern =
    R"(https?:\x01?/\x01?/[-\w.]+(:\d+)?[-\w.~%/\x01]*(\?[^\s"'<>()\\\x01]*)?)";

// The page as MediaLinkPattern reads it, of the same length: the backslash of
// each "\/" made \x01, and the page's own \x01 made \x02 (which the pattern
// treats alike), so that a match's place is its place in the page.
std::string MediaScanText(std::string_view page);
// The same made where the page lies, for a page not needed as it was.
void MakeMediaScanText(std::string& page);
// A stretch of scan text as the page had it; a \x02 there is taken for the
// page's \x01 (where the page had a \x02 itself, so much differs).
std::string PageTextOf(std::string_view scanned);

// Each match of media mode's pattern on page, as the page has it
// ("https:\/\/host\/a.jpg"), in order. An engine error (ERegExpr) goes on to
// the caller.
template <typename TFound>
void ForEachMediaMatch(const std::string& page, TFound found);
// Each match of media mode's pattern on scanned, scan text already, as it is
// there, in order.
template <typename TFound>
void ForEachScannedMatch(const std::string& scanned, TFound found);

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

// The size segment of a modern address ("s2048x3072", "s75x75_c1"), as a
// view into address; empty for an address of any other shape.
std::string_view ModernSizeSegment(std::string_view address);

// The address of the same image at the smallest size the service offers that
// is at least minWidth wide and smaller than the one given: a modern
// uncropped "sWxH" segment or an old "_SIZE" ending asked smaller. Any other
// address, or one already small enough, comes back as it is.
std::string SmallerImageAddress(std::string_view address, int minWidth);

template <typename TFound>
void ForEachScannedMatch(const std::string& scanned, TFound found) {
    TRegExpr engine;
    engine.SetExpression(MediaLinkPattern);
    for (bool matched = engine.ExecInPlace(scanned); matched; matched = engine.ExecNext())
        found(std::string_view(scanned).substr(std::size_t(engine.GroupOffset(0)), std::size_t(engine.GroupLength(0))));
}

template <typename TFound>
void ForEachMediaMatch(const std::string& page, TFound found) {
    const std::string scanned = MediaScanText(page);
    ForEachScannedMatch(scanned, [&](std::string_view match) {
        found(std::string_view(page).substr(std::size_t(match.data() - scanned.data()), match.size()));
    });
}

}  // namespace gleanwright
