#include "RetryAfter.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

#include "TextRules.h"

namespace gleanwright {

namespace {

int Clamped(long long seconds) { return int(std::clamp<long long>(seconds, 0, MaxRetrySeconds)); }

}  // namespace

int RetryAfterSeconds(std::optional<std::string_view> value, std::time_t now) {
    if (!value) return DefaultRetrySeconds;
    const std::string_view text = TrimControls(*value);
    if (IsAllDigits(text)) {
        // Any number of digits: past a dozen it is more than the cap anyway.
        return text.size() > 12 ? MaxRetrySeconds : Clamped(std::stoll(std::string(text)));
    }
    // libcurl reads the HTTP date formats (RFC 1123, RFC 850, asctime).
    const std::time_t when = curl_getdate(std::string(text).c_str(), nullptr);
    if (when == -1) return DefaultRetrySeconds;
    return Clamped(static_cast<long long>(when) - static_cast<long long>(now));
}

int RateLimitResetSeconds(std::string_view value, std::time_t now) {
    const std::string_view text = TrimControls(value);
    if (!IsAllDigits(text)) return DefaultRetrySeconds;
    if (text.size() > 12) return MaxRetrySeconds;
    const long long number = std::stoll(std::string(text));
    constexpr long long EpochFrom = 1000000000;
    return Clamped(number > EpochFrom ? number - static_cast<long long>(now) : number);
}

std::string WaitReason(std::string_view server, long status) {
    return std::string(server) + (status == 429 ? " is limiting requests" : " is busy") + " (HTTP " +
           std::to_string(status) + ")";
}

}  // namespace gleanwright
