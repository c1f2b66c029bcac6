// Finding candidate places in a subject at memory speed: a literal, or the
// first places of a match, through the two or three places estimated
// rarest; a small set of bytes or one byte range sixteen places at a time.
// Internal to the engine (the search driver and the lazy DFA).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "StartPlaces.h"

namespace regexpr {

// How common a byte is in web pages and English text, 0 (rare) to 255; a
// fixed table, so a literal's rarest byte is known without reading the text.
std::uint8_t ByteCommonness(unsigned char c);

// The estimated share of a byte among the bytes of web pages and English
// prose, in parts per million (never 0).
std::uint32_t ByteFrequency(unsigned char c);

// Whether the processor has AVX2 (asked once): the wide loops run where it does.
bool ProcessorHasAvx2();

// One place of a candidate filter: c == A; (c | Or) == A (two bytes one
// bit apart, as the two cases of an ASCII letter); c == A or c == B; or
// c - A <= B (unsigned: the range A .. A + B).
struct TPlaceTest {
    enum TKind : std::uint8_t { Byte, BitPair, Pair, Range, None };
    static constexpr int Kinds = 5;
    TKind Kind = None;
    std::uint8_t At = 0;  // the place, from the candidate
    unsigned char Or = 0, A = 0, B = 0;
    bool Holds(unsigned char c) const {
        switch (Kind) {
        case Byte: return c == A;
        case BitPair: return (c | Or) == A;
        case Pair: return c == A || c == B;
        case Range: return (unsigned char)(c - A) <= B;
        case None: break;
        }
        return true;
    }
};

// The test of a place whose chars are `set`, when it is one of the three
// kinds; Kind None when not.
TPlaceTest PlaceTestOf(const TCharSet& set, int at);

inline constexpr int MaxPlaceTests = 3;

// A candidate scan: up to three places filtered a vector step at a time (the
// two estimated rarest, a third when those two are estimated to hold their
// chars together often); a candidate through the filter is checked in
// place: the literal in full at TextAt, and the char of each place listed
// in Check, before the scan returns it.
struct TLiteralScan {
    const std::uint8_t* Text = nullptr;  // compared at TextAt; nullptr: none
    std::size_t Length = 0;
    std::size_t TextAt = 0;
    std::size_t Span = 0;              // the chars from a candidate that must lie before the end
    int Places = 0;
    TPlaceTest Place[MaxPlaceTests];   // the two rarest (by kind), then a third; None: no place
    const TCharSet* Sets = nullptr;    // the chars of each place, for Check
    int Checks = 0;
    std::uint8_t Check[MaxStartPlaces] = {};
    bool ByMemchr = false;             // the rarest place is one byte rare enough to look for alone:
    std::uint8_t MemchrAt = 0;         // ... this place
    unsigned char MemchrByte = 0;      // ... holding this byte
    bool Wide = false;                 // the processor has AVX2: its loop runs first
    std::uint8_t WideKinds = 0;        // which of the AVX2 loops runs, by the kinds of the places
};

// A literal alone: `other(c)` gives the other case of c when folding (the
// scan then only filters, the caller verifies); nullptr for a plain literal,
// found in full.
TLiteralScan PrepareLiteral(const std::uint8_t* text, std::size_t length,
                            unsigned char (*other)(unsigned char, void*), void* context);

// The candidates of a match whose first places are `places` (kept by the
// caller): a literal of the match (nullptr: none) is compared at `textAt`,
// the places outside it by their sets.
TLiteralScan PrepareStartScan(const TStartPlaces& places, const std::uint8_t* text, std::size_t length,
                              std::size_t textAt);

// The first place in [from, end) where a candidate may begin, or end.
const char* FindLiteral(const char* from, const char* end, const TLiteralScan& literal);

// FindLiteral in a subject whose end may be a NUL before `end`: `nul` then
// tells whether one lies in [from, candidate] (it may also tell of one a
// little after the candidate). With no candidate, `nul` means nothing: none
// lies before a NUL either.
const char* FindLiteralBeforeNul(const char* from, const char* end, const TLiteralScan& literal, bool& nul);

// Up to four bytes, or one contiguous range of bytes, tested sixteen places
// at a time.
struct TByteScan {
    int Count = 0;                     // bytes in Bytes; 0 = the range
    unsigned char Bytes[4] = {};
    unsigned char Low = 0, Span = 0;   // the range Low .. Low + Span
};

// Whether `set` (a 256-bit set without NUL) is four bytes or fewer, or one
// range; fills `scan` when it is.
bool PrepareByteScan(const std::uint8_t (&set)[32], TByteScan& scan);

// The first place in [from, end) whose byte the scan holds, or end.
const char* FindByteIn(const char* from, const char* end, const TByteScan& scan);

// Whether a NUL lies in [from, to).
inline bool NulIn(const char* from, const char* to) {
    return from < to && std::memchr(from, 0, std::size_t(to - from));
}

// Whether the word at `a` is the one at `b`.
template <class TWord>
[[gnu::always_inline]] inline bool SameWord(const char* a, const std::uint8_t* b) {
    TWord x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// Whether the `length` chars at `at` (all readable) are those of `text`,
// compared a word at a time, the last word ending where the text does. No
// call: the vector loops that check a candidate keep their operands in
// registers, and the walk compares a literal in a few operations.
[[gnu::always_inline]] inline bool SameText(const char* at, const std::uint8_t* text, std::size_t length) {
    if (length >= 8) {
        for (std::size_t i = 0; i + 8 < length; i += 8)
            if (!SameWord<std::uint64_t>(at + i, text + i)) return false;
        return SameWord<std::uint64_t>(at + length - 8, text + length - 8);
    }
    if (length >= 4) return SameWord<std::uint32_t>(at, text) && SameWord<std::uint32_t>(at + length - 4, text + length - 4);
    if (length >= 2) return SameWord<std::uint16_t>(at, text) && SameWord<std::uint16_t>(at + length - 2, text + length - 2);
    return length == 0 || (unsigned char)at[0] == text[0];
}

// Where the run of chars that `member` (256 entries, 1 = member) holds,
// from `from` on, ends; at `limit` at the latest. `limit` lies inside a
// subject or at its closing NUL, with no NUL before it: a run up to that NUL
// needs no count when NUL is no member, four chars a round. Inline: every
// repeat of a class and every whole-run match counts by it.
inline const char* RunEnd(const std::uint8_t* member, const char* from, const char* limit) {
    const auto* q = reinterpret_cast<const unsigned char*>(from);
    if (*limit == 0 && !member[0]) {
        while (member[q[0]] && member[q[1]] && member[q[2]] && member[q[3]]) q += 4;
        while (member[*q]) ++q;
    } else {
        const auto* const last = reinterpret_cast<const unsigned char*>(limit);
        while (q < last && member[*q]) ++q;
    }
    return reinterpret_cast<const char*>(q);
}

}  // namespace regexpr
