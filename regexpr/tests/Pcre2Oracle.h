// PCRE2 as the reference engine of the differential tests.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One compiled PCRE2 pattern; spans in the form of the engine tests' Spans().
class TPcre2Oracle {
public:
    TPcre2Oracle(const std::string& pattern, std::uint32_t options) {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &error,
                             &errorOffset, nullptr);
        if (Code) MatchData = pcre2_match_data_create_from_pattern(Code, nullptr);
    }
    ~TPcre2Oracle() {
        pcre2_match_data_free(MatchData);
        pcre2_code_free(Code);
    }
    TPcre2Oracle(const TPcre2Oracle&) = delete;
    TPcre2Oracle& operator=(const TPcre2Oracle&) = delete;

    bool Compiled() const { return Code != nullptr; }

    // Offset and length of the match and of groups 1..groups (-1, -1 when a
    // group did not take part); empty when there is no match from start on.
    std::vector<int> Match(std::string_view subject, std::size_t start, int groups) {
        const int rc = pcre2_match(Code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                                   MatchData, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) return {};
        if (rc < 0) throw std::runtime_error("PCRE2 match error " + std::to_string(rc));
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(MatchData);
        std::vector<int> spans;
        for (int n = 0; n <= groups; ++n) {
            const bool set = n < rc && ovector[2 * n] != PCRE2_UNSET;
            spans.push_back(set ? int(ovector[2 * n]) : -1);
            spans.push_back(set ? int(ovector[2 * n + 1] - ovector[2 * n]) : -1);
        }
        return spans;
    }

private:
    pcre2_code* Code = nullptr;
    pcre2_match_data* MatchData = nullptr;
};
