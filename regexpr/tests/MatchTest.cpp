// The matcher node by node: one table of patterns, subjects and the spans of
// the first match (whole match and groups), plus the matcher's errors and the
// choices it makes where a loop body or a back-reference matches nothing.

#include "Compiler.h"
#include "MatchSpans.h"
#include "Matcher.h"
#include "Program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TMatchCase {
    const char* Pattern;
    std::string Subject;
    const char* Modifiers;       // switched before the search, e.g. "m", "-s"
    std::vector<int> Expected;   // offset, length of match and groups; {} = no match
};

const TMatchCase MatchCases[] = {
    // Literals, the dot, classes and sets.
    {"abc", "xxabcx", "", {2, 3}},
    {"(?i)aBc", "xAbC", "", {1, 3}},
    {"(?i)a+", "aAaB", "", {0, 3}},
    {"a.c", "a\nc", "", {0, 3}},
    {"a.c", "a\nc", "-s", {}},
    {"a.c", "a\rc", "-s", {}},
    {"a.c", "a-c", "-s", {0, 3}},
    {"(?-s).+", "ab\r\ncd", "", {0, 2}},
    {"\\d+", "ab123c", "", {2, 3}},
    {"\\D+", "12ab3", "", {2, 2}},
    {"[abc]+", "xxcabz", "", {2, 3}},
    {"[^ab]+", "abxyab", "", {2, 2}},
    {"[a-f]+", "xxbeefy", "", {2, 4}},
    // Anchors without m: only the ends of the subject.
    {"^ab", "xab", "", {}},
    {"ab$", "abab", "", {2, 2}},
    {"a$", "a\n", "", {}},
    {"$", "ab", "", {2, 0}},
    {"a*", "", "", {0, 0}},
    {"a+", "", "", {}},
    // Leftmost-first alternation; failed alternatives leave no group behind.
    {"a|ab", "ab", "", {0, 1}},
    {"(a|ab)c", "abc", "", {0, 3, 0, 2}},
    {"(a)x|ab", "ab", "", {0, 2, -1, -1}},
    {"(a|ab)(c|bcd)(d*)", "abcd", "", {0, 4, 0, 1, 1, 3, 4, 0}},
    // Greedy against lazy, simple operands.
    {"a+", "aaa", "", {0, 3}},
    {"a+?", "aaa", "", {0, 1}},
    {"(?-g)a+", "aaa", "", {0, 1}},
    {"<.+>", "<a><b>", "", {0, 6}},
    {"<.+?>", "<a><b>", "", {0, 3}},
    {"x*xy", "xxxy", "", {0, 4}},   // the count 3 is skipped by the peek char
    {"x*?xy", "xxxy", "", {0, 4}},
    {"a{2,3}", "aaaa", "", {0, 3}},
    {"a{2,3}?", "aaaa", "", {0, 2}},
    {"x{2,3}?y", "xy", "", {}},
    {"a{2}", "a", "", {}},
    {"[ab]{2,}?b", "aaab", "", {0, 4}},
    // Nodes that do nothing between a repeat and what follows it: the peek
    // char is found past them, and a run before a tail that cannot fail
    // still honours its minimum.
    {"x*(?#note)(?#more)xy", "xxxy", "", {0, 4}},
    {"x*?(?#note)xy", "xxxy", "", {0, 4}},
    {"a+(b)?c", "aac", "", {0, 3, -1, -1}},
    {"[a-z]{3,}(\\d)?", "ab1 abc1", "", {4, 4, 7, 1}},
    {"[a-z]{2,3}(\\d)?", "abcd1", "", {0, 3, -1, -1}},
    // Complex operands: branch loops and counted loops.
    {"(ab)*c", "ababc", "", {0, 5, 2, 2}},
    {"(a|b)+c", "abbac", "", {0, 5, 3, 1}},
    {"(ab)+?", "ababab", "", {0, 2, 0, 2}},
    {"(ab)*?c", "ababc", "", {0, 5, 2, 2}},
    {"(ab){2,3}", "abababab", "", {0, 6, 4, 2}},
    {"(ab){2,3}?", "abababab", "", {0, 4, 2, 2}},
    {"(ab)?c", "abc", "", {0, 3, 0, 2}},
    {"(ab)??c", "abc", "", {0, 3, 0, 2}},
    {"(ab?){1,2}bc", "abc", "", {0, 3, 0, 1}},  // backtracking inside the loop body
    {"((ab)*?c){2}", "cc", "", {0, 2, 1, 1, -1, -1}},
    {"((ab)*?c){2}", "abcababcc", "", {0, 8, 3, 5, 5, 2}},
    {"((ab)*?c){2}", "cccccccccccc", "", {0, 2, 1, 1, -1, -1}},
    {"((a|b)*c)*d", "abcacd", "", {0, 6, 3, 2, 3, 1}},
    {"(a(b){1,2})*", "abbab", "", {0, 5, 3, 2, 4, 1}},
    // Back-references.
    {"(a+)b\\1", "aabaa", "", {0, 5, 0, 2}},
    {"(ab)\\1*abx", "abababx", "", {0, 7, 0, 2}},  // counts step by whole copies
    {"(?i)(a)\\1", "aA", "", {0, 2, 0, 1}},
    {"(a)|b\\1", "b", "", {}},                     // a group that has not matched
    {"(b)?c\\1*a", "ca", "", {0, 2, -1, -1}},      // ... counts 0 under a repeat
    {"()\\1x", "x", "", {0, 1, 0, 0}},             // an empty text succeeds in place
    // Repeats of something that matches empty end: one try stands for all counts,
    // and an iteration that consumed nothing is not repeated.
    {"()\\1*x", "x", "", {0, 1, 0, 0}},
    {"()\\1{3,}x", "x", "", {0, 1, 0, 0}},
    {"()\\1+?x", "x", "", {0, 1, 0, 0}},
    {"()(\\1)*x", "x", "", {0, 1, 0, 0, 0, 0}},
    {"()(\\1)+x", "x", "", {0, 1, 0, 0, 0, 0}},
    {"()(\\1){2,}x", "x", "", {0, 1, 0, 0, 0, 0}},
    {"()(\\1){99999999}x", "x", "", {0, 1, 0, 0, 0, 0}},
    {"()(\\1){2,5}?x", "x", "", {0, 1, 0, 0, 0, 0}},
    {"(a|())(\\2)*b", "ab", "", {0, 2, 0, 1, -1, -1, -1, -1}},
    // Word boundaries.
    {"\\bab", "xab ab", "", {4, 2}},
    {"ab\\b", "ab", "", {0, 2}},
    {"\\bx\\b", "x", "", {0, 1}},
    {"\\B", "  ", "", {0, 0}},
    {"a\\Bb", "ab", "", {0, 2}},
    // Multi-line anchors with the CR LF pair.
    {"^b", "a\r\nb", "m", {3, 1}},
    {"a$", "a\r\nb", "m", {0, 1}},
    {"^\n", "a\r\nb", "m", {}},    // no line start inside the pair
    {"\r$", "a\r\nb", "m", {}},    // no line end inside the pair
    {"\r$", "a\r", "m", {1, 1}},
    {"^b", "a\rb", "m", {2, 1}},   // a lone CR ends a line
    {"a$", "a\nb", "m", {0, 1}},   // a lone LF too
    {"\n^b", "a\nb", "m", {1, 2}},
    {"^$", "a\r\n\r\nb", "m", {3, 0}},
};

class MatchTable : public testing::TestWithParam<TMatchCase> {};

TEST_P(MatchTable, FirstMatchAndGroups) {
    const TMatchCase& c = GetParam();
    TRegExpr re;
    re.SetExpression(c.Pattern);
    ApplyModifiers(re, c.Modifiers);
    const bool found = re.Exec(c.Subject);
    ASSERT_EQ(found, !c.Expected.empty()) << c.Pattern;
    if (found) {
        EXPECT_EQ(Spans(re, int(c.Expected.size()) / 2 - 1), c.Expected) << c.Pattern;
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, MatchTable, testing::ValuesIn(MatchCases));

// Ten counted loops on complex operands may nest; the eleventh is refused when
// it is entered.
std::string NestedLoops(int depth) {
    std::string pattern = "a";
    for (int i = 0; i < depth; ++i) pattern = "(" + pattern + "){1,2}";
    return pattern;
}

// Damaged programs, laid out by hand: each raises its error when the walk
// reaches the damage, and only then.
TEST(MatchErrors, DamagedProgramRaisesWhereTheWalkMeetsIt) {
    using namespace regexpr;
    // One node: opcode, the distance to the next node (0: none), operand bytes.
    struct TNode {
        std::uint8_t Op;
        std::int32_t Next;
        std::vector<std::uint8_t> Operand;
    };
    struct TCase {
        std::vector<TNode> Nodes;    // after the magic byte and a lone OpBranch
        int Code;                    // raised on "ab"; "xy" fails first
    };
    const std::vector<std::uint8_t> loopCounts = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const TCase cases[] = {
        {{{OpLiteral, 0, {'a', 0}}}, TRegExpr::ErrorCorruptPointers},
        {{{OpLiteral, 7, {'a', 0}}, {4, 0, {}}}, TRegExpr::ErrorMemoryCorruption},
        {{{OpLiteral, 7, {'a', 0}}, {OpStar, 10, {OpEnd, 0, 0, 0, 0}}, {OpEnd, 0, {}}},
         TRegExpr::ErrorRepeatMisuse},
        {{{OpLiteral, 7, {'a', 0}}, {OpLoop, 17, loopCounts}, {OpEnd, 0, {}}}, TRegExpr::ErrorLoopWithoutEntry},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        std::vector<std::uint8_t> bytes = {ProgramMagic, OpBranch, 0, 0, 0, 0};
        for (const TNode& node : c.Nodes) {
            bytes.push_back(node.Op);
            for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(std::uint32_t(node.Next) >> (8 * i)));
            bytes.insert(bytes.end(), node.Operand.begin(), node.Operand.end());
        }
        TProgram program;
        program.Size = std::int32_t(bytes.size());
        program.Code = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), program.Code.get());
        TRegExpr owner;
        TMatchSettings settings;
        settings.BacktrackMemoryLimit = 1 << 20;
        TMatcher matcher(TRaise(owner), settings);
        matcher.UseProgram(program, DefaultFlipCase, nullptr);
        for (const std::string subject : {"xy", "ab"}) {
            matcher.BeginSearch(subject.c_str(), subject.c_str() + subject.size(), "", "");
            const int expected = subject == "ab" ? c.Code : 0;
            EXPECT_EQ(RaisedCode([&] { matcher.TryMatchAt(subject.c_str()); }), expected) << subject;
        }
    }
}

TEST(MatchErrors, TenNestedLoopsMatch) {
    TRegExpr re;
    re.SetExpression(NestedLoops(10));
    EXPECT_TRUE(re.Exec("xaa"));
    EXPECT_EQ(re.GroupOffset(0), 1);
    EXPECT_EQ(re.GroupLength(0), 2);
}

TEST(MatchErrors, ElevenNestedLoopsRaise1014) {
    TRegExpr re;
    re.SetExpression(NestedLoops(11));
    std::string message;
    EXPECT_EQ(RaisedCode([&] { re.Exec("xaa"); }, &message), 1014);
    EXPECT_EQ(message, "TRegExpr(exec): Loop Stack Exceeded");
    // A failed subject never enters the loops: no error then.
    EXPECT_FALSE(re.Exec("xyz"));
}

// A match that needs more backtracking memory than allowed is abandoned with
// its own code, and the engine searches normally afterwards.
TEST(MatchErrors, BacktrackLimitRaises1016) {
    TRegExpr re;
    re.BacktrackMemoryLimit = std::size_t(2) << 20;
    re.SetExpression("(a|b)+");
    std::string subject;
    for (int i = 0; i < 1 << 20; ++i) subject += "ab";
    std::string message;
    EXPECT_EQ(RaisedCode([&] { re.Exec(subject); }, &message), TRegExpr::ErrorBacktrackLimit);
    EXPECT_EQ(message, "TRegExpr(exec): Backtracking Memory Limit Exceeded");
    EXPECT_TRUE(re.Exec("xxab"));
    EXPECT_EQ(Spans(re, 1), (std::vector<int>{2, 2, 3, 1}));
}

// The limit holds however deep the searches before went: the blocks they
// left behind count, also after one that ended in an error.
TEST(MatchErrors, LoweredBacktrackLimitHoldsAfterDeeperSearches) {
    TRegExpr re;
    re.SetExpression("(a|b|ab)*[cd]");
    std::string deep;
    for (int i = 0; i < 1 << 20; ++i) deep += "ab";
    re.MatchLimit = 3;  // the star grows the stack, then the first backtracks stop it
    EXPECT_EQ(RaisedCode([&] { re.Exec(deep); }), TRegExpr::ErrorMatchLimit);
    re.MatchLimit = 0;
    re.BacktrackMemoryLimit = std::size_t(2) << 20;
    EXPECT_EQ(RaisedCode([&] { re.Exec(deep.substr(0, std::size_t(1) << 18) + "c"); }),
              TRegExpr::ErrorBacktrackLimit);
}

// A pattern that backtracks exponentially is stopped by the match limit; the
// limit counts per start position, and 0 lifts it. (A search begins at the
// run of a's and b's that holds a "b": the subjects begin with one, so that
// the a's after it are tried.)
TEST(MatchErrors, MatchLimitRaises1017) {
    TRegExpr re;
    re.SetExpression("(a+)+b");
    const std::string subject = "b" + std::string(30, 'a') + "!b";
    std::string message;
    EXPECT_EQ(RaisedCode([&] { re.Exec(subject); }, &message), TRegExpr::ErrorMatchLimit);
    EXPECT_EQ(message, "TRegExpr(exec): Match Limit Exceeded");
    EXPECT_EQ(re.LastErrorCode(), TRegExpr::ErrorMatchLimit);

    const std::string shorter = "b" + std::string(12, 'a') + "!ab";
    re.MatchLimit = 100;
    EXPECT_EQ(RaisedCode([&] { re.Exec(shorter); }), TRegExpr::ErrorMatchLimit);
    re.MatchLimit = 0;
    ASSERT_TRUE(re.Exec(shorter));
    EXPECT_EQ(Spans(re, 1), (std::vector<int>{14, 2, 14, 1}));
}

// Every greedy complex star keeps its own loop-back mark, however many there
// are: 300 of them, then one whose iterations match nothing.
TEST(MatchLoops, ThreeHundredLoopBackMarks) {
    std::string pattern = "(?-s)", subject;
    for (int i = 0; i < 300; ++i) {
        pattern += ".*\\n";
        subject += "x\n";
    }
    TRegExpr re;
    re.SetExpression(pattern + "(a?)(\\1)*");
    ASSERT_TRUE(re.Exec(subject));
    EXPECT_EQ(Spans(re, 2), (std::vector<int>{0, 600, 600, 0, 600, 0}));
}

// Alternatives alike share one first-char table, and past a few hundred
// distinct ones the rest go without (tried at every char, never settling):
// 600 alternatives, each a different range and its own number, match where
// their range and number are, those past the tables as those before.
TEST(MatchBranches, AlternativesBeyondTheTables) {
    std::string pattern = "(";
    auto rangeOf = [](int i) { return std::pair{1 + i % 200, 2 + i % 200 + i / 200}; };
    char escape[32];
    for (int i = 0; i < 600; ++i) {
        const auto [low, high] = rangeOf(i);
        std::snprintf(escape, sizeof escape, "%s[\\x%02x-\\x%02x]-%d;", i ? "|" : "", low, high, i);
        pattern += escape;
    }
    pattern += ")";
    TRegExpr re;
    re.SetExpression(pattern);
    for (const int i : {0, 199, 200, 511, 512, 513, 599}) {
        SCOPED_TRACE(i);
        const std::string number = "-" + std::to_string(i) + ";";
        const std::string subject = "zz" + std::string(1, char(rangeOf(i).second)) + number + " -1;";
        ASSERT_TRUE(re.Exec(subject));
        EXPECT_EQ(Spans(re, 0), (std::vector<int>{2, int(1 + number.size())}));
    }
    EXPECT_FALSE(re.Exec(std::string("zz") + char(rangeOf(599).second + 1) + "-599;"));
}

// An override of RaiseError that returns: the search ends at the first
// run-time error, reports no match, and raised nothing more.
TEST(MatchErrors, ReturningRaiseErrorEndsTheSearch) {
    struct TCounting : TRegExpr {
        std::vector<int> Codes;
        void RaiseError(int code) override { Codes.push_back(code); }
    } re;
    re.MatchLimit = 1000;
    re.SetExpression("(a+)+b");
    EXPECT_FALSE(re.Exec("b" + std::string(16, 'a') + "!ab"));
    EXPECT_EQ(re.Codes, std::vector<int>{TRegExpr::ErrorMatchLimit});
    EXPECT_EQ(re.GroupOffset(0), -1);
    EXPECT_EQ(re.GroupOffset(1), -1);
}

// A cleared pair does not act as a pair: CR and LF are then two separators.
TEST(MatchLines, ClearedPairIsNoPair) {
    TRegExpr re;
    re.SetModifierFlag(5, true);
    re.SetLinePairedSeparator("");
    re.SetExpression("^\n");
    ASSERT_TRUE(re.Exec("a\r\nb"));
    EXPECT_EQ(re.GroupOffset(0), 2);
    re.SetExpression("\r$");
    ASSERT_TRUE(re.Exec("a\r\nb"));
    EXPECT_EQ(re.GroupOffset(0), 1);
}

// Another pair takes the place of CR LF; "$" still ends a line at a lone
// separator.
TEST(MatchLines, OtherPair) {
    TRegExpr re;
    re.SetModifierFlag(5, true);
    re.LineSeparatorChars = "\n;";
    re.SetLinePairedSeparator(";\n");
    re.SetExpression("a$");
    EXPECT_TRUE(re.Exec("a;\nb"));
    re.SetExpression("^\n");
    EXPECT_FALSE(re.Exec("a;\nb"));
    re.SetExpression("b$");
    EXPECT_TRUE(re.Exec("b;x"));
}

// The word test reads WordCharSet at each search.
TEST(MatchWords, WordCharSetIsReadPerSearch) {
    TRegExpr re;
    re.SetExpression("\\bb");
    EXPECT_FALSE(re.Exec("ab"));
    re.WordCharSet = std::string(1, 'b');  // (a literal trips a GCC 12 -Wrestrict false alarm)
    EXPECT_TRUE(re.Exec("ab"));
}

}  // namespace
