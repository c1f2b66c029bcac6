// Backtracking depth is bounded by memory, not by the machine stack: greedy
// complex repetitions over ten megabytes match or fail normally.

#include "MatchSpans.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string& TenMegabytesOfAb() {
    static const std::string subject = [] {
        std::string s;
        s.reserve(10u << 20);
        while (s.size() < (10u << 20)) s += "ab";
        return s;
    }();
    return subject;
}

TEST(Deep, AlternationStarThenMissingChar) {
    TRegExpr re;
    re.SetExpression("(a|b)*c");
    EXPECT_FALSE(re.Exec(TenMegabytesOfAb()));
}

TEST(Deep, GroupStarCoversTheSubject) {
    TRegExpr re;
    re.SetExpression("(ab)*");
    ASSERT_TRUE(re.Exec(TenMegabytesOfAb()));
    const int n = int(TenMegabytesOfAb().size());
    EXPECT_EQ(Spans(re, 1), (std::vector<int>{0, n, n - 2, 2}));
}

TEST(Deep, AlternationPlusCoversTheSubject) {
    TRegExpr re;
    re.SetExpression("(a|b)+");
    ASSERT_TRUE(re.Exec(TenMegabytesOfAb()));
    const int n = int(TenMegabytesOfAb().size());
    EXPECT_EQ(Spans(re, 1), (std::vector<int>{0, n, n - 1, 1}));
}

// Backtracking out of the deep stack: the greedy loop gives back one
// iteration at a time until the tail matches.
TEST(Deep, GroupStarGivesBackToTheTail) {
    TRegExpr re;
    re.SetExpression("^(ab)*abab$");
    ASSERT_TRUE(re.Exec(TenMegabytesOfAb()));
    const int n = int(TenMegabytesOfAb().size());
    EXPECT_EQ(Spans(re, 1), (std::vector<int>{0, n, n - 6, 2}));
}

}  // namespace
