/*
 * Checks how a server's wait hint becomes seconds: a usable value is held between 0 and 120, and
 * an absent or unreadable one gives 10. Both functions take the current time as an argument, so
 * dates can be tested against a fixed clock.
 */
#include "RetryAfter.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace gleanwright::testing {
namespace {

TEST(RetryAfter, SecondsDatesAndTheBounds) {
    const std::time_t now = curl_getdate("Wed, 16 Dec 2026 05:00:00 GMT", nullptr);
    // curl_getdate returns -1 for a date it cannot parse.
    ASSERT_NE(now, -1);
    const struct {
        std::optional<std::string_view> Value;
        int Seconds;
    } cases[] = {
        {std::nullopt, 10},
        {"0", 0},
        {"1", 1},
        {" 30 ", 30},
        {"120", 120},
        {"121", 120},
        {"99999999999999999999999", 120},
        {"-5", 10},
        {"soon", 10},
        {"1.5", 10},
        {"30 seconds", 10},
        {"", 10},
        {"Wed, 16 Dec 2026 05:00:45 GMT", 45},
        {"Wednesday, 16-Dec-26 05:00:30 GMT", 30},
        {"Wed Dec 16 05:01:00 2026", 60},
        {"Wed, 16 Dec 2026 04:00:00 GMT", 0},   // already past
        {"Thu, 17 Dec 2026 05:00:00 GMT", 120},  // a day away
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetryAfterSeconds(c.Value, now), c.Seconds) << (c.Value ? *c.Value : "(absent)");
}

TEST(RetryAfter, ARateLimitResetIsSecondsOrAnEpochTime) {
    // Values up to 1000000000 count as seconds and are capped; larger ones are epoch times
    // measured from now, so 1800000030 gives 30 and 1799999000, already past, gives 0.
    const std::time_t now = 1800000000;
    const struct {
        std::string_view Value;
        int Seconds;
    } cases[] = {
        {"0", 0},          {"45", 45},      {" 7 ", 7},        {"500", 120},
        {"1000000000", 120},  // just at the line: still seconds
        {"1800000030", 30}, {"1799999000", 0}, {"1800090000", 120},
        {"", 10},          {"soon", 10},    {"-3", 10},        {"99999999999999999", 120},
    };
    for (const auto& c : cases) EXPECT_EQ(RateLimitResetSeconds(c.Value, now), c.Seconds) << c.Value;
}

}  // namespace
}  // namespace gleanwright::testing
