// Finding where one of a few short literals begins: the alternatives of an
// alternation that each begin with a literal. Internal to the engine (the
// search driver and its tests).
#pragma once

#include <cstddef>
#include <cstdint>

namespace regexpr {

inline constexpr int MaxScanLiterals = 8;
// The leading bytes of each literal the vector filter compares.
inline constexpr int LiteralHeadBytes = 3;

// Literals prepared for FindLiteralOf: the vector filter tests each
// literal's first bytes (up to LiteralHeadBytes) at every place; a place it
// passes is compared with the whole literals.
struct TLiteralSetScan {
    int Count = 0;
    const std::uint8_t* Text[MaxScanLiterals] = {};
    std::size_t Length[MaxScanLiterals] = {};
    std::size_t Head[MaxScanLiterals] = {};  // bytes the filter tests, 1..LiteralHeadBytes
    std::size_t Shortest = 0;
    bool Wide = false;                       // the processor has AVX2: its loop runs first
};

// Prepares up to MaxScanLiterals literals, none empty; false when there are
// more, or none.
bool PrepareLiteralSet(const std::uint8_t* const* texts, const std::size_t* lengths, int count,
                       TLiteralSetScan& scan);

// The first place in [from, end) where one of the literals begins in full,
// or end.
const char* FindLiteralOf(const char* from, const char* end, const TLiteralSetScan& scan);

}  // namespace regexpr
