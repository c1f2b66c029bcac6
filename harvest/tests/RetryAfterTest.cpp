#include "RetryAfter.h"

#include <gtest/gtest.h>

namespace gleanwright::testing {
namespace {

// 2026-10-21 07:28:00 UTC.
const auto Now = std::chrono::system_clock::from_time_t(1792567680);

struct TCase {
    const char* Value;
    std::optional<int> Seconds;
};

TEST(RetryAfter, ReadsSecondsAndTheThreeDateForms) {
    const TCase cases[] = {
        {"30", 30},
        {" 0 ", 0},
        {"99999999999999", 2147483647},              // capped by the caller, not wrapped
        {"Wed, 21 Oct 2026 07:28:45 GMT", 45},       // the preferred date form
        {"Wednesday, 21-Oct-26 07:29:00 GMT", 60},   // RFC 850
        {"Wed Oct 21 07:28:10 2026", 10},            // asctime
        {"Wed, 21 Oct 2026 07:00:00 GMT", 0},        // already past
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"30 seconds", std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(RetryAfterSeconds(c.Value, Now), c.Seconds) << '"' << c.Value << '"';
}

}  // namespace
}  // namespace gleanwright::testing
