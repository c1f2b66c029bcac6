// What a compilation works out to skip start positions: the start char, the
// anchor, the required text and the first-character set.

#include "ProgramReader.h"
#include "ProgramShape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace programreader;

struct TStartCase {
    const char* Pattern;
    char StartChar;
    bool Anchored;
    const char* MustText;
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Pattern); }

class StartAnalysis : public ::testing::TestWithParam<TStartCase> {};

TEST_P(StartAnalysis, RecordsWhatEveryMatchNeeds) {
    const TStartCase& c = GetParam();
    TRegExpr re;
    re.SetExpression(c.Pattern);
    re.Compile();
    EXPECT_EQ(re.StartCharOf(), static_cast<unsigned char>(c.StartChar));
    EXPECT_EQ(re.IsAnchored(), c.Anchored);
    EXPECT_EQ(re.MustTextOf(), c.MustText);
}

INSTANTIATE_TEST_SUITE_P(Examples, StartAnalysis, ::testing::Values(
    TStartCase{"abc", 'a', false, ""},         // no repeat at the start: no required text
    TStartCase{"a*bcd", 0, false, "bcd"},
    TStartCase{"^abc", 0, true, ""},
    TStartCase{"abc|abd", 0, false, ""},
    TStartCase{"(?i)abc", 0, false, ""},
    TStartCase{"x*ab.cd", 0, false, "cd"},      // equal lengths: the later one
    TStartCase{"x*abc.de", 0, false, "abc"},
    TStartCase{"(ab)*cd", 0, false, "cd"},      // only the top level counts
    TStartCase{"a+(?i)bcd", 0, false, ""},      // folded literals never qualify
    TStartCase{"\\Aab", 0, true, ""},
    TStartCase{"(a)b", 0, false, ""}));

TEST(StartAnalysis, MultiLineCaretDoesNotAnchor) {
    TRegExpr re;
    re.SetModifierFlag(5, true);
    re.SetExpression("^abc");
    re.Compile();
    EXPECT_FALSE(re.IsAnchored());
}

// Sets are written as the chars they hold, or "all", or "all but" those chars.
TCharSet SetOf(std::string_view spec) {
    TCharSet set;
    if (spec.rfind("all", 0) == 0) {
        set.Fill();
        if (spec.rfind("all but ", 0) == 0)
            for (const char ch : spec.substr(8)) set.Bits[std::uint8_t(ch) / 8] &= std::uint8_t(~(1u << (std::uint8_t(ch) % 8)));
        return set;
    }
    for (const char ch : spec) set.Add(std::uint8_t(ch));
    return set;
}

std::string Show(const TCharSet& set) {
    std::string members;
    int count = 0;
    for (int ch = 0; ch < 256; ++ch)
        if (set.Has(std::uint8_t(ch))) {
            ++count;
            members += ch >= 32 && ch < 127 ? std::string(1, char(ch)) : "\\x" + std::to_string(ch);
        }
    return std::to_string(count) + " members: " + (count > 64 ? std::string("(many)") : members);
}

struct TFirstCase {
    std::string Pattern;
    std::string Chars;
    std::function<void(TRegExpr&)> Setup = {};
};

void PrintTo(const TFirstCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Pattern); }

class FirstChars : public ::testing::TestWithParam<TFirstCase> {};

TEST_P(FirstChars, HoldsEveryCharAMatchCanBeginWith) {
    const TFirstCase& c = GetParam();
    TRegExpr re;
    if (c.Setup) c.Setup(re);
    re.SetExpression(c.Pattern);
    re.Compile();
    const TCharSet expected = SetOf(c.Chars);
    EXPECT_EQ(Show(re.FirstCharSetOf()), Show(expected)) << c.Pattern;
    EXPECT_TRUE(std::equal(std::begin(expected.Bits), std::end(expected.Bits), re.FirstCharSetOf().Bits));
}

const auto MultiLine = Modifier(5, true);
const auto DotNotAll = Modifier(3, false);
const auto GreedyOff = Modifier(4, false);
const std::string Nul(1, '\0');

INSTANTIATE_TEST_SUITE_P(Examples, FirstChars, ::testing::Values(
    TFirstCase{"abc", "a"},
    TFirstCase{"abc|xyz", "ax"},
    TFirstCase{"a?b", "ab"},
    TFirstCase{"a*b", "ab"},
    TFirstCase{"a+b", "a"},
    TFirstCase{"a{0,3}b", "ab"},
    TFirstCase{"a{1,3}b", "a"},
    TFirstCase{"(?i)abc", "aA"},
    TFirstCase{"\\d", "0123456789"},
    TFirstCase{"\\D", "all but 0123456789"},
    TFirstCase{"[abc]", "abc"},
    TFirstCase{"[^abc]", "all but abc"},
    TFirstCase{"[a-e]", "abcde"},
    TFirstCase{".x", "all"},
    TFirstCase{".x", "all", DotNotAll},
    TFirstCase{"\\1x", "all"},
    TFirstCase{"(a)\\1", "a"},
    TFirstCase{"a*", "all"},
    TFirstCase{"x?", "all"},
    TFirstCase{"(a|)", "all"},
    TFirstCase{"\\b", "all"},
    TFirstCase{"$", Nul},
    TFirstCase{"$", Nul + "\r\n", MultiLine},
    TFirstCase{"(?m)$", Nul},                   // the engine's m decides, not the inline one
    TFirstCase{"(?-m)$", Nul + "\r\n", MultiLine},
    TFirstCase{"^abc", "a"},
    TFirstCase{"\\babc", "a"},
    TFirstCase{"(?#c)(?i)x", "xX"},
    TFirstCase{"(ab)*c", "ac"},
    TFirstCase{"(ab)+c", "a"},
    TFirstCase{"(ab){2,3}c", "a"},
    TFirstCase{"(ab){0,2}c", "ac"},
    TFirstCase{"(ab)*?c", "ac"},
    TFirstCase{"(a|b?)c", "abc"},
    TFirstCase{"a??b", "ab"},
    TFirstCase{"(a+|b)*c", "abc"},
    // Loops whose body can be passed without consuming a char: the walk
    // must end, and holds what may follow the loops.
    TFirstCase{"()??", "all"},
    TFirstCase{"(\\b)??", "all"},
    TFirstCase{"(\\b)?", "all", GreedyOff},
    TFirstCase{"((\\b)?" "?)?" "?x", "x"},
    TFirstCase{"(()??a)??b", "ab"}));

// The first-char walk and the matcher read a one-char node by the same rule:
// for every kind of such node, alone and repeated, the set holds exactly the
// chars a one-char subject matches at.
TEST(FirstChars, OneCharNodesAgreeWithTheMatcher) {
    const auto flipDigits = [](TRegExpr& re) {
        re.FlipCase = [](unsigned char c, void*) -> unsigned char { return c == 'x' ? '7' : c; };
    };
    const std::vector<TFirstCase> cases = {
        {"x", ""}, {"(?i)x", ""}, {"(?i)x", "", flipDigits}, {"\\d", ""}, {"\\D", ""}, {"[abc]", ""},
        {"[^abc]", ""}, {"[a-z_]", ""}, {"[^a-z_]", ""}, {"(?i)[k-n]", ""}, {"\\w", ""}, {"\\x00", ""},
    };
    for (const TFirstCase& c : cases) {
        for (const char* repeat : {"", "+", "{1,2}", "+?"}) {
            const std::string pattern = c.Pattern + repeat;
            TRegExpr re;
            if (c.Setup) c.Setup(re);
            re.SetExpression(pattern);
            re.Compile();
            const TCharSet walked = re.FirstCharSetOf();
            for (int ch = 1; ch < 256; ++ch)
                EXPECT_EQ(re.Exec(std::string(1, char(ch))), walked.Has(std::uint8_t(ch))) << pattern << " at " << ch;
        }
    }
}

TEST(FirstChars, WalkStaysLinearOnManyEmptyAlternatives) {
    // Fourteen groups of nine empty alternatives: 9^14 paths, walked once each node.
    std::string pattern;
    for (int i = 0; i < 14; ++i) pattern += "(||||||||)";
    pattern += "z";
    TRegExpr re;
    re.SetExpression(pattern);
    re.Compile();
    EXPECT_EQ(Show(re.FirstCharSetOf()), Show(SetOf("z")));
}

// The literals every match begins with one of, as the search finds them.
TEST(AlternativeLiterals, AreThoseEveryPathBeginsWith) {
    const struct {
        const char* Pattern;
        std::vector<std::string> Literals;  // empty: not the shape
    } cases[] = {
        {"river|ocean|mountains|station", {"river", "ocean", "mountains", "station"}},
        {"(river|ocean)s", {"river", "ocean"}},
        {"\\bfoo|^bar|()baz", {"foo", "bar", "baz"}},  // through what consumes nothing
        {"(ab)*c|(|)d|d", {"ab", "c", "d"}},              // through empty alternatives; each text once
        {"a|ab", {"a", "ab"}},
        {"a|b|c|d|e|f|g|h", {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"a|b|c|d|e|f|g|h|i", {}},  // a ninth
        {"river|b+", {}},
        {"river|(?i)ocean", {}},
        {"river|.", {}},
        {"river|", {}},
        {"(|||)(|||)(|||)(|||)(|||)x", {}},  // too many paths to follow
    };
    for (const auto& c : cases) {
        const std::string program = ProgramOf(c.Pattern);
        const std::uint8_t* literals[MaxScanLiterals];
        const int count = AlternativeLiterals(reinterpret_cast<const std::uint8_t*>(program.data()), literals);
        std::vector<std::string> found;
        for (int i = 0; i < count; ++i) found.emplace_back(reinterpret_cast<const char*>(LiteralChars(literals[i])));
        EXPECT_EQ(found, c.Literals) << c.Pattern;
    }
}

}  // namespace
