// Whole sets by the one-char rule of OneChar.h.

#include "OneChar.h"

#include <initializer_list>

namespace regexpr {

namespace {

// Asks the rule about every char.
template <std::uint8_t Op>
void AddMembers(const std::uint8_t* operand, unsigned char other, TCharSet& set) {
    for (int c = 0; c < 256; ++c)
        if (OneCharHas<Op>(operand, other, static_cast<unsigned char>(c))) set.Add(static_cast<unsigned char>(c));
}

// Asks the rule only about the chars a node of few members names (a
// literal's char and its other case, a tiny set's three): the first-char
// walks meet such nodes at every alternative, so they must cost little.
template <std::uint8_t Op>
void AddNamedMembers(const std::uint8_t* operand, unsigned char other, std::initializer_list<unsigned char> named,
                     TCharSet& set) {
    for (const unsigned char c : named)
        if (OneCharHas<Op>(operand, other, c)) set.Add(c);
}

}  // namespace

bool AddNodeChars(const std::uint8_t* node, TCharSet& set, TFlipCaseFunc flip, void* flipContext) {
    const std::uint8_t* const operand = NodeOperand(node);
    switch (node[0]) {
        case OpLiteral: AddNamedMembers<OpLiteral>(operand, 0, {operand[0]}, set); return true;
        case OpLiteralFold: {
            const unsigned char other = flip(operand[0], flipContext);
            AddNamedMembers<OpLiteralFold>(operand, other, {operand[0], other}, set);
            return true;
        }
        case OpTinySet: AddNamedMembers<OpTinySet>(operand, 0, {operand[0], operand[1], operand[2]}, set); return true;
        case OpDigit: AddMembers<OpDigit>(operand, 0, set); return true;
        case OpNonDigit: AddMembers<OpNonDigit>(operand, 0, set); return true;
        case OpTinySetNot: AddMembers<OpTinySetNot>(operand, 0, set); return true;
        case OpCharSet: AddMembers<OpCharSet>(operand, 0, set); return true;
        default: return false;
    }
}

}  // namespace regexpr
