#include "RunInputs.h"

#include <charconv>
#include <cstdint>

#include "HarvestTexts.h"
#include "TextRules.h"

namespace gleanwright {

std::string NormalBlogName(std::string_view typed) { return LowerAscii(TrimControls(typed)); }

bool IsValidBlogName(std::string_view name) {
    // A host name's label neither begins nor ends with a hyphen.
    if (name.empty() || name.front() == '-' || name.back() == '-') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<int> ReadPageCount(std::string_view typed) {
    std::string_view digits = typed;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars takes a leading '-' but not '+'.
    if (typed.front() == '+') typed.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), value);
    if (error != std::errc() || end != typed.data() + typed.size()) return std::nullopt;
    return value;
}

int PageCountOf(std::string_view typed) { return ReadPageCount(typed).value_or(2); }

std::string BlogHome(std::string_view name) {
    return "http://" + std::string(name) + "." + std::string(BlogServiceDomain);
}

std::string PageAddress(std::string_view name, int page) { return BlogHome(name) + "/page/" + std::to_string(page); }

}  // namespace gleanwright
