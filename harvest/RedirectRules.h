// Which redirects a download follows. Each hop is judged on its own, so a
// page can never be led off the web or to a private address, whatever the chain.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "UrlParts.h"

namespace gleanwright {

// Where a redirect leads, or why it is not followed.
struct TRedirect {
    std::optional<TUrlParts> Next;
    std::string Cause;  // set when Next is empty
};

// status: the 3xx answer; location: the absolute address libcurl made of its
// Location header (null when there was none); from: the address that
// answered. startedPrivate: the page asked for was itself on the local host
// or a private network, so staying there is no detour.
TRedirect JudgeRedirect(long status, const char* location, std::string_view from, bool startedPrivate);

}  // namespace gleanwright
