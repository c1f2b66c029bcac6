// Byte-exact programs of the worked examples.

#include "RegExpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Program(const char* pattern) {
    TRegExpr re;
    re.SetExpression(pattern);
    re.Compile();
    return std::string(re.ProgramBytes());
}

// Builds expected bytes: a head is an opcode and a next-offset.
struct TBytes {
    std::string Bytes;
    TBytes& Byte(int b) {
        Bytes += char(b);
        return *this;
    }
    TBytes& Int(std::int32_t v) {
        for (int i = 0; i < 4; ++i) Bytes += char((std::uint32_t(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    TBytes& Node(int op, std::int32_t next) { return Byte(op).Int(next); }
    TBytes& Text(const char* text) {
        Bytes += text;
        Bytes += '\0';
        return *this;
    }
};

TEST(Program, SingleLiteral) {
    const std::string expected = TBytes{}
                                     .Byte(216)
                                     .Node(OpBranch, 12)
                                     .Node(OpLiteral, 7).Text("a")
                                     .Node(OpEnd, 0)
                                     .Bytes;
    EXPECT_EQ(expected.size(), 18u);
    EXPECT_EQ(Program("a"), expected);
}

TEST(Program, GreedyStarOnGroup) {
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
    EXPECT_EQ(Program("(a|bc)+[x-z]*?\\d{2,}"), Program("(a|bc)+[x-z]*?\\d{2,}"));
}

}  // namespace
