// What the shape of a program lets a search skip, read once per program
// from its bytes.

#include "ProgramShape.h"
#include "OneChar.h"
#include "Program.h"
#include "Scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace regexpr {

// The node every match begins with (past a lone branch) when it is a
// literal of the kind `op`, or nullptr. Comparing it at a candidate position
// is much cheaper than a matcher call that fails.
const std::uint8_t* LeadingLiteral(const std::uint8_t* program, std::uint8_t op) {
    const std::uint8_t* node = program + 1;
    if (node[0] == OpBranch) {
        const std::uint8_t* const next = NodeNext(node);
        if (next && next[0] == OpBranch) return nullptr;  // an alternation
        node = NodeOperand(node);
    }
    return node[0] == op ? node : nullptr;
}

namespace {

// Past this distance a literal is not worth looking for ahead of the start.
constexpr std::int64_t LongestLiteralOffset = 1 << 16;

}  // namespace

// The first node's literal is LeadingLiteral's case; of the others, the one
// whose rarest byte is rarest wins.
TLiteralAtOffset LiteralAtFixedOffset(const std::uint8_t* program) {
    TLiteralAtOffset best;
    int bestCommonness = 256;
    std::int64_t offset = 0;
    for (const std::uint8_t* node = program + 1; node && offset <= LongestLiteralOffset;) {
        const std::uint8_t op = node[0];
        const std::uint8_t* const next = NodeNext(node);
        switch (op) {
        case OpBranch:
            if (next && next[0] == OpBranch) return best;  // an alternation: widths may differ
            node = NodeOperand(node);
            continue;
        case OpLiteral: {
            const std::size_t length = LiteralLength(node);
            const std::uint8_t* const chars = LiteralChars(node);
            int commonness = 256;
            for (std::size_t i = 0; i < length; ++i) commonness = std::min(commonness, int(ByteCommonness(chars[i])));
            if (offset > 0 && commonness < bestCommonness) {
                best.Node = node;
                best.Offset = std::int32_t(offset);
                bestCommonness = commonness;
            }
            offset += std::int64_t(length);
            break;
        }
        case OpLiteralFold: offset += std::int64_t(LiteralLength(node)); break;
        case OpBraces:
        case OpBracesLazy: {
            const std::uint8_t* const operand = BracesOperand(node);
            const bool backRef = operand[0] == OpBackRef || operand[0] == OpBackRefFold;
            if (BracesMin(node) != BracesMax(node) || backRef) return best;
            offset += BracesMin(node);  // copies of one char each
            break;
        }
        default:
            if (IsOneCharOp(op)) ++offset;
            else if (!ConsumesNothing(op)) return best;  // a width that varies, or the end
            break;
        }
        node = next;
    }
    return best;
}

namespace {

// Nodes the search for leading literals visits at most: paths through
// empty alternatives in turn (`(|)(|)x`) multiply.
constexpr int LeadingLiteralSteps = 256;

// Adds the literals every path from `node` begins with to `literals`
// (`count` of them so far); false when a path meets anything else, they
// grow too many or the steps run out. Every path goes forward through the
// program (only OpBack goes back, and it stops the search), so it ends.
bool AddLeadingLiterals(const std::uint8_t* node, const std::uint8_t* (&literals)[MaxScanLiterals], int& count,
                        int& steps) {
    for (; node && ConsumesNothing(node[0]); node = NodeNext(node))
        if (--steps < 0) return false;
    if (!node || --steps < 0) return false;
    if (node[0] == OpBranch) {
        for (const std::uint8_t* branch = node; branch && branch[0] == OpBranch; branch = NodeNext(branch))
            if (!AddLeadingLiterals(NodeOperand(branch), literals, count, steps)) return false;
        return true;
    }
    if (node[0] != OpLiteral) return false;
    const auto text = [](const std::uint8_t* literal) { return reinterpret_cast<const char*>(LiteralChars(literal)); };
    for (int i = 0; i < count; ++i)
        if (std::strcmp(text(literals[i]), text(node)) == 0) return true;
    if (count == MaxScanLiterals) return false;
    literals[count++] = node;
    return true;
}

}  // namespace

int AlternativeLiterals(const std::uint8_t* program, const std::uint8_t* (&literals)[MaxScanLiterals]) {
    int count = 0, steps = LeadingLiteralSteps;
    return AddLeadingLiterals(program + 1, literals, count, steps) ? count : 0;
}

int CountOf(const TCharSet& set) {
    int count = 0;
    for (const std::uint8_t bits : set.Bits) count += std::popcount(bits);
    return count;
}

// Every char a match can hold, when they are fewer than all; false when
// any char may be (the dot, or case-insensitive text, whose other case
// follows the hook in force at the search).
bool CharsOfEveryMatch(const TProgram& program, TCharSet& chars) {
    chars.Clear();
    const std::uint8_t* const code = program.Code.get();
    const std::uint8_t* const end = code + program.Size;
    for (const std::uint8_t* node = code + 1; node < end;) {
        const std::ptrdiff_t size = NodeSize(node, end);
        if (size == 0) return false;
        const std::uint8_t* const one = IsSimpleRepeatOp(node[0]) ? RepeatOperand(node) : node;
        switch (one[0]) {
        case OpLiteral:
            for (const std::uint8_t* c = LiteralChars(one); *c; ++c) chars.Add(*c);
            break;
        case OpDigit:
        case OpNonDigit:
        case OpTinySet:
        case OpTinySetNot:
        case OpCharSet: AddNodeChars(one, chars, nullptr, nullptr); break;
        case OpAnyChar:
        case OpAnyCharLine:
        case OpLiteralFold:
        case OpBackRefFold: return false;
        default: break;  // consumes nothing, or (a back-reference) what its group holds
        }
        node += size;
    }
    return CountOf(chars) < 256;
}

int FixedWidthOf(const std::uint8_t* program) {
    const std::uint8_t* const branch = program + 1;
    const std::uint8_t* const end = NodeNext(branch);
    if (!end || end[0] != OpEnd) return 0;  // an alternation, or nothing
    // One char of a set fixed at compilation: not a case-insensitive literal
    // (its other case follows the hook in force), nor "." without s (the line
    // separators), nor a back-reference.
    const auto fixedChar = [](const std::uint8_t* node) {
        return (IsOneCharOp(node[0]) && node[0] != OpAnyCharLine) || (node[0] == OpLiteral && LiteralLength(node) == 1);
    };
    std::int64_t width = 0;
    for (const std::uint8_t* node = NodeOperand(branch); node != end; node = NodeNext(node)) {
        if (!node) return 0;
        const std::uint8_t op = node[0];
        if (op == OpLiteral)
            width += std::int64_t(LiteralLength(node));
        else if ((op == OpBraces || op == OpBracesLazy) && BracesMin(node) == BracesMax(node) && fixedChar(BracesOperand(node)))
            width += BracesMin(node);
        else if (fixedChar(node))
            ++width;
        else if (op != OpComment && op != OpEmpty)
            return 0;  // a group, an anchor, a repeat of varying count, ...
        if (width > MaxStartPlaces) return 0;
    }
    return int(width);
}

// Whether the program is one greedy run of a one-char node, at least `min`
// long, with nothing after it (`\w+`, `[a-z]{2,}`): its chars then go to
// `chars`. A match is then a whole run, found without the walk.
bool WholeRunOf(const std::uint8_t* program, TCharSet& chars, std::int32_t& min) {
    const std::uint8_t* const branch = program + 1;
    const std::uint8_t* const end = NodeNext(branch);
    const std::uint8_t* const repeat = NodeOperand(branch);
    if (!end || end[0] != OpEnd || NodeNext(repeat) != end) return false;
    if (repeat[0] == OpPlus) {
        min = 1;
    } else if (repeat[0] == OpBraces && BracesMin(repeat) >= 1 && BracesMax(repeat) == NoMaximum) {
        min = BracesMin(repeat);
    } else {
        return false;
    }
    const std::uint8_t* const operand = RepeatOperand(repeat);
    chars.Clear();
    return operand[0] != OpLiteralFold && AddNodeChars(operand, chars, nullptr, nullptr);
}

}  // namespace regexpr
