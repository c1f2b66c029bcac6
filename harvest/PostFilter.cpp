/*
 * Judges posts by kind and date, and converts between calendar days and seconds since 1970. The
 * two JSON readers differ only in how they find a post's kind and time; both end in Judge, so the
 * rules for the range are kept in one place. A reader of posts in falling date order can stop at
 * the first Older, which PastRangeNote then reports.
 */
#include "PostFilter.h"

#include <chrono>
#include <charconv>
#include <cstdio>

#include "TextRules.h"
#include "WebState.h"

namespace gleanwright {

namespace {

std::int64_t TimestampOf(const nlohmann::json& value) {
    // The time may come as a number or as text; anything else gives 0, the first second of 1970,
    // which Judge compares like any other time.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        std::int64_t number = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc()) return number;
    }
    return 0;
}

std::string BlogNameOf(const nlohmann::json& object) {
    // The name at the top level wins; the nested blog object is read only when that is missing or
    // empty.
    std::string name = TextOf(FieldOf(object, "blog_name", "blogName"));
    if (name.empty()) name = TextOf(FieldOf(FieldOf(object, "blog", "blog"), "name", "name"));
    return name;
}

bool IsNpfReblog(const nlohmann::json& post) {
    const nlohmann::json& from = FieldOf(post, "reblogged_from_id", "rebloggedFromId");
    // An id of the source post settles it, whether number or text, and the trail is read only
    // without one.
    if (from.is_number() || !TextOf(from).empty()) return true;
    const nlohmann::json& trail = FieldOf(post, "trail", "trail");
    if (!trail.is_array()) return false;
    const std::string own = BlogNameOf(post);
    for (const nlohmann::json& item : trail) {
        // A trail that is the blog's own earlier post (a thread it continued) makes no reblog.
        const std::string name = BlogNameOf(item);
        // One item from elsewhere is enough: for a post of "a", the trail a, a is no reblog, but
        // a, b is. An item without a name counts as another blog's.
        if (name.empty() || name != own) return true;
    }
    return false;
}

}  // namespace

TPostVerdict TPostFilter::Judge(bool reblog, std::int64_t timestamp) const {
    // The start is tested before the kind, so a post that is too old gives Older even if its kind
    // would be skipped; otherwise a run of unwanted kinds would hide the end of the range. From
    // itself is inside the range, Before is outside it.
    if (From && timestamp < *From) return TPostVerdict::Older;
    if (Before && timestamp >= *Before) return TPostVerdict::Skip;
    if ((Kinds == TPostKinds::Originals && reblog) || (Kinds == TPostKinds::Reblogs && !reblog))
        return TPostVerdict::Skip;
    return TPostVerdict::Take;
}

TPostVerdict TPostFilter::JudgeApiPost(const nlohmann::json& post) const {
    bool reblog = false;
    if (post.is_object())
        for (const auto& [key, value] : post.items())
            if (key.starts_with("reblogged-from-") && !value.is_null()) reblog = true;
    return Judge(reblog, TimestampOf(FieldOf(post, "unix-timestamp", "unix-timestamp")));
}

TPostVerdict TPostFilter::JudgeNpfPost(const nlohmann::json& post) const {
    return Judge(IsNpfReblog(post), TimestampOf(FieldOf(post, "timestamp", "timestamp")));
}

std::string PastRangeNote(const TPostFilter& filter, int page) {
    // Division gives whole days since 1970: 86400 / 86400 is day 1, shown as 1970-01-02.
    const std::chrono::sys_days day{std::chrono::days(filter.From.value_or(0) / SecondsPerDay)};
    const std::chrono::year_month_day date(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return "The posts are older than " + std::string(text) + " from page " + std::to_string(page) +
           " on: no further page read.";
}

std::optional<std::int64_t> ReadDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        const std::string_view part = text.substr(at, length);
        // The digit test is needed because from_chars alone would take a minus sign and would stop
        // quietly at the first other character.
        if (!IsAllDigits(part)) return std::nullopt;
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (!year || !month || !day) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    // The shape can be right and the day still not exist: 2023-02-29 ends here.
    if (!date.ok()) return std::nullopt;
    // SecondsPerDay has 64 bits, so the product does too, and late years don't overflow.
    return std::chrono::sys_days(date).time_since_epoch().count() * SecondsPerDay;
}

}  // namespace gleanwright
