// The lazy DFA path against the backtracker alone on subjects long enough
// for what only long subjects show: the hand-over after failed attempts,
// idle stretches skipped or read, a cache cleared when full and a search
// that gives up on it, settings changed between searches.
#include "MatchSpans.h"
#include "RegExpr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every match of a find-all loop with its groups.
std::vector<std::vector<int>> FindAll(TRegExpr& re, const std::string& subject) {
    std::vector<std::vector<int>> matches;
    for (bool found = re.Exec(subject); found; found = re.ExecNext()) matches.push_back(Spans(re, 3));
    return matches;
}

std::string RandomText(std::mt19937& random, std::size_t length, const std::string& alphabet) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

struct TCase {
    const char* Pattern;
    const char* Modifiers;
    const char* Alphabet;
};

const TCase Cases[] = {
    {R"([a-z]+ing\b)", "", "inga gnb  ."},
    {R"([a-z]+[a-z]+[a-z]+ing\b)", "", "ingxy ."},
    {R"(\b(\w+)@(\w+)\.com\b)", "", "ab@.com x"},
    {R"(^(a|b)+$)", "m", "ab\r\n"},
    {R"((?-s)a.*b)", "", "ab\r\nx"},
    {R"(x(a|ab)(c|bcd)(d*))", "", "xabcd"},
    {R"((a|b)*?c(a|b){2,3})", "", "abc"},
    {R"(\d{3}-\d{4})", "", "0123456789-- x"},
    {R"(WiNtEr)", "i", "wWiInNtTeErR "},
    {R"([ab]*a[ab]{9}c)", "", "abc"},  // many DFA states: the cache fills
    {R"((ab){2,3}\B)", "", "ab "},
};

TEST(Dfa, FindsWhatTheBacktrackerAloneFinds) {
    std::mt19937 random(5);
    for (const TCase& c : Cases) {
        for (const std::size_t memory : {std::size_t(2) << 20, std::size_t(6000), std::size_t(100)}) {
            TRegExpr viaDfa, alone, adaptive;
            viaDfa.DfaAfterFailures = 0;
            viaDfa.DfaMemoryLimit = memory;
            adaptive.DfaMemoryLimit = memory;
            alone.DfaMemoryLimit = 0;
            for (TRegExpr* re : {&viaDfa, &alone, &adaptive}) {
                ApplyModifiers(*re, c.Modifiers);
                re->SetExpression(c.Pattern);
            }
            for (int round = 0; round < 6; ++round) {
                const std::string subject = RandomText(random, 3000, c.Alphabet);
                const auto expected = FindAll(alone, subject);
                EXPECT_EQ(FindAll(viaDfa, subject), expected) << c.Pattern << " cache " << memory;
                EXPECT_EQ(FindAll(adaptive, subject), expected) << c.Pattern << " cache " << memory;
            }
        }
    }
}

// The DFA is made again when a setting it depends on changes between searches.
TEST(Dfa, FollowsSettingsChangedBetweenSearches) {
    // Under m, the dot stopping at line breaks.
    TBothPaths paths(R"(\bcd\b|^ab.|.$)", "m-s");
    TRegExpr &viaDfa = paths.Dfa, &alone = paths.Backtracker;
    const std::string subject = "ab-cd ab_cd\r\nab\ncd\r\rab-\r\ncd";
    const auto check = [&](const char* what) { EXPECT_EQ(FindAll(viaDfa, subject), FindAll(alone, subject)) << what; };
    // Not literals: GCC 12 warns wrongly (-Wrestrict) on assigning short ones here.
    const std::string lineFeed(1, '\n'), crLf = lineFeed.substr(0, 0) + '\r' + lineFeed;
    check("defaults");
    for (TRegExpr* re : {&viaDfa, &alone}) re->WordCharSet.push_back('-');
    check("a hyphen is a word char");
    for (TRegExpr* re : {&viaDfa, &alone}) re->LineSeparatorChars = lineFeed;
    check("only LF separates lines");
    for (TRegExpr* re : {&viaDfa, &alone}) {
        re->LineSeparatorChars = crLf;
        re->SetLinePairedSeparator("");
    }
    check("no pair");
    for (TRegExpr* re : {&viaDfa, &alone}) {
        re->SetLinePairedSeparator("\r\n");
        re->LineSeparatorChars = lineFeed;
    }
    check("a pair whose head is no separator: the backtracker alone");
}

TEST(Dfa, FollowsTheCaseFlipHook) {
    TBothPaths paths("xa", "i");
    TRegExpr &viaDfa = paths.Dfa, &alone = paths.Backtracker;
    const std::string subject = "xa xA x@ xa xb x@";
    EXPECT_EQ(FindAll(viaDfa, subject), FindAll(alone, subject));
    // A hook that pairs "a" with "@": the same program now matches "x@".
    for (TRegExpr* re : {&viaDfa, &alone})
        re->FlipCase = [](unsigned char c, void*) -> unsigned char { return c == 'a' ? '@' : c; };
    const auto expected = FindAll(alone, subject);
    EXPECT_EQ(FindAll(viaDfa, subject), expected);
    EXPECT_EQ(expected.size(), 4u);
}

// The DFA finds where a match begins; the match and its groups remain the
// backtracker's choice (leftmost-first, not leftmost-longest).
TEST(Dfa, KeepsTheBacktrackersChoice) {
    TRegExpr re;
    re.DfaAfterFailures = 0;
    re.SetExpression("(a|ab)(c|bcd)(d*)");
    ASSERT_TRUE(re.Exec("xxabcd"));
    EXPECT_EQ(Spans(re, 3), (std::vector<int>{2, 4, 2, 1, 3, 3, 6, 0}));
    re.SetExpression("(a+?)(a*)");
    ASSERT_TRUE(re.Exec("baaa"));
    EXPECT_EQ(Spans(re, 2), (std::vector<int>{1, 3, 1, 1, 2, 2}));
}

}  // namespace
