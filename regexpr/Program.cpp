// Node sizes, for the walks that step through a program byte by byte (the
// listing, the per-node tables the matcher builds after compilation).

#include "Program.h"

namespace regexpr {

// Measures a node by adding its operand's size to the fixed head, recursing into the operand of a
// simple repeat. A node that fits has at least 5 bytes, so 0 can only mean failure, and a walk
// that adds the result must stop on it or it would never advance.
std::ptrdiff_t NodeSize(const std::uint8_t* node, const std::uint8_t* end) {
    if (end - node < NodeHeadSize) return 0;
    const std::uint8_t op = node[0];
    std::ptrdiff_t size = NodeHeadSize;
    switch (op) {
        case OpLiteral:
        case OpLiteralFold: {
            const std::uint8_t* const chars = LiteralChars(node);
            // The search for the NUL is bounded by end, which strlen would not be. "abc" gives 5 +
            // 3 + 1 = 9.
            const void* const nul = std::memchr(chars, 0, std::size_t(end - chars));
            if (!nul) return 0;
            size += static_cast<const std::uint8_t*>(nul) - chars + 1;
            break;
        }
        case OpTinySet:
        case OpTinySetNot: size += 3; break;
        case OpCharSet: size += CharSetBytes; break;
        case OpBackRef:
        case OpBackRefFold: size += 1; break;
        // Assigned, not added: LoopNodeSize already includes the head.
        case OpLoop:
        case OpLoopLazy: size = LoopNodeSize; break;
        case OpStar:
        case OpStarLazy:
        case OpPlus:
        case OpPlusLazy:
        case OpBraces:
        case OpBracesLazy: {
            const std::uint8_t* const operand = RepeatOperand(node);
            // The longer braces head may itself reach past end, which makes this difference
            // negative. Braces over a digit class measure 13 + 5 = 18.
            if (end - operand < NodeHeadSize) return 0;
            const std::ptrdiff_t inner = NodeSize(operand, end);
            if (inner == 0) return 0;
            size = operand - node + inner;
            break;
        }
        case OpEnd: case OpLineStart: case OpLineEnd: case OpAnyChar: case OpBranch: case OpBack:
        case OpEmpty: case OpDigit: case OpNonDigit: case OpComment: case OpLoopEntry:
        case OpLineStartMulti: case OpLineEndMulti: case OpAnyCharLine: case OpWordBoundary:
        case OpNotWordBoundary:
            break;
        default:
            if (!IsOpenOp(op) && !IsCloseOp(op)) return 0;
            break;
    }
    return size <= end - node ? size : 0;
}

}  // namespace regexpr
