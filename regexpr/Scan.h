// Finding candidate places in a subject at memory speed: a literal through its
// two rarest bytes, a small set of bytes or one byte range sixteen places at
// a time. Internal to the engine (the search driver and the lazy DFA).
#pragma once

#include <cstddef>
#include <cstdint>

namespace regexpr {

// How common a byte is in web pages and English text, 0 (rare) to 255; a
// fixed table, so a literal's rarest byte is known without reading the text.
std::uint8_t ByteCommonness(unsigned char c);

// A literal prepared for FindLiteral: the two places (in the literal) whose
// bytes are the rarest, each with the one or two bytes allowed there (two
// when the literal folds case). Fold literals are only filtered: the caller
// verifies a candidate in full.
struct TLiteralScan {
    const std::uint8_t* Text = nullptr;
    std::size_t Length = 0;
    bool Fold = false;
    bool ByMemchr = false;             // the rarest byte is rare enough to look for alone
    bool Wide = false;                 // the processor has AVX2: its loop runs first
    std::size_t Rare[2] = {};          // places in the literal
    unsigned char Byte[2][2] = {};     // the bytes allowed at each place
};

// `other(c)` gives the other case of c when folding; nullptr for a plain literal.
TLiteralScan PrepareLiteral(const std::uint8_t* text, std::size_t length,
                            unsigned char (*other)(unsigned char, void*), void* context);

// The first place in [from, end) where the literal may begin (for a plain
// literal: does begin), or end.
const char* FindLiteral(const char* from, const char* end, const TLiteralScan& literal);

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
