// The engine object: defaults, setters that keep or drop the program,
// modifiers, group retrieval outside a match and error reporting.

#include "ProgramReader.h"

#include <gtest/gtest.h>

namespace {

using namespace programreader;

// Runs `action`, which must raise `code`; returns the exception.
template <typename F>
ERegExpr Raised(F action, int code) {
    try {
        action();
    } catch (const ERegExpr& e) {
        // A wrong code is reported without leaving the function, so the caller still gets the
        // exception and its checks on text and position run too.
        EXPECT_EQ(e.Code, code) << e.what();
        return e;
    }
    // Reached when the action returned normally. The caller needs some value to compare, so it
    // gets a blank exception with code 0 and position 0.
    ADD_FAILURE() << "no error " << code;
    return ERegExpr("", 0, 0);
}

TEST(EngineDefaults, NewEngineSettings) {
    TRegExpr re;
    const bool expected[] = {false, true, true, true, false, false};
    // Modifier indexes count from 1, and index n is bit n - 1 of Modifiers(): flags 2, 3 and 4 are
    // on, which gives 2 + 4 + 8 = 14.
    for (int index = 1; index <= 6; ++index) EXPECT_EQ(re.ModifierFlag(index), expected[index - 1]) << index;
    EXPECT_EQ(re.Modifiers(), 14u);
    EXPECT_EQ(re.SpaceCharSet, " \t\n\r\f");
    EXPECT_EQ(re.WordCharSet, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    EXPECT_EQ(re.LineSeparatorChars, "\r\n");
    EXPECT_EQ(re.LinePairedSeparator(), "\r\n");
    EXPECT_EQ(re.FlipCase, &DefaultFlipCase);
    EXPECT_EQ(re.Expression(), "");
    EXPECT_EQ(re.InputString(), "");
    EXPECT_EQ(re.LastErrorCode(), 0);
    EXPECT_TRUE(re.ProgramBytes().empty());
}

// An input string alone is no match, so offset and length are -1, which tells a missing group from
// one that matched empty text at 0. Indexes -1 and 15 lie outside the fourteen groups a pattern
// may have and get the same answer, not an error.
TEST(EngineDefaults, GroupsOutsideAMatchAreEmpty) {
    TRegExpr re;
    re.SetInputString("abc");
    for (const int n : {-1, 0, 1, 14, 15}) {
        EXPECT_EQ(re.GroupText(n), "") << n;
        EXPECT_EQ(re.GroupOffset(n), -1) << n;
        EXPECT_EQ(re.GroupLength(n), -1) << n;
    }
}

// Several of the chars that must stay are 0x20 apart, just as the two cases of a letter are: '['
// and '{', or 0xC0 and 0xE0. A range test one char too wide, or one that took in Latin-1 letters,
// would swap them.
TEST(EngineDefaults, FlipCaseTurnsAsciiLettersOnly) {
    EXPECT_EQ(DefaultFlipCase('a', nullptr), 'A');
    EXPECT_EQ(DefaultFlipCase('z', nullptr), 'Z');
    EXPECT_EQ(DefaultFlipCase('A', nullptr), 'a');
    EXPECT_EQ(DefaultFlipCase('Z', nullptr), 'z');
    // Neighbours of the letter ranges and bytes of multi-byte UTF-8 stay.
    for (const int ch : std::initializer_list<int>{'@', '[', '`', '{', '1', '_', 0x00, 0xC3, 0xA9, 0xE0, 0xC0, 0xFF})
        EXPECT_EQ(DefaultFlipCase(static_cast<unsigned char>(ch), nullptr), ch) << ch;
}

TEST(EngineModifiers, BadIndexRaisesUnknownErrorAndChangesNothing) {
    TRegExpr re;
    for (auto action : std::initializer_list<std::function<void()>>{
             [&] { re.ModifierFlag(0); }, [&] { re.ModifierFlag(7); }, [&] { re.SetModifierFlag(0, true); },
             [&] { re.SetModifierFlag(-1, false); }}) {
        const ERegExpr e = Raised(action, 1013);
        EXPECT_STREQ(e.what(), "Unknown error");
        EXPECT_EQ(e.ErrorPos, 0);
        EXPECT_EQ(re.Modifiers(), 14u);
        EXPECT_EQ(re.LastErrorCode(), 1013);
    }
}

// Before and After are bit masks: i is 1, r 2, s 4, g 8, m 16 and x 32. A minus holds for the rest
// of the string and a second one does not switch back: "-i-s" takes 1 + 4 + 8 down to 8.
TEST(EngineModifiers, ParseModifierString) {
    struct TCase {
        const char* Letters;
        std::uint32_t Before;
        std::uint32_t After;
        bool Result;
    };
    const TCase cases[] = {
        {"i-m", 16, 1, true},       // sets i, clears m
        {"-i", 1 | 8, 8, true},
        {"Ix", 0, 1 | 32, true},
        {"I", 0, 1, true},
        {"", 14, 14, true},
        {"-", 14, 14, true},
        {"iq", 0, 1, false},        // what came before the bad letter stays
        {"-i-s", 1 | 4 | 8, 8, true},
        {"rsgmx", 0, 62, true},
        {"i m", 0, 1, false},
    };
    for (const TCase& c : cases) {
        // The parser changes its argument in place, even when it returns false, so each case works
        // on a copy.
        std::uint32_t modifiers = c.Before;
        EXPECT_EQ(TRegExpr::ParseModifierString(c.Letters, modifiers), c.Result) << c.Letters;
        EXPECT_EQ(modifiers, c.After) << c.Letters;
    }
}

TEST(EngineErrors, ErrorTextTable) {
    TRegExpr re;
    // Codes without a text of their own, such as 117 and 1009, fall back to the text of 1013.
    // Codes 103 and 104 share one text, so only the code tells a missing ')' from a surplus one.
    // The literal for 126 is split between two question marks that would otherwise form a trigraph
    // with the quote after them.
    const std::pair<int, const char*> table[] = {
        {0, "No errors"},
        {100, "TRegExpr(comp): Null Argument"},
        {101, "TRegExpr(comp): Regexp Too Big"},
        {102, "TRegExpr(comp): ParseReg Too Many ()"},
        {103, "TRegExpr(comp): ParseReg Unmatched ()"},
        {104, "TRegExpr(comp): ParseReg Unmatched ()"},
        {105, "TRegExpr(comp): ParseReg Junk On End"},
        {106, "TRegExpr(comp): *+ Operand Could Be Empty"},
        {107, "TRegExpr(comp): Nested *?+"},
        {108, "TRegExpr(comp): Bad Hex Digit"},
        {109, "TRegExpr(comp): Invalid [] Range"},
        {110, "TRegExpr(comp): Parse Atom Trailing \\"},
        {111, "TRegExpr(comp): No Hex Code After \\x"},
        {112, "TRegExpr(comp): Hex Code After \\x Is Too Big"},
        {113, "TRegExpr(comp): Unmatched []"},
        {114, "TRegExpr(comp): Internal Urp"},
        {115, "TRegExpr(comp): ?+*{ Follows Nothing"},
        {116, "TRegExpr(comp): Trailing \\"},
        {119, "TRegExpr(comp): RarseAtom Internal Disaster"},
        {122, "TRegExpr(comp): BRACES Argument Too Big"},
        {124, "TRegExpr(comp): BRACE Min Param Greater then Max"},
        {125, "TRegExpr(comp): Unclosed (?#Comment)"},
        {126, "TRegExpr(comp): If you want take part in beta-testing BRACES '{min,max}' and non-greedy ops '*?', "
              "'+?', '?" "?' for complex cases - remove '.' from {.$DEFINE ComplexBraces}"},
        {127, "TRegExpr(comp): Urecognized Modifier"},
        {128, "TRegExpr(comp): LinePairedSeparator must countain two different chars or no chars at all"},
        {1000, "TRegExpr(exec): RegRepeat Called Inappropriately"},
        {1001, "TRegExpr(exec): MatchPrim Memory Corruption"},
        {1002, "TRegExpr(exec): MatchPrim Corrupted Pointers"},
        {1003, "TRegExpr(exec): Not Assigned Expression Property"},
        {1004, "TRegExpr(exec): Corrupted Program"},
        {1005, "TRegExpr(exec): No Input String Specified"},
        {1006, "TRegExpr(exec): Offset Must Be Greater Then 0"},
        {1007, "TRegExpr(exec): ExecNext Without Exec[Pos]"},
        {1008, "TRegExpr(exec): GetInputString Without InputString"},
        {1011, "TRegExpr(dump): Corrupted Opcode"},
        {1013, "Unknown error"},
        {1014, "TRegExpr(exec): Loop Stack Exceeded"},
        {1015, "TRegExpr(exec): Loop Without LoopEntry !"},
        {2000, "TRegExpr(misc): Bad p-code imported"},
        {117, "Unknown error"},
        {1009, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [code, text] : table) EXPECT_EQ(re.ErrorText(code), text) << code;
}

// ErrorText is the hook for other wording; RaiseError uses it.
TEST(EngineErrors, OverriddenErrorTextIsUsed) {
    struct TQuiet : TRegExpr {
        std::string ErrorText(int code) const override { return "code " + std::to_string(code); }
    } re;
    // The ')' at offset 1 closes nothing. The override writes no position, yet the message has
    // one: the suffix is added to whatever ErrorText returns.
    re.SetExpression("a)");
    const ERegExpr e = Raised([&] { re.Compile(); }, 104);
    EXPECT_STREQ(e.what(), "code 104 (pos 1)");
}

TEST(EnginePairedSeparator, BadPairsRaise128AndKeepThePair) {
    TRegExpr re;
    // Equal chars, a single char and three chars are refused alike. Code 128 carries a position
    // suffix even though no compilation is running, and the position is then 0.
    for (const char* bad : {"aa", "a", "abc", "\r\r"}) {
        const ERegExpr e = Raised([&] { re.SetLinePairedSeparator(bad); }, 128);
        EXPECT_STREQ(e.what(),
                     "TRegExpr(comp): LinePairedSeparator must countain two different chars or no chars at all (pos 0)");
        EXPECT_EQ(e.ErrorPos, 0);
        EXPECT_EQ(re.LinePairedSeparator(), "\r\n");
    }
}

TEST(EnginePairedSeparator, OnlyAChangeDropsTheProgram) {
    TRegExpr re;
    re.SetExpression("a");
    re.Compile();
    re.SetLinePairedSeparator("\r\n");               // the pair in force
    EXPECT_FALSE(re.ProgramBytes().empty());
    // Order counts: the same two chars the other way round are a different pair, so the program
    // goes.
    re.SetLinePairedSeparator("\n\r");
    EXPECT_TRUE(re.ProgramBytes().empty());
    EXPECT_EQ(re.LinePairedSeparator(), "\n\r");
    re.Compile();
    re.SetLinePairedSeparator("");
    EXPECT_TRUE(re.ProgramBytes().empty());
    EXPECT_EQ(re.LinePairedSeparator(), "");
    re.Compile();
    re.SetLinePairedSeparator("");                   // already clear
    EXPECT_FALSE(re.ProgramBytes().empty());
}

TEST(EngineExpression, NoExpressionRaises1003WithoutPosition) {
    TRegExpr re;
    const ERegExpr e = Raised([&] { re.Compile(); }, 1003);
    EXPECT_STREQ(e.what(), "TRegExpr(exec): Not Assigned Expression Property");
    EXPECT_EQ(e.ErrorPos, 0);
}

// An empty pattern drops the program too: a search must not go on running a
// pattern the engine no longer holds.
TEST(EngineExpression, EmptyExpressionDropsTheProgram) {
    TRegExpr re;
    re.SetExpression("a");
    re.Compile();
    re.SetExpression("");
    EXPECT_TRUE(re.ProgramBytes().empty());
    EXPECT_EQ(re.Expression(), "");
    Raised([&] { re.Compile(); }, 1003);
}

TEST(EngineExpression, TextsEndAtTheirFirstNul) {
    TRegExpr re;
    // The length is passed by hand because a string_view built from the bare literal would stop at
    // the NUL, and the engine would never see the chars it has to cut off.
    re.SetExpression(std::string_view("ab\0cd", 5));
    EXPECT_EQ(re.Expression(), "ab");
    re.SetInputString(std::string_view("xy\0z", 4));
    EXPECT_EQ(re.InputString(), "xy");
    re.SetExpression(std::string_view("\0a", 2));    // nothing before the NUL: no pattern
    Raised([&] { re.Compile(); }, 1003);
}

// Compilation reads SpaceCharSet, and writing it keeps the program: "\s"
// compiled with five space chars is a 37-byte set node, with two a tiny one.
// The program's size thus tells whether a compilation happened since.
class EngineRecompile : public ::testing::Test {
protected:
    TRegExpr Re;
    void SetUp() override {
        Re.SetExpression("\\s");
        Re.Compile();
        // A failed ASSERT in SetUp keeps the test body from running: with any other starting shape
        // Recompiled() could not tell an old program from a new one.
        ASSERT_EQ(ShapeOf(Re.ProgramBytes()), "Branch CharSet:5 End");
        Re.SpaceCharSet = "ab";
        EXPECT_FALSE(Re.ProgramBytes().empty()) << "writing a setting dropped the program";
    }
    // Calls Compile itself, which builds a program only if the present one no longer serves. The
    // two chars of the changed set show up in the shape as "abb".
    bool Recompiled() {
        Re.Compile();
        return ShapeOf(Re.ProgramBytes()) == "Branch TinySet:abb End";
    }
};

TEST_F(EngineRecompile, SameExpressionKeepsTheProgram) {
    Re.SetExpression("\\s");
    EXPECT_FALSE(Recompiled());
}

TEST_F(EngineRecompile, NewExpressionCompilesAgain) {
    // The setter compares with the text held at that moment: the detour through a longer pattern
    // drops the program, and going back does not restore it.
    Re.SetExpression("\\s ");
    Re.SetExpression("\\s");
    EXPECT_TRUE(Recompiled());
}

TEST_F(EngineRecompile, ChangedModifierCompilesAgainAtTheNextCompile) {
    Re.SetModifierFlag(1, true);
    EXPECT_FALSE(Re.ProgramBytes().empty()) << "the change is noticed only when a program is needed";
    EXPECT_TRUE(Recompiled());
}

// Unlike the expression, modifiers are compared when a program is needed, against those it was
// compiled with, so a change and its reversal cancel out.
TEST_F(EngineRecompile, ModifierSwitchedBackKeepsTheProgram) {
    Re.SetModifierFlag(1, true);
    Re.SetModifierFlag(1, false);
    EXPECT_FALSE(Recompiled());
}

TEST(EngineExpression, SameExpressionAfterAFailureCompilesAgain) {
    TRegExpr re;
    re.SetExpression("a{3,2}");
    Raised([&] { re.Compile(); }, 124);
    // Setting the same text is no change, yet the failed pattern must not count as compiled, or
    // the second Compile would return quietly without a program. Position 5 is the '}', reached
    // once both counts are read.
    re.SetExpression("a{3,2}");
    const ERegExpr e = Raised([&] { re.Compile(); }, 124);
    EXPECT_EQ(e.ErrorPos, 5);
}

}  // namespace
