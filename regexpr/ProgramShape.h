// What the shape of a program lets a search skip, found once per program:
// the literal every match begins with, a literal every match holds at a
// fixed distance from its start, every char a match can hold, and whether
// the program is one greedy run of a class. Internal to the engine.
#pragma once

#include "Compiler.h"
#include "ScanLiterals.h"

#include <cstdint>

namespace regexpr {

// The node every match begins with (past a lone branch) when it is a
// literal of the kind `op`, or nullptr.
const std::uint8_t* LeadingLiteral(const std::uint8_t* program, std::uint8_t op);

// A literal every match holds at the same distance from its start, found
// among the program's first nodes while each has a fixed width.
struct TLiteralAtOffset {
    const std::uint8_t* Node = nullptr;
    std::int32_t Offset = 0;
};

// The rarest such literal after the first node, by the commonness of its
// rarest byte; Node nullptr when none.
TLiteralAtOffset LiteralAtFixedOffset(const std::uint8_t* program);

// The literal nodes every match begins with one of (`river|ocean`,
// `(a|b)c`), found by following the program's first nodes through branches
// and nodes that consume nothing, each text once; their count, or 0 when a
// path meets anything else or they are more than MaxScanLiterals.
int AlternativeLiterals(const std::uint8_t* program, const std::uint8_t* (&literals)[MaxScanLiterals]);

int CountOf(const TCharSet& set);

// Every char a match can hold, when they are fewer than all; false when
// any char may be.
bool CharsOfEveryMatch(const TProgram& program, TCharSet& chars);

// The width of a program that is a fixed row of places and nothing else:
// literals and one-char nodes, once or a fixed number of times, none of
// which reads a setting (`\d{3}-\d{4}`, `ab[0-9]x`); 0 when it is not one.
// A match of it is wherever each place holds its chars.
int FixedWidthOf(const std::uint8_t* program);

// Whether the program is one greedy run of a one-char node, at least `min`
// long, with nothing after it; its chars then go to `chars`.
bool WholeRunOf(const std::uint8_t* program, TCharSet& chars, std::int32_t& min);

}  // namespace regexpr
