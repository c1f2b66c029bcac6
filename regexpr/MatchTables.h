// What the matcher's per-program tables (MatchTables.cpp) tell the walk
// (Matcher.cpp). Internal to the engine.
#pragma once

#include <cstdint>

namespace regexpr {

// A simple repeat's bounds when the node states none.
constexpr std::int32_t Unbounded = 0x7FFFFFFF;
// BranchSettles of an alternative that cannot fail at any char.
constexpr std::int16_t AnyCharSettles = 256;

inline bool InBitSet(const std::uint8_t* bits, unsigned char c) { return (bits[c >> 3] >> (c & 7)) & 1; }

}  // namespace regexpr
