// The one rule for which chars a one-char node matches (a literal's first
// char, a fold literal's char in either case, a digit class, a tiny set, a
// bitmap set). The matcher tests a char by it, the first-char walks and the
// automaton for the lazy DFA collect whole sets by it. Internal to the engine.
#pragma once

#include "Program.h"
#include "RegExpr.h"

namespace regexpr {

// Whether the node of kind Op with `operand` matches c. `other` is the other
// case of a fold literal's char (FlipCase of operand[0]), computed once by the
// caller; no other kind reads it. NUL is a char like any here: the walk ends
// a subject before its closing NUL.
template <std::uint8_t Op>
inline bool OneCharHas(const std::uint8_t* operand, unsigned char other, unsigned char c) {
    if constexpr (Op == OpLiteral) return c == operand[0];
    else if constexpr (Op == OpLiteralFold) return c == operand[0] || c == other;
    else if constexpr (Op == OpDigit) return c >= '0' && c <= '9';
    else if constexpr (Op == OpNonDigit) return !(c >= '0' && c <= '9');
    else if constexpr (Op == OpTinySet) return c == operand[0] || c == operand[1] || c == operand[2];
    else if constexpr (Op == OpTinySetNot) return !(c == operand[0] || c == operand[1] || c == operand[2]);
    else {
        static_assert(Op == OpCharSet, "not a one-char node");
        return TCharSet::Has(operand, c);
    }
}

// Adds the chars the one-char node at `node` matches (by OneCharHas); false,
// adding nothing, for any other node.
bool AddNodeChars(const std::uint8_t* node, TCharSet& set, TFlipCaseFunc flip, void* flipContext);

}  // namespace regexpr
