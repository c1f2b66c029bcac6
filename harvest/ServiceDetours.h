// Pages the blog service shows instead of the blog (walls): its consent page,
// its login page, its safe-mode page, its dashboard, a password page, the
// dashboard-only view, a browser check. They hold no photos of the
// blog, so scanning one would report a run of zero links as a success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Download.h"

namespace gleanwright {

// tumblr.com or a host below it (any case, a root's dot allowed).
bool IsServiceHost(std::string_view host);

// What the service showed at finalUrl, e.g. "its consent page", "its
// password page" (blog_auth), "its dashboard-only view" (/blog/view/NAME);
// nothing when the address is the blog itself or the service's own view of
// it ("https://www.tumblr.com/NAME").
std::optional<std::string_view> ServiceDetour(std::string_view finalUrl);

// A 403 from the service whose page is its browser check ("checking your
// browser"): "its browser check (HTTP 403)".
std::optional<std::string_view> RefusalWall(const TDownloadResult& fetched);

// "Tumblr showed its consent page instead of page 1: https://www.tumblr.com/privacy/consent?..."
// and, on a line of its own, the advice how past it (none when empty).
std::string DetourMessage(std::string_view detour, int page, std::string_view finalUrl, std::string_view advice = {});

}  // namespace gleanwright
