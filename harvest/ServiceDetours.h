// Pages the blog service shows instead of the blog: its consent page, its
// login page, its safe-mode page, its dashboard. They hold no photos of the
// blog, so scanning one would report a run of zero links as a success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gleanwright {

// What the service showed at finalUrl, e.g. "its consent page"; nothing when
// the address is the blog itself or the service's own view of it
// ("https://www.tumblr.com/NAME").
std::optional<std::string_view> ServiceDetour(std::string_view finalUrl);

// "Tumblr showed its consent page instead of page 1: https://www.tumblr.com/privacy/consent?..."
std::string DetourMessage(std::string_view detour, int page, std::string_view finalUrl);

}  // namespace gleanwright
