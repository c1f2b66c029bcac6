// The Retry-After header of a 429 or 503 answer: how long the server asks us
// to wait before the next try.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace gleanwright {

// Seconds to wait, from a value of delay-seconds ("120") or an HTTP date
// ("Wed, 21 Oct 2026 07:28:00 GMT", also the two obsolete forms); a date in
// the past gives 0. Nothing when the value is neither.
std::optional<int> RetryAfterSeconds(std::string_view headerValue, std::chrono::system_clock::time_point now);

}  // namespace gleanwright
