// Node layouts of quantified pieces: the form is chosen by the quantifier,
// its laziness and whether the operand is one simple node.

#include "ProgramReader.h"

#include <gtest/gtest.h>

namespace {

using namespace programreader;

class QuantifierLayout : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(QuantifierLayout, CompilesToItsNodes) { ExpectShape(GetParam()); }

const auto GreedyOff = Modifier(4, false);
const auto DotNotAll = Modifier(3, false);

INSTANTIATE_TEST_SUITE_P(Forms, QuantifierLayout, ::testing::Values(
    // Simple operands: one repeat node holding the operand.
    TShapeCase{"a*", "Branch Star[Literal:a] End"},
    TShapeCase{"a*?", "Branch StarLazy[Literal:a] End"},
    TShapeCase{"a+", "Branch Plus[Literal:a] End"},
    TShapeCase{"a+?", "Branch PlusLazy[Literal:a] End"},
    TShapeCase{"a?", "Branch Branch Literal:a Branch Empty End"},
    TShapeCase{"a??", "Branch BracesLazy{0,1}[Literal:a] End"},
    TShapeCase{"a{2,3}", "Branch Braces{2,3}[Literal:a] End"},
    TShapeCase{"a{2,3}?", "Branch BracesLazy{2,3}[Literal:a] End"},
    TShapeCase{"x{3}", "Branch Braces{3,3}[Literal:x] End"},
    TShapeCase{"x{3,}", "Branch Braces{3,inf}[Literal:x] End"},
    TShapeCase{"x{0}", "Branch Braces{0,0}[Literal:x] End"},
    TShapeCase{"x{0,0}", "Branch Braces{0,0}[Literal:x] End"},
    TShapeCase{"x{2,2}", "Branch Braces{2,2}[Literal:x] End"},
    TShapeCase{"x{99999999}", "Branch Braces{99999999,99999999}[Literal:x] End"},
    TShapeCase{"[ab]+", "Branch Plus[TinySet:abb] End"},
    TShapeCase{"\\d*", "Branch Star[Digit] End"},
    TShapeCase{"\\1+", "Branch Plus[BackRef:1] End"},
    TShapeCase{".*", "Branch Star[AnyChar] End"},
    // Complex operands: branch rewrites when greedy, counted loops when lazy.
    TShapeCase{"(ab)*", "Branch Branch Open1 Branch Literal:ab Close1 Back Branch Empty End"},
    TShapeCase{"(ab)*?", "Branch LoopEntry Open1 Branch Literal:ab Close1 LoopLazy{0,inf} End"},
    TShapeCase{"(ab)+", "Branch Open1 Branch Literal:ab Close1 Branch Back Branch Empty End"},
    TShapeCase{"(ab)+?", "Branch LoopEntry Open1 Branch Literal:ab Close1 LoopLazy{1,inf} End"},
    TShapeCase{"(ab)?", "Branch Branch Open1 Branch Literal:ab Close1 Branch Empty End"},
    TShapeCase{"(ab)??", "Branch LoopEntry Open1 Branch Literal:ab Close1 LoopLazy{0,1} End"},
    TShapeCase{"(ab){2,3}", "Branch LoopEntry Open1 Branch Literal:ab Close1 Loop{2,3} End"},
    TShapeCase{"(ab){2,3}?", "Branch LoopEntry Open1 Branch Literal:ab Close1 LoopLazy{2,3} End"},
    TShapeCase{"(a|)?", "Branch Branch Open1 Branch Literal:a Branch Empty Close1 Branch Empty End"},
    TShapeCase{"()?", "Branch Branch Open1 Branch Empty Close1 Branch Empty End"},
    TShapeCase{"^?", "Branch Branch LineStart Branch Empty End"},
    // Without s the dot is not simple.
    TShapeCase{".*", "Branch Branch AnyCharLine Back Branch Empty End", DotNotAll},
    // Without g every quantifier is lazy; a "?" after it is still consumed.
    TShapeCase{"a*", "Branch StarLazy[Literal:a] End", GreedyOff},
    TShapeCase{"a*?", "Branch StarLazy[Literal:a] End", GreedyOff},
    TShapeCase{"a?", "Branch BracesLazy{0,1}[Literal:a] End", GreedyOff},
    TShapeCase{"(ab)*", "Branch LoopEntry Open1 Branch Literal:ab Close1 LoopLazy{0,inf} End", GreedyOff},
    // A "{" that begins no braces is a literal char.
    TShapeCase{"x{,3}", "Branch Literal:x Literal:{,3} End"},
    TShapeCase{"x{3", "Branch Literal:x Literal:{3 End"},
    TShapeCase{"x{3,a}", "Branch Literal:x Literal:{3,a} End"},
    TShapeCase{"x{a}", "Branch Literal:x Literal:{a} End"},
    // A run gives its last char to the quantifier.
    TShapeCase{"abc*", "Branch Literal:ab Star[Literal:c] End"},
    TShapeCase{"abc{2}", "Branch Literal:ab Braces{2,2}[Literal:c] End"},
    TShapeCase{"abc?", "Branch Literal:ab Branch Literal:c Branch Empty End"}));

// The links of the branch forms, node by node.
int TargetAt(const std::vector<TNode>& nodes, int offset) {
    for (const TNode& node : nodes)
        if (node.Offset == offset) return node.Target;
    ADD_FAILURE() << "no node at " << offset;
    return -2;
}

TEST(QuantifierLinks, GreedyPlusOnComplexOperandLoopsBackToItsOperand) {
    // 1 Branch, 6 Open1, 11 Branch, 16 Literal "ab", 24 Close1,
    // 29 B1, 34 K, 39 B2, 44 E, 49 End
    const auto nodes = ReadNodes(ProgramOf("(ab)+"));
    EXPECT_EQ(TargetAt(nodes, 24), 29);  // Xn -> B1
    EXPECT_EQ(TargetAt(nodes, 29), 39);  // B1 -> B2
    EXPECT_EQ(TargetAt(nodes, 34), 6);   // K -> X1
    EXPECT_EQ(TargetAt(nodes, 39), 44);  // B2 -> E
    EXPECT_EQ(TargetAt(nodes, 44), 49);  // E -> what follows
}

TEST(QuantifierLinks, GreedyOptionalLeadsBothWaysToTheEmptyNode) {
    // 1 Branch, 6 B1, 11 Literal "a", 18 B2, 23 E, 28 End
    const auto nodes = ReadNodes(ProgramOf("a?"));
    EXPECT_EQ(TargetAt(nodes, 6), 18);   // B1 -> B2
    EXPECT_EQ(TargetAt(nodes, 11), 23);  // X -> E
    EXPECT_EQ(TargetAt(nodes, 18), 23);  // B2 -> E
    EXPECT_EQ(TargetAt(nodes, 23), 28);
}

TEST(QuantifierLinks, LazyLoopBodyLeadsToTheLoopNode) {
    // 1 Branch, 6 LoopEntry, 11 Open1, 16 Branch, 21 Literal, 29 Close1, 34 LoopLazy, 51 End
    const std::string program = ProgramOf("(ab)*?");
    const auto nodes = ReadNodes(program);
    EXPECT_EQ(TargetAt(nodes, 6), 34);
    EXPECT_EQ(TargetAt(nodes, 29), 34);
    EXPECT_EQ(TargetAt(nodes, 34), 51);
    EXPECT_EQ(Int32At(program, 34 + 13), 11 - 34);
}

// Flags show in what the compiler accepts: "*", "+" and "{" need an operand
// with width, "?" does not.
TEST(QuantifierFlags, WidthDecidesWhatMayBeRepeated) {
    for (const char* ok : {"^?", "(a|)?", "()?", "(a+)*", "(a{1,2})+", "(a|b)*", "(ab?)*"}) {
        EXPECT_NO_THROW(ProgramOf(ok)) << ok;
    }
    for (const char* empty : {"^*", "\\b+", "(a|)*", "()+", "(?i){2}", "^{x", "(a?)*", "(a*)+", "(a{0,2}){3}",
                              "(a|b?)+"}) {
        try {
            ProgramOf(empty);
            ADD_FAILURE() << empty << " compiled";
        } catch (const ERegExpr& e) {
            EXPECT_EQ(e.Code, 106) << empty;
        }
    }
}

}  // namespace
