#include "RetryAfter.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <string>

namespace gleanwright {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::optional<int> DelaySeconds(std::string_view digits) {
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

}  // namespace

std::optional<int> RetryAfterSeconds(std::string_view headerValue, std::chrono::system_clock::time_point now) {
    const std::string_view value = Trimmed(headerValue);
    if (const auto delay = DelaySeconds(value)) return delay;
    // A date: curl_getdate reads the three forms HTTP allows. Anything longer
    // than the longest of them is no date.
    if (value.empty() || value.size() > 64) return std::nullopt;
    const time_t when = curl_getdate(std::string(value).c_str(), nullptr);
    if (when == -1) return std::nullopt;
    const auto wait = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::from_time_t(when) - now);
    return static_cast<int>(std::clamp<long long>(wait.count(), 0, std::numeric_limits<int>::max()));
}

}  // namespace gleanwright
