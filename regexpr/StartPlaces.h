// The chars each of the first places of a match may hold, read from the
// program's beginning across optional parts and alternations of fixed
// width: `https?://` gives h, t, t, p, {s :}, {: /}, / for places 0 to 6.
// The candidate scans filter by the rarest of them. Internal to the engine.
#pragma once

#include "RegExpr.h"

#include <cstdint>

namespace regexpr {

inline constexpr int MaxStartPlaces = 32;

struct TStartPlaces {
    TCharSet Sets[MaxStartPlaces];
    int Count = 0;  // places known for every match: each match is at least this long
};

// The places of `program`; a fold literal's other case by `flip` (none when
// nullptr).
void StartPlacesOf(const std::uint8_t* program, TFlipCaseFunc flip, void* flipContext, TStartPlaces& places);

// The places of a literal alone, in either case when `flip` is given.
void LiteralPlaces(const std::uint8_t* text, std::size_t length, TFlipCaseFunc flip, void* flipContext,
                   TStartPlaces& places);

}  // namespace regexpr
