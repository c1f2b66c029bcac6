// Images at their original size. The service's image addresses stop at a
// cap (s2048x3072, or s1280x1920 where that is all it offers); asked for the
// same address with "/s99999x99999/" as its size and "Accept: text/html", it
// redirects to the image's own page, which names the original's address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Download.h"

namespace gleanwright {

// What replaces the size to ask for the original.
inline constexpr std::string_view OriginalSizeSegment = "s99999x99999";

// Whether address is a capped modern address ("…/s2048x3072/…" or
// "…/s1280x1920/…" on the service's media hosts), so that a larger original
// may exist.
bool IsCappedAddress(std::string_view address);

// address with OriginalSizeSegment in place of its size; address must be
// capped.
std::string OriginalLookupAddress(std::string_view address);

// The original's address that an image page names for the capped address:
// the widest of its state's ImageUrlPage.photo.imageResponse[] (the state in
// its script element or assigned to window['___INITIAL_STATE___']), else an
// <img src> of the same image (the same media path); none when it names
// neither, or only the capped address itself.
std::optional<std::string> OriginalFromImagePage(std::string_view page, std::string_view capped);

// How one lookup ended.
struct TOriginalLookup {
    std::optional<std::string> Original;  // found, and other than the capped address
    bool RateLimited = false;             // the service answered 429
};

// Looks up the original of a capped address: its lookup address asked for
// with "Accept: text/html", redirects followed under the downloads' rules
// (options, as for a page), the answer read into file and removed again. Any
// failure finds nothing. Never throws.
TOriginalLookup LookUpOriginal(TDownloadSession& session, const std::string& capped, const std::string& file,
                               TDownloadOptions options);

}  // namespace gleanwright
