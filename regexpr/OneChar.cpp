// Whole sets by the one-char rule of OneChar.h.

#include "OneChar.h"

namespace regexpr {

namespace {

template <std::uint8_t Op>
void AddMembers(const std::uint8_t* operand, unsigned char other, TCharSet& set) {
    for (int c = 0; c < 256; ++c)
        if (OneCharHas<Op>(operand, other, static_cast<unsigned char>(c))) set.Add(static_cast<unsigned char>(c));
}

}  // namespace

bool AddNodeChars(const std::uint8_t* node, TCharSet& set, TFlipCaseFunc flip, void* flipContext) {
    const std::uint8_t* const operand = NodeOperand(node);
    switch (node[0]) {
        case OpLiteral: AddMembers<OpLiteral>(operand, 0, set); return true;
        case OpLiteralFold: AddMembers<OpLiteralFold>(operand, flip(operand[0], flipContext), set); return true;
        case OpDigit: AddMembers<OpDigit>(operand, 0, set); return true;
        case OpNonDigit: AddMembers<OpNonDigit>(operand, 0, set); return true;
        case OpTinySet: AddMembers<OpTinySet>(operand, 0, set); return true;
        case OpTinySetNot: AddMembers<OpTinySetNot>(operand, 0, set); return true;
        case OpCharSet: AddMembers<OpCharSet>(operand, 0, set); return true;
        default: return false;
    }
}

}  // namespace regexpr
