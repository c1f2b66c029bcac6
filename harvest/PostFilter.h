// Which posts a run lists, by their kind (originals, reblogs) and their date;
// only the API sources know a post's kind and date, so only they apply it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gleanwright {

enum class TPostKinds { All, Originals, Reblogs };

// What becomes of a post.
enum class TPostVerdict {
    Take,
    Skip,
    Older,  // older than the range's start: every later post is too (a pinned one aside)
};

struct TPostFilter {
    TPostKinds Kinds = TPostKinds::All;
    // Seconds since 1970 (UTC): the range's first second, and the second after its last.
    std::optional<std::int64_t> From;
    std::optional<std::int64_t> Before;

    bool Active() const { return Kinds != TPostKinds::All || From || Before; }
    TPostVerdict Judge(bool reblog, std::int64_t timestamp) const;
    // A read-API post ("reblogged-from-…" fields, "unix-timestamp").
    TPostVerdict JudgeApiPost(const nlohmann::json& post) const;
    // A post in the service's Neue Post Format ("reblogged_from_id", a trail
    // of another blog's posts, "timestamp").
    TPostVerdict JudgeNpfPost(const nlohmann::json& post) const;
};

// The run's note where the posts became older than the filter's range.
std::string PastRangeNote(const TPostFilter& filter, int page);

// "YYYY-MM-DD" (UTC) as the seconds at its start; nothing for anything else.
std::optional<std::int64_t> ReadDay(std::string_view text);
inline constexpr std::int64_t SecondsPerDay = 86400;

}  // namespace gleanwright
