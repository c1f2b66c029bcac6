// Candidate places at memory speed: memchr on a literal's rarest byte while it
// is rare, AVX2 over thirty-two places at a time otherwise where the processor
// has it, SSE2 over sixteen where not (every x86-64 has SSE2; elsewhere plain
// loops do the same work).

#include "Scan.h"
#include "RegExpr.h"

#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace regexpr {

namespace {

// Bytes from the most common down, as they come in web pages and English
// prose; every byte not listed is rare.
constexpr char CommonBytes[] =
    " etaoinsrhldcu\"=/<>pmfg.-wy,b:v_k;0\n\r12\tTSAIC#3x'58PMB46()79jEDRNLHOW&FqzG%?YUJKVX!Q+Z[]{}|@*^$~`\\";

struct TCommonness {
    std::uint8_t Rank[256] = {};
    constexpr TCommonness() {
        constexpr std::size_t count = sizeof CommonBytes - 1;
        for (std::size_t i = 0; i < count; ++i)
            Rank[static_cast<unsigned char>(CommonBytes[i])] = std::uint8_t(255 - i * 254 / count);
    }
};
constexpr TCommonness Commonness;

// Below this commonness (digits, capitals, most punctuation) a byte is rare
// enough for memchr to skip long stretches between its hits; a lower-case
// letter turns up every few dozen bytes, and each memchr call costs more
// than the sixteen places an SSE2 step tests.
constexpr std::uint8_t MemchrBelow = 170;

// Whether the `length` chars at `at` are those of `text`: a short literal
// (the usual case) is compared in place, a longer one by memcmp.
bool SameText(const char* at, const std::uint8_t* text, std::size_t length) {
    if (length > 8) return std::memcmp(at, text, length) == 0;
    for (std::size_t i = 0; i < length; ++i)
        if ((unsigned char)at[i] != text[i]) return false;
    return true;
}

bool Allowed(unsigned char c, const unsigned char (&bytes)[2]) { return c == bytes[0] || c == bytes[1]; }

// A candidate the two rare places allow: found for a fold literal, compared
// in full for a plain one.
bool Candidate(const char* at, const TLiteralScan& literal) {
    return literal.Fold || SameText(at, literal.Text, literal.Length);
}

#if defined(__x86_64__)
// Every x86-64 has SSE2, which the project is built for; most have AVX2 too,
// asked of the processor once: its loop tests thirty-two places a step.
bool ProcessorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Where both rare places of a literal hold an allowed byte, for the 32
// places from `at` on; `allowed` holds the bytes of the first place, then
// of the second.
[[gnu::target("avx2")]] inline std::uint32_t WideStep(const char* at, std::size_t rare0, std::size_t rare1,
                                                      const __m256i (&allowed)[4]) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + rare0));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + rare1));
    const __m256i firstOk = _mm256_or_si256(_mm256_cmpeq_epi8(first, allowed[0]), _mm256_cmpeq_epi8(first, allowed[1]));
    const __m256i secondOk =
        _mm256_or_si256(_mm256_cmpeq_epi8(second, allowed[2]), _mm256_cmpeq_epi8(second, allowed[3]));
    return std::uint32_t(_mm256_movemask_epi8(_mm256_and_si256(firstOk, secondOk)));
}

// The AVX2 filter, two steps a round, over the starts from `from` while a
// whole round fits before `last`: the first candidate, or nullptr with
// `from` where the narrower loops go on.
[[gnu::target("avx2")]] const char* WideScan(const char*& from, const char* last, const TLiteralScan& literal) {
    const std::size_t rare0 = literal.Rare[0], rare1 = literal.Rare[1];
    const __m256i allowed[4] = {_mm256_set1_epi8(char(literal.Byte[0][0])), _mm256_set1_epi8(char(literal.Byte[0][1])),
                                _mm256_set1_epi8(char(literal.Byte[1][0])), _mm256_set1_epi8(char(literal.Byte[1][1]))};
    for (; last - from >= 63; from += 64) {
        std::uint64_t starts = WideStep(from, rare0, rare1, allowed) |
                               std::uint64_t(WideStep(from + 32, rare0, rare1, allowed)) << 32;
        for (; starts; starts &= starts - 1) {
            const char* const at = from + std::countr_zero(starts);
            if (Candidate(at, literal)) return at;
        }
    }
    return nullptr;
}
#endif

}  // namespace

std::uint8_t ByteCommonness(unsigned char c) { return Commonness.Rank[c]; }

TLiteralScan PrepareLiteral(const std::uint8_t* text, std::size_t length,
                            unsigned char (*other)(unsigned char, void*), void* context) {
    TLiteralScan scan;
    scan.Text = text;
    scan.Length = length;
    scan.Fold = other != nullptr;
    // Fold literals weigh both cases of a byte.
    auto weight = [&](std::size_t i) {
        const unsigned char c = text[i];
        return int(ByteCommonness(c)) + (other ? int(ByteCommonness(other(c, context))) : 0);
    };
    std::size_t best = 0, second = length > 1 ? 1 : 0;
    if (length > 1 && weight(second) < weight(best)) std::swap(best, second);
    for (std::size_t i = 2; i < length; ++i) {
        if (weight(i) < weight(best)) {
            second = best;
            best = i;
        } else if (weight(i) < weight(second)) {
            second = i;
        }
    }
    scan.Rare[0] = best;
    scan.Rare[1] = second;
    for (int k = 0; k < 2; ++k) {
        const unsigned char c = text[scan.Rare[k]];
        scan.Byte[k][0] = c;
        scan.Byte[k][1] = other ? other(c, context) : c;
    }
    scan.ByMemchr = !other && (length == 1 || ByteCommonness(text[best]) < MemchrBelow);
#if defined(__x86_64__)
    scan.Wide = ProcessorHasAvx2();
#endif
    return scan;
}

const char* FindLiteral(const char* from, const char* end, const TLiteralScan& literal) {
    const std::size_t length = literal.Length;
    if (std::size_t(end - from) < length) return end;
    const char* const last = end - length;  // the last possible start
    const std::size_t rare0 = literal.Rare[0], rare1 = literal.Rare[1];

    if (literal.ByMemchr) {
        // memchr (vectorised by the C library) on the rarest byte, as long as
        // its hits are rare; many false hits close together hand over to the
        // two-byte filter below.
        const char* const begin = from;
        int falseHits = 0;
        while (from <= last) {
            const void* const hit = std::memchr(from + rare0, literal.Byte[0][0], std::size_t(last - from) + 1);
            if (!hit) return end;
            const char* const at = static_cast<const char*>(hit) - rare0;
            if ((unsigned char)at[rare1] == literal.Byte[1][0] && SameText(at, literal.Text, length)) return at;
            from = at + 1;
            if (++falseHits >= 8 && from - begin < falseHits * 256) break;
        }
    }
#if defined(__x86_64__)
    if (literal.Wide)
        if (const char* const at = WideScan(from, last, literal)) return at;
#endif
#if defined(__SSE2__)
    const __m128i a0 = _mm_set1_epi8(char(literal.Byte[0][0])), a1 = _mm_set1_epi8(char(literal.Byte[0][1]));
    const __m128i b0 = _mm_set1_epi8(char(literal.Byte[1][0])), b1 = _mm_set1_epi8(char(literal.Byte[1][1]));
    // The filter of one step: where both places hold an allowed byte.
    auto step = [&](const char* at, auto fold) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + rare0));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + rare1));
        __m128i firstOk = _mm_cmpeq_epi8(first, a0), secondOk = _mm_cmpeq_epi8(second, b0);
        if constexpr (decltype(fold)::value) {
            firstOk = _mm_or_si128(firstOk, _mm_cmpeq_epi8(first, a1));
            secondOk = _mm_or_si128(secondOk, _mm_cmpeq_epi8(second, b1));
        }
        return unsigned(_mm_movemask_epi8(_mm_and_si128(firstOk, secondOk)));
    };
    auto scan = [&](auto fold) -> const char* {
        // Two steps a round, one test for both, while there is room.
        for (; last - from >= 31; from += 32)
            for (std::uint32_t starts = step(from, fold) | step(from + 16, fold) << 16; starts; starts &= starts - 1) {
                const char* const at = from + std::countr_zero(starts);
                if (Candidate(at, literal)) return at;
            }
        for (; last - from >= 15; from += 16)
            for (unsigned starts = step(from, fold); starts; starts &= starts - 1) {
                const char* const at = from + std::countr_zero(starts);
                if (Candidate(at, literal)) return at;
            }
        return nullptr;
    };
    if (const char* const at = literal.Fold ? scan(std::true_type{}) : scan(std::false_type{})) return at;
#endif
    for (; from <= last; ++from)
        if (Allowed((unsigned char)from[rare0], literal.Byte[0]) &&
            Allowed((unsigned char)from[rare1], literal.Byte[1]) && Candidate(from, literal))
            return from;
    return end;
}

bool PrepareByteScan(const std::uint8_t (&set)[32], TByteScan& scan) {
    scan = TByteScan{};
    int low = -1, high = -1, count = 0;
    bool contiguous = true;
    for (int c = 0; c < 256; ++c) {
        if (!TCharSet::Has(set, (unsigned char)c)) continue;
        if (c == 0) return false;
        if (count < 4) scan.Bytes[count] = (unsigned char)c;
        ++count;
        if (low < 0) low = c;
        else if (c != high + 1) contiguous = false;
        high = c;
    }
    if (count == 0) return false;
    if (count <= 4) {
        scan.Count = count;
        return true;
    }
    if (!contiguous) return false;
    scan.Low = (unsigned char)low;
    scan.Span = (unsigned char)(high - low);
    return true;
}

const char* FindByteIn(const char* from, const char* end, const TByteScan& scan) {
    if (scan.Count == 1) {
        const void* const hit = std::memchr(from, scan.Bytes[0], std::size_t(end - from));
        return hit ? static_cast<const char*>(hit) : end;
    }
    auto holds = [&](unsigned char c) {
        if (scan.Count == 0) return (unsigned char)(c - scan.Low) <= scan.Span;
        for (int i = 0; i < scan.Count; ++i)
            if (c == scan.Bytes[i]) return true;
        return false;
    };
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(char(scan.Low)), span = _mm_set1_epi8(char(scan.Span));
    __m128i bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = _mm_set1_epi8(char(scan.Bytes[i < scan.Count ? i : 0]));
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        __m128i hits;
        if (scan.Count == 0) {
            const __m128i offset = _mm_sub_epi8(block, low);
            hits = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
        } else {
            hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, bytes[0]), _mm_cmpeq_epi8(block, bytes[1])),
                                _mm_or_si128(_mm_cmpeq_epi8(block, bytes[2]), _mm_cmpeq_epi8(block, bytes[3])));
        }
        if (const auto mask = unsigned(_mm_movemask_epi8(hits))) return from + std::countr_zero(mask);
    }
#endif
    for (; from < end; ++from)
        if (holds((unsigned char)*from)) return from;
    return end;
}

}  // namespace regexpr
