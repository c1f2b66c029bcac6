// The search driver: successive matches with Exec and ExecNext, searches from
// an offset, the start-position filters and the driver's errors.

#include "MatchSpans.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Offsets and lengths of every match of Exec (or ExecInPlace) followed by
// ExecNext until false.
std::vector<int> AllMatches(TRegExpr& re, const std::string& subject, bool inPlace = false) {
    std::vector<int> found;
    for (bool more = inPlace ? re.ExecInPlace(subject) : re.Exec(subject); more; more = re.ExecNext()) {
        found.push_back(re.GroupOffset(0));
        found.push_back(re.GroupLength(0));
    }
    return found;
}

struct TAllCase {
    const char* Pattern;
    const char* Subject;
    std::vector<int> Expected;  // offset, length of each match in order
};

const TAllCase AllCases[] = {
    {"$", "ab", {2, 0}},                     // the next search starts beyond the end
    {"x*", "ab", {0, 0, 1, 0, 2, 0}},        // empty matches step one char on
    {"a*", "aab", {0, 2, 2, 0, 3, 0}},       // after a non-empty match, no step
    {"b", "abcb", {1, 1, 3, 1}},             // start char
    {"^a", "aa", {0, 1}},                    // anchored: only at the subject's start
    {"\\bw", "w ww w", {0, 1, 2, 1, 5, 1}},  // the char before the offset counts
    {"[0-9]+", "a1b22c333", {1, 1, 3, 2, 6, 3}},
    {"a*bc", "bcxabcbc", {0, 2, 3, 3, 6, 2}},  // required text "bc"
    // One or two possible first chars, found by a byte search.
    {"(?i)ab", "xAbyaBzab", {1, 2, 4, 2, 7, 2}},
    {"(?i)b", "B", {0, 1}},
    {"ab|xy", "axyab", {1, 2, 3, 2}},
    {"a?a", "bbaa", {2, 2}},
    {"(?i)ab", "aaaAaA", {}},
    // A literal that is the whole pattern: what its scan finds is the match,
    // in any mix of cases, overlapping candidates and a partial one at the end.
    {"(?i)license", "LICENSE licence lIcEnSe licenselicense licens", {0, 7, 16, 7, 24, 7, 31, 7}},
    {"abab", "abababab abab", {0, 4, 4, 4, 9, 4}},
    {"(?i)abc$", "abcABC", {3, 3}},      // the end after it: the walk still decides
    {"(?i)abc(d)?", "ABCd abc", {0, 4, 5, 3}},
    // A literal at a fixed distance from the start: candidates lie that far
    // before where it occurs, and never before the search's offset.
    {"\\d{3}-\\d{4}", "12-3456 555-1234x999-00000", {8, 8, 17, 8}},
    {"\\d{3}-\\d{4}", "ab1-2345 1-23-4567 123-4567", {19, 8}},  // the chars before it checked
    // A program that is a fixed row of places alone is matched where the
    // scan finds every place holding its chars; not where a place reads a
    // setting ("." without s, the line separators).
    {"ab[0-9]x", "ab1x ab12x abZx ab9x", {0, 4, 16, 4}},
    {"a.c", "abc a\nc ac", {0, 3, 4, 3}},
    {"a\\d{2}?b", "a12b a1b a123b", {0, 4}},
    {"a(?-s).c", "a\nc abc", {4, 3}},
    {"(\\w)\\.(\\w)", "a.b..c.d", {0, 3, 5, 3}},
    // Every char of a match is a letter: the search begins at the run of
    // letters that holds the required "ing", not at the "ing".
    {"[a-z]+ing", "ing sing-ing kings a king", {4, 4, 13, 4, 21, 4}},
    // One greedy run and nothing after: a match is a whole run long enough,
    // and the subject's end ends a run of chars that include NUL.
    {"[a-c]{2,}", "a bb xabcab c", {2, 2, 6, 5}},
    {"\\w+", "ab, c_d!", {0, 2, 4, 3}},
    {"[^,]+", "ab,,c", {0, 2, 4, 1}},
    // One of a few literals begins every match: candidates are where one
    // occurs in full, and the walk there keeps the alternatives' order.
    {"river|ocean|station", "riverxoceanstation", {0, 5, 6, 5, 11, 7}},
    {"a|ab", "xab", {1, 1}},
    {"ab|a", "xab", {1, 2}},
    {"aba|bab", "ababab", {0, 3, 3, 3}},
    {"(river|ocean)s", "rivers oceans river", {0, 6, 7, 6}},
    {"one|two|three|four|five|six|seven|eight", "zero ---------------------------------------- three fourfive eight",
     {46, 5, 52, 4, 56, 4, 61, 5}},
    {"one|two|three|four|five|six|seven|eight|nine",
     "nine ---------------------------------------- three fourfive eight", {0, 4, 46, 5, 52, 4, 56, 4, 61, 5}},
};

class AllMatchesTable : public testing::TestWithParam<TAllCase> {};

TEST_P(AllMatchesTable, ExecThenExecNext) {
    const TAllCase& c = GetParam();
    TRegExpr re;
    re.SetExpression(c.Pattern);
    EXPECT_EQ(AllMatches(re, c.Subject), c.Expected) << c.Pattern;
    EXPECT_EQ(AllMatches(re, c.Subject, true), c.Expected) << c.Pattern << " in place";
}

INSTANTIATE_TEST_SUITE_P(Driver, AllMatchesTable, testing::ValuesIn(AllCases));

TEST(SearchFrom, SeesTheCharsBeforeTheOffset) {
    TRegExpr re;
    re.SetExpression("\\bb");
    re.SetInputString("ab");
    EXPECT_FALSE(re.ExecFrom(2));
    re.SetModifierFlag(5, true);
    re.SetExpression("^b");
    re.SetInputString("a\nb");
    ASSERT_TRUE(re.ExecFrom(3));
    EXPECT_EQ(re.GroupOffset(0), 2);
    re.SetInputString("axb");
    EXPECT_FALSE(re.ExecFrom(3));
}

TEST(SearchFrom, RequiredTextBeforeTheOffsetDoesNotCount) {
    TRegExpr re;
    re.SetExpression("x*abc");
    re.Compile();
    ASSERT_EQ(re.MustTextOf(), "abc");
    re.SetInputString("abcab");
    EXPECT_TRUE(re.ExecFrom(1));
    EXPECT_FALSE(re.ExecFrom(2));
}

// What the searches of a subject learnt holds only ahead of where they
// began: a search from an earlier offset finds its own leftmost match.
TEST(SearchFrom, AnEarlierOffsetAfterLaterSearchesFindsItsLeftmostMatch) {
    const struct {
        const char* Pattern;
        const char* Subject;
        int Offset, Length;
    } cases[] = {
        {"[a-z]+foo", "abfoo zzfoo", 0, 5},
        {"\\W{1,3}a", "a -a xa", 1, 3},
    };
    for (const auto& c : cases) {
        TRegExpr re;
        re.SetExpression(c.Pattern);
        ASSERT_TRUE(re.Exec(c.Subject)) << c.Pattern;
        while (re.ExecNext()) {
        }
        ASSERT_TRUE(re.ExecFrom(1)) << c.Pattern;
        EXPECT_EQ(re.GroupOffset(0), c.Offset) << c.Pattern;
        EXPECT_EQ(re.GroupLength(0), c.Length) << c.Pattern;
    }
}

TEST(SearchFrom, OffsetBoundaries) {
    TRegExpr re;
    re.SetExpression("$");
    re.SetInputString("ab");
    ASSERT_TRUE(re.ExecFrom(3));  // L + 1 is the end itself
    EXPECT_EQ(re.GroupOffset(0), 2);
    EXPECT_FALSE(re.ExecFrom(4));  // beyond the end: no error
    EXPECT_EQ(re.GroupOffset(0), -1);
    EXPECT_EQ(re.LastErrorCode(), 0);
    std::string message;
    EXPECT_EQ(RaisedCode([&] { re.ExecFrom(0); }, &message), 1006);
    EXPECT_EQ(message, "TRegExpr(exec): Offset Must Be Greater Then 0");
}

TEST(SearchErrors, NoInputString) {
    TRegExpr re;
    re.SetExpression("a");
    std::string message;
    EXPECT_EQ(RaisedCode([&] { re.ExecFrom(1); }, &message), 1005);
    EXPECT_EQ(message, "TRegExpr(exec): No Input String Specified");
}

TEST(SearchErrors, ExecNextWithoutMatch) {
    TRegExpr re;
    re.SetExpression("a");
    auto code = [&re] { return RaisedCode([&] { re.ExecNext(); }); };
    EXPECT_EQ(code(), 1007);  // before any search
    EXPECT_FALSE(re.Exec("b"));
    EXPECT_EQ(code(), 1007);  // after a failed search
    EXPECT_TRUE(re.Exec("a"));
    re.SetInputString("a");
    EXPECT_EQ(code(), 1007);  // after a new subject
}

TEST(SearchErrors, SuccessKeepsTheLastErrorCode) {
    TRegExpr re;
    EXPECT_THROW(re.ModifierFlag(0), ERegExpr);
    re.SetExpression("a");
    EXPECT_TRUE(re.Exec("a"));
    EXPECT_EQ(re.LastErrorCode(), 1013);
}

TEST(Search, SubjectEndsAtNul) {
    TRegExpr re;
    re.SetExpression("b");
    EXPECT_FALSE(re.Exec(std::string("a\0b", 3)));
}

// A temporary would be gone before the positions into it are read.
template <typename TText>
concept SearchableInPlace = requires(TRegExpr& re, TText&& text) { re.ExecInPlace(std::forward<TText>(text)); };
static_assert(SearchableInPlace<const std::string&> && SearchableInPlace<std::string&>);
static_assert(!SearchableInPlace<std::string>);

TEST(SearchInPlace, MatchesPointIntoTheCallersTextUpToItsFirstNul) {
    TRegExpr re;
    re.SetExpression("b+");
    const std::string page("abba\0bb", 7);
    ASSERT_TRUE(re.ExecInPlace(page));
    EXPECT_EQ(re.GroupText(0), "bb");
    EXPECT_EQ(re.InputString(), "abba");
    EXPECT_FALSE(re.ExecNext());  // the "bb" after the NUL is not part of the subject

    // Assigning a subject goes back to the engine's own copy.
    std::string other = "xbx";
    ASSERT_TRUE(re.Exec(other));
    other = "bbb";
    EXPECT_EQ(re.GroupText(0), "b");
    EXPECT_EQ(re.InputString(), "xbx");
}

// A subject searched in place ends at its first NUL although some searches
// run to the end of the buffer and note the NUL only as they read: each
// must find exactly what the engine's own copy, cut at the NUL, gives. Each
// pattern stands for one way of finding candidates (a literal scan with and
// without a walk, a walk that would take a NUL, one that hands over to the
// lazy DFA); the texts put a NUL where a match would run into it, where one
// would begin past it, where an empty match meets it, and far into a long
// text, where the vector scan passes it.
TEST(SearchInPlace, FindsWhatTheCopyCutAtTheNulFinds) {
    const char* const patterns[] = {
        "ab",           "abc$",        "(?i)abc",   "(?i)ab(c)?", "\\d{3}-\\d{4}", "ab|cd|ef", "[ac]b",
        "[a-c]b?",      "x*",          "$",         "\\b",       "^ab",          "b+",       "a.c",
        "(?m)c$",       "a(b|c)d?",    "\\d\\d",   "ab\\S*",    "ab\\w*z",     "a[bc]+\\d", "1\\d*-\\d",
        "b\\b",
    };
    std::string far(200000, ' ');
    for (std::size_t i = 0; i + 8 < far.size(); i += 997) far.replace(i, 8, "ab 12-34");
    far.replace(150001, 10, "123-4567ab");
    far[150000] = '\0';
    far.replace(180000, 8, "555-1234");
    const std::string subjects[] = {
        std::string("xab\0abc", 7),    std::string("xabc\0ab", 8),   std::string("ab\0", 3),
        std::string("\0ab", 3),        std::string("ab c\0cd", 8),   std::string("123-456\0" "7", 9),
        std::string("a\0c abcd", 9),   std::string("cab\0\0ef", 8), far,
    };
    for (const char* pattern : patterns) {
        for (const std::string& subject : subjects) {
            SCOPED_TRACE(std::string(pattern) + " in a subject of " + std::to_string(subject.size()) + " bytes");
            TRegExpr inPlace, copied;
            inPlace.SetExpression(pattern);
            copied.SetExpression(pattern);
            const std::vector<int> expected = AllMatches(copied, subject);
            EXPECT_EQ(AllMatches(inPlace, subject, true), expected);
            // From an offset at, and past, the NUL.
            const std::int32_t nul = std::int32_t(subject.find('\0'));
            (void)inPlace.ExecInPlace(subject);
            EXPECT_EQ(inPlace.ExecFrom(nul + 2), false);
            EXPECT_EQ(inPlace.ExecFrom(nul + 1), copied.ExecFrom(nul + 1));
            EXPECT_EQ(inPlace.InputString(), subject.substr(0, std::size_t(nul)));
        }
    }
}

TEST(SearchInPlace, ClearsTheGroupsOfTheLastSearch) {
    TRegExpr re;
    re.SetExpression("(a)|b");
    ASSERT_TRUE(re.Exec("a"));
    const std::string page = "b";
    ASSERT_TRUE(re.ExecInPlace(page));
    EXPECT_EQ(Spans(re, 1), (std::vector<int>{0, 1, -1, -1}));
    const std::string none = "c";
    EXPECT_FALSE(re.ExecInPlace(none));
    EXPECT_EQ(re.GroupOffset(0), -1);
}

TEST(Search, ChangedExpressionContinuesFromThePreviousMatch) {
    TRegExpr re;
    re.SetExpression("a");
    ASSERT_TRUE(re.Exec("abab"));
    re.SetExpression("b");
    ASSERT_TRUE(re.ExecNext());
    EXPECT_EQ(re.GroupOffset(0), 1);
    re.SetModifierFlag(1, true);  // recompiled under i
    re.SetExpression("A");
    ASSERT_TRUE(re.ExecNext());
    EXPECT_EQ(re.GroupOffset(0), 2);
    re.SetExpression("\\w+");  // compiled before the search: the new program still goes on from there
    re.Compile();
    ASSERT_TRUE(re.ExecNext());
    EXPECT_EQ(Spans(re, 0), (std::vector<int>{3, 1}));
}

// A search after the match of a literal or a run goes on from the match's
// end without the preparations of a search; it must still follow the case
// hook in force, and leave no match behind when it finds none.
TEST(Search, NextMatchOfALiteralFollowsTheSettings) {
    TRegExpr re;
    re.SetModifierFlag(1, true);
    re.SetExpression("ab");
    ASSERT_TRUE(re.Exec("ab @B AB"));
    re.FlipCase = [](unsigned char c, void*) -> unsigned char { return c == 'a' ? '@' : c == 'b' ? 'B' : c; };
    ASSERT_TRUE(re.ExecNext());
    EXPECT_EQ(Spans(re, 0), (std::vector<int>{3, 2}));  // "AB" is no longer a case of "ab"
    EXPECT_FALSE(re.ExecNext());
    EXPECT_EQ(re.GroupOffset(0), -1);

    re.SetModifierFlag(1, false);
    for (const char* pattern : {"ab", "\\d+"}) {
        SCOPED_TRACE(pattern);
        re.SetExpression(pattern);
        ASSERT_TRUE(re.Exec("ab 12"));
        EXPECT_FALSE(re.ExecNext());
        EXPECT_EQ(re.GroupOffset(0), -1);
        EXPECT_THROW(re.ExecNext(), ERegExpr);
    }
}

// Groups of a failed search are all none, and a failed start position leaves
// nothing in them for the next.
TEST(Search, GroupsAfterFailedPositions) {
    TRegExpr re;
    re.SetExpression("(a)(b)c|(a)bd");
    ASSERT_TRUE(re.Exec("abxabd"));
    EXPECT_EQ(Spans(re, 3), (std::vector<int>{3, 3, -1, -1, -1, -1, 3, 1}));
    EXPECT_FALSE(re.Exec("abx"));
    EXPECT_EQ(Spans(re, 3), (std::vector<int>(8, -1)));
}

}  // namespace
