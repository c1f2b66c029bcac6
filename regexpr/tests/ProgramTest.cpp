// Byte-exact programs of the worked examples.

#include "ProgramReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace regexpr;

namespace {

// Uses a new engine with default modifiers for each call, so no state passes from one pattern to
// the next. The result is a copy that outlives the engine.
std::string Program(const char* pattern) {
    TRegExpr re;
    re.SetExpression(pattern);
    re.Compile();
    return std::string(re.ProgramBytes());
}

// Builds expected bytes: a head is an opcode and a next-offset.
struct TBytes {
    std::string Bytes;
    // Keeps only the low eight bits of b. Like the other builders it returns the object itself, so
    // calls can be chained in the order of the bytes.
    TBytes& Byte(int b) {
        Bytes += char(b);
        return *this;
    }
    TBytes& Int(std::int32_t v) {
        // Low byte first, the order Int32At reads. Shifting the unsigned value gives negative
        // offsets their two's complement bytes: -28 becomes E4 FF FF FF.
        for (int i = 0; i < 4; ++i) Bytes += char((std::uint32_t(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    // Writes five bytes. The offset counts from the opcode byte of this node, not from the end of
    // the head, and 0 means no link.
    TBytes& Node(int op, std::int32_t next) { return Byte(op).Int(next); }
    TBytes& Text(const char* text) {
        Bytes += text;
        // Appending a C string leaves out its terminator, so the zero that ends a literal is added
        // by hand. A one-char literal thus takes 5 + 1 + 1 = 7 bytes.
        Bytes += '\0';
        return *this;
    }
};

TEST(Program, SingleLiteral) {
    // The chain works on a temporary, whose Bytes are copied into the string before it ends with
    // the statement. The branch at 1 skips itself and the literal, 5 + 7 = 12 bytes, to reach the
    // end node at 13.
    const std::string expected = TBytes{}
                                     .Byte(216)
                                     .Node(OpBranch, 12)
                                     .Node(OpLiteral, 7).Text("a")
                                     .Node(OpEnd, 0)
                                     .Bytes;
    // Checks the hand-built bytes themselves: 1 + 5 + 7 + 5 = 18. A slip in the table then shows
    // up apart from a change in the compiler.
    EXPECT_EQ(expected.size(), 18u);
    EXPECT_EQ(Program("a"), expected);
}

TEST(Program, GreedyStarOnGroup) {
    // The star becomes a choice between two branches. The one at 6 runs the group and returns to
    // itself through OpBack at 34; the one at 39 leaves through the empty node to the "c" at 49.
    const std::string expected = TBytes{}
                                     .Byte(216)
                                     .Node(OpBranch, 55)        // 1 -> 56
                                     .Node(OpBranch, 33)        // 6 -> 39
                                     .Node(OpOpen + 1, 5)       // 11 -> 16
                                     .Node(OpBranch, 13)        // 16 -> 29
                                     .Node(OpLiteral, 8).Text("ab")  // 21 -> 29
                                     .Node(OpClose + 1, 5)      // 29 -> 34
                                     .Node(OpBack, -28)         // 34 -> 6
                                     .Node(OpBranch, 5)         // 39 -> 44
                                     .Node(OpEmpty, 5)          // 44 -> 49
                                     .Node(OpLiteral, 7).Text("c")   // 49 -> 56
                                     .Node(OpEnd, 0)            // 56
                                     .Bytes;
    EXPECT_EQ(expected.size(), 61u);
    EXPECT_EQ(Program("(ab)*c"), expected);
}

TEST(Program, CountedLoopOnGroup) {
    // The entry node at 6 links over the body straight to the loop node at 34. That node holds
    // both counts and the way back, 34 - 23 = 11, while its next-offset of 17 is its own size and
    // leads out to 51.
    const std::string expected = TBytes{}
                                     .Byte(216)
                                     .Node(OpBranch, 50)        // 1 -> 51
                                     .Node(OpLoopEntry, 28)     // 6 -> 34
                                     .Node(OpOpen + 1, 5)       // 11 -> 16
                                     .Node(OpBranch, 13)        // 16 -> 29
                                     .Node(OpLiteral, 8).Text("ab")  // 21 -> 29
                                     .Node(OpClose + 1, 5)      // 29 -> 34
                                     .Node(OpLoop, 17).Int(2).Int(3).Int(-23)  // 34 -> 51, body 11
                                     .Node(OpEnd, 0)            // 51
                                     .Bytes;
    EXPECT_EQ(expected.size(), 56u);
    EXPECT_EQ(Program("(ab){2,3}"), expected);
}

TEST(Program, BracesOnSimpleOperand) {
    // The braces link past their operand: 13 bytes of their own plus 7 for the literal make 20, so
    // 6 leads to 26. The operand itself has no link.
    const std::string expected = TBytes{}
                                     .Byte(216)
                                     .Node(OpBranch, 25)        // 1 -> 26
                                     .Node(OpBraces, 20).Int(2).Int(3)  // 6 -> 26
                                     .Node(OpLiteral, 0).Text("a")      // 19, operand
                                     .Node(OpEnd, 0)            // 26
                                     .Bytes;
    EXPECT_EQ(expected.size(), 31u);
    EXPECT_EQ(Program("a{2,3}"), expected);
}

TEST(Program, SameExpressionCompilesToSameBytes) {
    // Each call compiles on its own engine, so the comparison fails if leftover memory or
    // addresses get into the bytes.
    EXPECT_EQ(Program("(a|bc)+[x-z]*?\\d{2,}"), Program("(a|bc)+[x-z]*?\\d{2,}"));
}

// Sizing counts exactly what emitting writes (the compiler refuses a
// mismatch), and the program reads back as whole nodes with sound links.
class WellFormed : public ::testing::TestWithParam<const char*> {};

TEST_P(WellFormed, UnderEveryModifierSet) {
    // Bit index - 1 of each number is the flag for modifier index: 14 turns on 2, 3 and 4 only, 63
    // all six. Quantifiers and the dot compile to other nodes under other flags, so one pattern
    // yields several layouts to walk.
    for (const std::uint32_t modifiers : {14u, 0u, 1u | 8u, 16u | 32u, 63u}) {
        TRegExpr re;
        // Sets all six flags, on or off, so the result does not depend on the engine's defaults.
        for (int index = 1; index <= 6; ++index) re.SetModifierFlag(index, (modifiers >> (index - 1)) & 1);
        re.SetExpression(GetParam());
        try {
            re.Compile();
        } catch (const ERegExpr& e) {
            // Extended syntax may turn a pattern into an erroneous one.
            EXPECT_TRUE(modifiers & TRegExpr::ModX) << GetParam() << ": " << e.what();
            // There is no program to walk after an error, but the remaining modifier sets are
            // still tried.
            continue;
        }
        // ExpectWellFormed sees only bytes, so the trace adds the pattern and the modifiers to its
        // failure messages.
        SCOPED_TRACE(std::string(GetParam()) + " under modifiers " + std::to_string(modifiers));
        programreader::ExpectWellFormed(re.ProgramBytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, WellFormed, ::testing::Values(
    "[abc]", "[abcd]", "[^abc]x[^abcd]", "[a-c]+[a-d]*?", "(?i)[ab][abc]", "[\\w-]{2,}",
    "(ab)*c", "(ab)+?c", "(a|bc|)?d", "((a|b)+c){2,5}?", "(x(y(z)*)+)?", "(\\d+\\.)*\\d+", "(.)\\1+",
    "(?i)(ab|cd)*?e", "a(?i)b(?-i)c|(?s)d", "(?x) a b # note\n  c+ ", "(?x)[ #] \\# x",
    "^\\s*(\\w+)\\s*=\\s*(.*?)\\s*$", "\\bhttps?://[^ \"<>]+\\.(jpe?g|png|gif)\\b",
    "x{,3}y{3}z{3,}w{3,a}", "(?#c)a(?m)^b$", "a|b|c|d|e|f", "(((((((((((((())))))))))))))",
    "\\x41\\x{42}\\x{}[\\x00-\\x02]", ".*?x.+y.?z", "(a*)?", "((b)?" "?)?" "?", "(?r)[\\xE0-\\xDF]+"));

TEST(Dump, ListsOneNodeALine) {
    TRegExpr re;
    re.SetExpression("(ab)*c");
    re.Compile();
    // The same program as in GreedyStarOnGroup, but with links shown as absolute offsets: the
    // stored -28 at 34 is printed as 6. The comparison covers the spacing too, so a change of
    // column width breaks it.
    EXPECT_EQ(re.Dump(),
              "   0  magic 216\n"
              "   1  OpBranch           -> 56\n"
              "   6  OpBranch           -> 39\n"
              "  11  OpOpen             -> 16  group 1\n"
              "  16  OpBranch           -> 29\n"
              "  21  OpLiteral          -> 29  \"ab\"\n"
              "  29  OpClose            -> 34  group 1\n"
              "  34  OpBack             -> 6\n"
              "  39  OpBranch           -> 44\n"
              "  44  OpEmpty            -> 49\n"
              "  49  OpLiteral          -> 56  \"c\"\n"
              "  56  OpEnd\n");
}

TEST(Dump, ShowsOperandsOfRepeatsLoopsAndSets) {
    TRegExpr re;
    re.SetExpression("a{2,3}(b)*?[^abcd]\\x01");
    re.Compile();
    // The operand at 19 is indented and has no arrow, since its link is 0. The body is absolute as
    // well, and an open maximum is left blank in {0,}. The set takes 5 + 32 bytes, from 70 to 107.
    EXPECT_EQ(re.Dump(),
              "   0  magic 216\n"
              "   1  OpBranch           -> 114\n"
              "   6  OpBraces           -> 26  {2,3}\n"
              "  19    OpLiteral           \"a\"\n"
              "  26  OpLoopEntry        -> 53\n"
              "  31  OpOpen             -> 36  group 1\n"
              "  36  OpBranch           -> 48\n"
              "  41  OpLiteral          -> 48  \"b\"\n"
              "  48  OpClose            -> 53  group 1\n"
              "  53  OpLoopLazy         -> 70  {0,}  body 31\n"
              "  70  OpCharSet          -> 107  [^a-d]\n"
              " 107  OpLiteral          -> 114  \"\\x01\"\n"
              " 114  OpEnd\n");
}

TEST(Dump, NoProgram) {
    TRegExpr re;
    // Nothing has been compiled here; Dump must answer with a line of text and not throw.
    EXPECT_EQ(re.Dump(), "no program\n");
}

}  // namespace
