// Every compilation error: its code, its exact message and the position the
// compiler stood at.

#include "ProgramReader.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace programreader;

// Pos counts chars from 0. Setup runs on the engine before the pattern is set; left out, it is an
// empty function that the test skips.
struct TErrorCase {
    std::string Pattern;
    int Code;
    int Pos;
    std::function<void(TRegExpr&)> Setup = {};
};

// One group more than the fourteen allowed. Side by side, the fifteenth '(' is at offset 14 * 3 =
// 42; nested, it is at 14. The error stands one char after it, at 43 and 15.
std::string Fifteen(bool nested) {
    std::string pattern;
    for (int i = 0; i < 15; ++i) pattern += nested ? "(" : "(a)";
    if (nested) pattern += "a" + std::string(15, ')');
    return pattern;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TErrorCase; failures then name the pattern instead of dumping the struct's bytes.
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Pattern); }

class CompileError : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(CompileError, RaisesCodeMessageAndPosition) {
    const TErrorCase& c = GetParam();
    TRegExpr re;
    if (c.Setup) c.Setup(re);
    re.SetExpression(c.Pattern);
    try {
        re.Compile();
        FAIL() << c.Pattern << " compiled";
    } catch (const ERegExpr& e) {
        EXPECT_EQ(e.Code, c.Code) << c.Pattern;
        EXPECT_EQ(e.ErrorPos, c.Pos) << c.Pattern;
        EXPECT_EQ(std::string(e.what()), re.ErrorText(c.Code) + " (pos " + std::to_string(c.Pos) + ")");
    }
    // The exception keeps the position for the caller; the engine holds on to the code, while its
    // own position is back at 0.
    EXPECT_EQ(re.LastErrorCode(), c.Code);
    EXPECT_TRUE(re.ProgramBytes().empty()) << "a failed compilation leaves a program";
    EXPECT_EQ(re.ErrorPos(), 0) << "the position is kept outside a compilation";
}

const auto RangesPlain = Modifier(2, false);
const auto Extended = Modifier(6, true);

// "\x{100}" fails at offset 5, the digit that takes the value past 0xFF; a leading zero moves that
// to 6. Counts may have eight digits whatever their value, so "000000001" is refused too. A '{'
// after "^" or after another repeat is refused before its counts are read, as "^{x" shows. With x
// on, the star in "a *" applies to the skipped blank, which is empty, and not to the 'a': hence
// 106.
INSTANTIATE_TEST_SUITE_P(Table, CompileError, ::testing::Values(
    TErrorCase{Fifteen(false), 102, 43},
    TErrorCase{Fifteen(true), 102, 15},
    TErrorCase{"(a", 103, 2},
    TErrorCase{"((a)", 103, 4},
    TErrorCase{"a)", 104, 1},
    TErrorCase{"^*", 106, 1},
    TErrorCase{"\\b+", 106, 2},
    TErrorCase{"(a|)*", 106, 4},
    TErrorCase{"()+", 106, 2},
    TErrorCase{"(?i){2}", 106, 4},
    TErrorCase{"^{x", 106, 1},
    TErrorCase{"a *", 106, 2, Extended},
    TErrorCase{"a**", 107, 2},
    TErrorCase{"a+*", 107, 2},
    TErrorCase{"a*{2}", 107, 2},
    TErrorCase{"a{2}{3}", 107, 4},
    TErrorCase{"a*??", 107, 3},
    TErrorCase{"a{2}{x", 107, 4},
    TErrorCase{"(ab)*+", 107, 5},
    TErrorCase{"\\xg1", 108, 2},
    TErrorCase{"\\x{4g}", 108, 4},
    TErrorCase{"[\\x4g]", 108, 4},
    TErrorCase{"[z-a]", 109, 3},
    TErrorCase{"[a-\\", 109, 4},
    TErrorCase{"[b-\\x41]", 109, 6},
    TErrorCase{"[\\xE0-\\xDF]", 109, 9, RangesPlain},
    TErrorCase{"[a\\", 110, 3},
    TErrorCase{"\\x", 111, 2},
    TErrorCase{"\\x4", 111, 3},
    TErrorCase{"\\x{41", 111, 5},
    TErrorCase{"[\\x", 111, 3},
    TErrorCase{"\\x{100}", 112, 5},
    TErrorCase{"\\x{0100}", 112, 6},
    TErrorCase{"[", 113, 1},
    TErrorCase{"[abc", 113, 4},
    TErrorCase{"[^", 113, 2},
    TErrorCase{"[]", 113, 2},
    TErrorCase{"*a", 115, 1},
    TErrorCase{"a|*", 115, 3},
    TErrorCase{"(+)", 115, 2},
    TErrorCase{"a\\", 116, 2},
    TErrorCase{"x{123456789}", 122, 11},
    TErrorCase{"x{000000001}", 122, 11},
    TErrorCase{"x{1,123456789}", 122, 13},
    TErrorCase{"x{3,2}", 124, 5},
    TErrorCase{"(?#note", 125, 7},
    TErrorCase{"(?:a)", 127, 4},
    TErrorCase{"(?=a)", 127, 4},
    TErrorCase{"(?i", 127, 3},
    TErrorCase{"(?iq)", 127, 4}));

TEST(CompileError, MessagesReadAsTheTableSays) {
    // Spot checks of whole messages, position suffix included.
    const std::pair<const char*, const char*> cases[] = {
        {"(a", "TRegExpr(comp): ParseReg Unmatched () (pos 2)"},
        {"a**", "TRegExpr(comp): Nested *?+ (pos 2)"},
        {"a\\", "TRegExpr(comp): Trailing \\ (pos 2)"},
        {"[a\\", "TRegExpr(comp): Parse Atom Trailing \\ (pos 3)"},
        {"\\x", "TRegExpr(comp): No Hex Code After \\x (pos 2)"},
        {"(?:a)", "TRegExpr(comp): Urecognized Modifier (pos 4)"},
    };
    for (const auto& [pattern, message] : cases) {
        try {
            ProgramOf(pattern);
            ADD_FAILURE() << pattern << " compiled";
        } catch (const ERegExpr& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(CompileError, FourteenGroupsCompile) {
    std::string pattern;
    for (int i = 0; i < 14; ++i) pattern += "(a)";
    EXPECT_NO_THROW(ProgramOf(pattern));
}

TEST(CompileError, FailedCompilationFailsTheSameWayAgain) {
    TRegExpr re;
    re.SetExpression("ab(c");
    // The second round shows that a failure is not taken for a finished compilation: Compile
    // starts over and stops at the same place, offset 4, the end of the pattern where the ')' is
    // missing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            re.Compile();
            FAIL() << "compiled";
        } catch (const ERegExpr& e) {
            EXPECT_EQ(e.Code, 103);
            EXPECT_EQ(e.ErrorPos, 4);
        }
        EXPECT_TRUE(re.ProgramBytes().empty());
    }
}

// An empty class is a fault of the settings, not of the pattern: it stops the
// compilation with an internal error that carries no code.
TEST(CompileError, EmptyClassIsAnInternalError) {
    for (const char* pattern : {"\\s", "\\S", "[\\s]", "x\\W"}) {
        TRegExpr re;
        // Both sets are emptied so that each pattern meets an empty class, whether it uses the
        // space chars or the word chars.
        re.SpaceCharSet.clear();
        re.WordCharSet.clear();
        re.SetExpression(pattern);
        try {
            re.Compile();
            ADD_FAILURE() << pattern << " compiled";
        } catch (const ERegExpr&) {
            ADD_FAILURE() << pattern << " raised an ERegExpr";
        } catch (const std::logic_error& e) {
            // rfind with position 0 tests for a prefix; what follows "empty range" in the message
            // is left open.
            EXPECT_EQ(std::string(e.what()).rfind("TRegExpr.ParseAtom(subroutine EmitRangeC): empty range", 0), 0u)
                << e.what();
        }
        EXPECT_EQ(re.LastErrorCode(), 0);
        EXPECT_TRUE(re.ProgramBytes().empty());
        EXPECT_EQ(re.ErrorPos(), 0);
    }
}

// An override of RaiseError that returns: it hears each error once, with the
// position the error names, and the call that met the error ends as after
// any error (no match, no program after a compilation error), leaving the
// engine ready for the next search.
TEST(ReturningRaiseError, EachErrorIsHeardOnceAndEndsTheCall) {
    struct TListening : TRegExpr {
        std::vector<std::pair<int, int>> Heard;  // code, ErrorPos
        // The position has to be read inside this call: once the search or compilation has ended,
        // ErrorPos() is 0 again.
        void RaiseError(int code) override { Heard.emplace_back(code, ErrorPos()); }
    };
    std::string nestedLoops;                     // eleven counted loops, one inside the other
    for (int i = 0; i < 11; ++i) nestedLoops += "(";
    nestedLoops += "a";
    for (int i = 0; i < 11; ++i) nestedLoops += "){2}";
    struct TCase {
        std::string Pattern;
        const char* Subject;                     // nullptr: none set
        int Offset;
        int Code;
        int Pos;
    };
    // Offset counts from 1, so 0 is the bad value behind 1006. The subject of the 1017 case ends
    // in "ab", which would match if the search went on after the error; the false result shows
    // that it stops.
    const TCase cases[] = {
        {"a)", "a", 1, 104, 1},
        {"ab(c", "abc", 1, 103, 4},
        {"a{3,2}", "aaa", 1, 124, 5},
        {"[b-a]", "a", 1, 109, 3},
        {"x\\x", "x", 1, 111, 3},
        {"", "a", 1, 1003, 0},
        {"a", nullptr, 1, 1005, 0},
        {"a", "a", 0, 1006, 0},
        {nestedLoops, "aa", 1, 1014, 0},
        {"(a|b)+", nullptr, 1, 1016, 0},         // subject: 2,000 a's
        {"(a+)+b", "baaaaaaaaaaaaaaaa!ab", 1, 1017, 0},
    };
    const std::string longRun(2000, 'a');
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pattern);
        for (const bool byCompile : {false, true}) {
            // Pattern errors are tried both ways, since ExecFrom compiles by itself when there is
            // no program; codes from 1000 up are tried through ExecFrom alone.
            if (byCompile && c.Code >= 1000) continue;
            TListening re;
            // The limits are small enough for short subjects to reach them, and with
            // DfaMemoryLimit at 0 the backtracker works alone.
            re.MatchLimit = 1000;
            re.BacktrackMemoryLimit = 4096;
            re.DfaMemoryLimit = 0;
            re.SetExpression(c.Pattern);
            // The 1016 case has a null Subject but gets the long run here; the 1005 case is left
            // with no input at all.
            if (c.Code == 1016) re.SetInputString(longRun);
            if (c.Subject) re.SetInputString(c.Subject);
            if (byCompile)
                re.Compile();
            else
                EXPECT_FALSE(re.ExecFrom(c.Offset));
            EXPECT_EQ(re.Heard, (std::vector<std::pair<int, int>>{{c.Code, c.Pos}}));
            EXPECT_EQ(re.GroupOffset(0), -1);
            if (c.Code < 1000) {
                EXPECT_TRUE(re.ProgramBytes().empty());
            }
            EXPECT_EQ(re.ErrorPos(), 0);
            // The same engine, its small limits included, must work again: in "xab" the match
            // starts at 1 and group 1 at 2.
            re.SetExpression("a(b)");
            EXPECT_TRUE(re.Exec("xab"));
            EXPECT_EQ(re.GroupOffset(1), 2);
        }
    }
}

// ExecNext before any match is heard too, and finds nothing.
TEST(ReturningRaiseError, ExecNextWithoutAMatch) {
    struct TListening : TRegExpr {
        std::vector<int> Heard;
        void RaiseError(int code) override { Heard.push_back(code); }
    } re;
    re.SetExpression("a");
    // There is an expression but neither input nor match, and the missing match is the one error
    // heard, not the missing input as well.
    EXPECT_FALSE(re.ExecNext());
    EXPECT_EQ(re.Heard, std::vector<int>{1007});
}

}  // namespace
