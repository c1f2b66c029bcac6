// What the matcher's per-program tables (MatchTables.cpp) tell the walk
// (Matcher.cpp). Internal to the engine.
#pragma once

#include <cstdint>

namespace regexpr {

// NodeSlot of a simple repeat whose continuation reaches the end freely.
constexpr std::int32_t FreeContinuation = 1;
// BranchSettles of an alternative that cannot fail at any char.
constexpr std::int16_t AnyCharSettles = 256;

inline bool InBitSet(const std::uint8_t* bits, unsigned char c) { return (bits[c >> 3] >> (c & 7)) & 1; }

}  // namespace regexpr
