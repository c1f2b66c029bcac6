// Test helper: reads a compiled program back, independently of the engine's
// own walk, so tests can state node layouts briefly and check that a program
// is well formed.
#pragma once

#include "Program.h"
#include "RegExpr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace programreader {

using namespace regexpr;

// Compiles `pattern` on a new engine, after `setup` has adjusted it, and
// returns the program's bytes. Compilation errors propagate.
inline std::string ProgramOf(std::string_view pattern, const std::function<void(TRegExpr&)>& setup = {}) {
    TRegExpr re;
    // Setup runs before the expression is set and compiled, so the modifiers it changes are in
    // force for the whole compilation. The default argument is an empty std::function, which tests
    // false; calling it would throw.
    if (setup) setup(re);
    re.SetExpression(pattern);
    re.Compile();
    // The bytes go into a string of their own, because the engine is local and ends with this
    // call.
    return std::string(re.ProgramBytes());
}

// The usual adjustments.
inline std::function<void(TRegExpr&)> Modifier(int index, bool on) {
    // Both arguments are captured by value, since the returned function is called after this one
    // has returned.
    return [index, on](TRegExpr& re) { re.SetModifierFlag(index, on); };
}

// Reads four bytes, low byte first, whatever the byte order of the host. A position past the end
// makes at() throw std::out_of_range instead of reading beyond the program.
inline std::int32_t Int32At(std::string_view program, std::size_t at) {
    std::uint32_t value = 0;
    // The cast to an unsigned byte stops a negative char from filling the upper bits with ones.
    // The bytes E4 FF FF FF build up to 0xFFFFFFE4, which is -28 as a signed number, so backward
    // links survive.
    for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(program.at(at + std::size_t(i)));
    return std::int32_t(value);
}

struct TNode {
    // Counted from the start of the program, whose byte 0 is the magic, so the first node has
    // offset 1.
    int Offset = 0;
    int Op = 0;
    int Target = -1;          // where the next-offset leads; -1 when it is 0
    int Depth = 0;            // 1 for the operand of a simple repeat
    std::string Shape;        // the node as a word, see ShapeOf
};

inline std::string Count(std::int32_t n) { return n == NoMaximum ? "inf" : std::to_string(n); }

inline std::string Name(int op) {
    static const std::pair<int, const char*> names[] = {
        {OpEnd, "End"}, {OpLineStart, "LineStart"}, {OpLineEnd, "LineEnd"}, {OpAnyChar, "AnyChar"},
        {OpBranch, "Branch"}, {OpBack, "Back"}, {OpLiteral, "Literal"}, {OpEmpty, "Empty"},
        {OpStar, "Star"}, {OpPlus, "Plus"}, {OpDigit, "Digit"}, {OpNonDigit, "NonDigit"},
        {OpBraces, "Braces"}, {OpComment, "Comment"}, {OpLiteralFold, "LiteralFold"},
        {OpLoopEntry, "LoopEntry"}, {OpLoop, "Loop"}, {OpTinySet, "TinySet"}, {OpTinySetNot, "TinySetNot"},
        {OpCharSet, "CharSet"}, {OpBackRef, "BackRef"}, {OpBackRefFold, "BackRefFold"},
        {OpStarLazy, "StarLazy"}, {OpPlusLazy, "PlusLazy"}, {OpBracesLazy, "BracesLazy"},
        {OpLoopLazy, "LoopLazy"}, {OpLineStartMulti, "LineStartMulti"}, {OpLineEndMulti, "LineEndMulti"},
        {OpAnyCharLine, "AnyCharLine"}, {OpWordBoundary, "WordBoundary"}, {OpNotWordBoundary, "NotWordBoundary"}};
    // The fixed opcodes are looked up first; group opcodes are not in the table, as their number
    // is part of the opcode.
    for (const auto& [code, name] : names)
        if (code == op) return name;
    // Group n is opened by opcode OpOpen + n, so OpOpen + 1 reads "Open1". The bare OpOpen is
    // excluded and ends up as "?" with its number.
    if (op > OpOpen && op < OpClose) return "Open" + std::to_string(op - OpOpen);
    if (op > OpClose && op <= OpClose + 14) return "Close" + std::to_string(op - OpClose);
    return "?" + std::to_string(op);
}

// Walks the program byte by byte, node after node (a repeat's operand right
// after its repeat, at depth 1). Fails the test when a node does not fit.
inline std::vector<TNode> ReadNodes(std::string_view program) {
    std::vector<TNode> nodes;
    if (program.empty()) {
        // ADD_FAILURE records the failure but does not stop the function, so the return is needed
        // before program[0] is read.
        ADD_FAILURE() << "no program";
        return nodes;
    }
    EXPECT_EQ(std::uint8_t(program[0]), ProgramMagic);
    std::size_t at = 1;
    int depth = 0;
    while (at < program.size()) {
        // Ensures that the opcode and the next-offset can be read. After the break, the check
        // below the loop fails as well, because the position is still short of the end.
        if (at + NodeHeadSize > program.size()) {
            ADD_FAILURE() << "node head at " << at << " runs past the end";
            break;
        }
        TNode node;
        node.Offset = int(at);
        node.Op = std::uint8_t(program[at]);
        node.Depth = depth;
        const std::int32_t next = Int32At(program, at + 1);
        // The stored offset is relative to the node's own start: a node at 34 with -28 leads to 6.
        // Zero means no link, so no node can appear to link to itself.
        node.Target = next == 0 ? -1 : int(at) + next;
        node.Shape = Name(node.Op);
        std::size_t size = NodeHeadSize;
        const std::size_t operand = at + NodeHeadSize;
        // Reset for each node, so only the single node straight after a repeat gets depth 1.
        int nextDepth = 0;
        switch (node.Op) {
            case OpLiteral:
            case OpLiteralFold: {
                const std::size_t end = program.find('\0', operand);
                if (end == std::string_view::npos) {
                    ADD_FAILURE() << "literal at " << at << " has no end";
                    return nodes;
                }
                node.Shape += ":" + std::string(program.substr(operand, end - operand));
                // The size covers head, text and terminating zero. "ab" at 21 has its text at 26
                // and its zero at 28, giving 8 bytes and the next node at 29.
                size = end + 1 - at;
                break;
            }
            case OpTinySet:
            case OpTinySetNot:
                // The operand is three bytes wide even for a smaller set: [ab] is stored as "abb".
                // If fewer bytes are left, substr returns what there is and the check after the
                // loop reports the overrun.
                node.Shape += ":" + std::string(program.substr(operand, 3));
                size += 3;
                break;
            case OpCharSet: {
                int members = 0;
                // The set is a bitmap of 32 bytes in which char c is bit c % 8 of byte c / 8; 'a'
                // (97) is bit 1 of byte 12. The shape shows only how many bits are set, not which
                // chars.
                for (int c = 0; c < 256; ++c) members += (std::uint8_t(program.at(operand + std::size_t(c / 8))) >> (c % 8)) & 1;
                node.Shape += ":" + std::to_string(members);
                size += 32;
                break;
            }
            case OpBackRef:
            case OpBackRefFold:
                node.Shape += ":" + std::to_string(int(std::uint8_t(program.at(operand))));
                size += 1;
                break;
            case OpBraces:
            case OpBracesLazy:
                node.Shape += "{" + Count(Int32At(program, operand)) + "," + Count(Int32At(program, operand + 4)) + "}";
                // Covers the head and the two counts but not the operand, which the next round
                // reads as a node of its own: braces at 6 are followed by their operand at 19.
                size = BracesHeadSize;
                nextDepth = 1;
                break;
            case OpStar:
            case OpStarLazy:
            case OpPlus:
            case OpPlusLazy:
                nextDepth = 1;
                break;
            case OpLoop:
            case OpLoopLazy:
                node.Shape += "{" + Count(Int32At(program, operand)) + "," + Count(Int32At(program, operand + 4)) + "}";
                // Besides the two counts this size takes in the relative offset of the loop body,
                // which is left to ExpectWellFormed to check.
                size = LoopNodeSize;
                break;
            default:
                break;
        }
        nodes.push_back(node);
        at += size;
        depth = nextDepth;
    }
    // Catches a last node whose fixed size reaches beyond the bytes that are there.
    EXPECT_EQ(at, program.size()) << "the last node runs past the program";
    return nodes;
}

// The program as words in byte order, a repeat's operand in brackets:
// "Branch Braces{2,3}[Literal:a] End".
inline std::string ShapeOf(std::string_view program) {
    std::string shape;
    for (const TNode& node : ReadNodes(program)) {
        // An operand is joined to its repeat without a space, so "Star" and "Literal:a" become
        // "Star[Literal:a]".
        if (node.Depth == 1) {
            shape += "[" + node.Shape + "]";
            continue;
        }
        if (!shape.empty()) shape += ' ';
        shape += node.Shape;
    }
    return shape;
}

// Every link leads to a node start inside the program, the loop bodies too;
// only OpBack links backwards; the top-level chain ends on the one OpEnd.
inline void ExpectWellFormed(std::string_view program) {
    const std::vector<TNode> nodes = ReadNodes(program);
    std::set<int> starts;
    // Collected in a pass of its own, because forward links lead to nodes that the checking loop
    // has not reached yet.
    for (const TNode& node : nodes) starts.insert(node.Offset);
    int ends = 0;
    for (const TNode& node : nodes) {
        if (node.Op == OpEnd) {
            ++ends;
            EXPECT_EQ(node.Target, -1) << "OpEnd links on";
        }
        // An operand belongs to the repeat before it and its next-offset must be 0; what follows
        // is found through the repeat's own link.
        if (node.Depth == 1) {
            EXPECT_EQ(node.Target, -1) << "a repeat's operand at " << node.Offset << " is linked";
            continue;
        }
        if (node.Op != OpEnd) {
            EXPECT_NE(node.Target, -1) << node.Shape << " at " << node.Offset << " ends a chain";
        }
        if (node.Target != -1) {
            EXPECT_TRUE(starts.count(node.Target)) << node.Shape << " at " << node.Offset << " links into a node";
            // Compares two truth values, so it fails both for an OpBack that links forwards and
            // for another node that links backwards.
            EXPECT_EQ(node.Target < node.Offset, node.Op == OpBack) << node.Shape << " at " << node.Offset;
        }
        if (node.Op == OpLoop || node.Op == OpLoopLazy) {
            // The body offset lies behind the 5-byte head and two 4-byte counts, hence 13, and is
            // relative to the loop node: 34 with -23 gives 11.
            const int body = node.Offset + Int32At(program, std::size_t(node.Offset) + 13);
            EXPECT_LT(body, node.Offset);
            EXPECT_TRUE(starts.count(body)) << "loop body at " << body;
        }
    }
    EXPECT_EQ(ends, 1);
    int at = 1;
    // Follows the top-level alternatives from the first node. The step limit turns a cycle of
    // links into a failure instead of an endless loop; a missing link or an unknown offset ends in
    // the same failure.
    for (int steps = 0; at != -1 && steps < int(nodes.size()); ++steps) {
        auto it = std::find_if(nodes.begin(), nodes.end(), [at](const TNode& n) { return n.Offset == at; });
        if (it == nodes.end()) break;
        // The only way out that counts as success.
        if (it->Op == OpEnd) return;
        EXPECT_EQ(it->Op, OpBranch) << "top-level chain meets " << it->Shape;
        at = it->Target;
    }
    ADD_FAILURE() << "the top-level chain does not end on OpEnd";
}

// A pattern and the program shape it must compile to (see ShapeOf).
struct TShapeCase {
    std::string Pattern;
    std::string Shape;
    // Left empty, the pattern compiles under the engine's default modifiers.
    std::function<void(TRegExpr&)> Setup = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TShapeCase. It makes reports show the pattern.
inline void PrintTo(const TShapeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.Pattern); }

// Compiles once and checks the bytes twice: the shape says nothing about where links lead, so
// ExpectWellFormed covers those.
inline void ExpectShape(const TShapeCase& c) {
    const std::string program = ProgramOf(c.Pattern, c.Setup);
    EXPECT_EQ(ShapeOf(program), c.Shape) << c.Pattern;
    ExpectWellFormed(program);
}

}  // namespace programreader
