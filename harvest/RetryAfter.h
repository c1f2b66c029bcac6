// How long a rate-limited or busy server asked to be left alone.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace gleanwright {

inline constexpr int DefaultRetrySeconds = 10;  // when the server names no time
inline constexpr int MaxRetrySeconds = 120;     // a run is never held longer per wait
inline constexpr int MaxRetryWaits = 3;         // waits for one page or image, then it fails

// The seconds to wait for a Retry-After value: a number of seconds or an HTTP
// date (counted from now); absent or unreadable gives DefaultRetrySeconds; the
// result lies in 0..MaxRetrySeconds.
int RetryAfterSeconds(std::optional<std::string_view> value, std::time_t now);

// The seconds to wait for an X-Rate-Limit-Reset value: seconds, or the epoch
// time of the reset when above 10^9; unreadable gives DefaultRetrySeconds;
// the result lies in 0..MaxRetrySeconds.
int RateLimitResetSeconds(std::string_view value, std::time_t now);

// Why a wait is made, naming who asked for it: "Tumblr is limiting requests
// (HTTP 429)", "the server is busy (HTTP 503)".
std::string WaitReason(std::string_view server, long status);

}  // namespace gleanwright
