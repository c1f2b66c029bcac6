// Candidate places at memory speed: memchr on a literal's rarest byte while it
// is rare, AVX2 over thirty-two places at a time otherwise where the processor
// has it, SSE2 over sixteen where not (every x86-64 has SSE2; elsewhere plain
// loops do the same work).

#include "Scan.h"
#include "RegExpr.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace regexpr {

namespace {

// A candidate through the filter, checked in place: the literal in full,
// then the places the filter did not test.
[[gnu::always_inline]] inline bool Checked(const char* at, const TLiteralScan& scan) {
    if (scan.Text && !SameText(at + scan.TextAt, scan.Text, scan.Length)) return false;
    for (int i = 0; i < scan.Checks; ++i) {
        const std::uint8_t place = scan.Check[i];
        if (!scan.Sets[place].Has((unsigned char)at[place])) return false;
    }
    return true;
}

bool Filtered(const char* at, const TLiteralScan& scan) {
    for (int i = 0; i < scan.Places; ++i)
        if (!scan.Place[i].Holds((unsigned char)at[scan.Place[i].At])) return false;
    return true;
}

#if defined(__x86_64__)
using TKind = TPlaceTest::TKind;

// A place's test as AVX2 operands.
struct TWidePlace {
    std::size_t At;
    __m256i Or, A, B;
};

// Where the place holds its chars, for the 32 candidates from `at` on.
template <TKind Kind>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i WideHolds(const char* at, const TWidePlace& place) {
    const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + place.At));
    if constexpr (Kind == TPlaceTest::Byte) {
        return _mm256_cmpeq_epi8(chars, place.A);
    } else if constexpr (Kind == TPlaceTest::BitPair) {
        return _mm256_cmpeq_epi8(_mm256_or_si256(chars, place.Or), place.A);
    } else if constexpr (Kind == TPlaceTest::Pair) {
        return _mm256_or_si256(_mm256_cmpeq_epi8(chars, place.A), _mm256_cmpeq_epi8(chars, place.B));
    } else {
        const __m256i offset = _mm256_sub_epi8(chars, place.A);
        return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, place.B), offset);
    }
}

// The candidates among the 32 from `at` on, one bit each. With Nul, the
// least of the 32 chars from `at` goes into `lowest` too, so that a NUL
// among the chars the loop passes shows there as a zero (their loads are
// those of the places, a few chars on, and cost no further reading).
template <TKind K0, TKind K1, TKind K2, bool Nul>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint32_t WideStep(const char* at, const TWidePlace (&places)[3],
                                                                          __m256i& lowest) {
    if constexpr (Nul) lowest = _mm256_min_epu8(lowest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
    __m256i holds = WideHolds<K0>(at, places[0]);
    if constexpr (K1 != TPlaceTest::None) holds = _mm256_and_si256(holds, WideHolds<K1>(at, places[1]));
    if constexpr (K2 != TPlaceTest::None) holds = _mm256_and_si256(holds, WideHolds<K2>(at, places[2]));
    return std::uint32_t(_mm256_movemask_epi8(holds));
}

// The candidates among the 64 from `at` on, one bit each.
template <TKind K0, TKind K1, TKind K2, bool Nul>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t WideMask(const char* at, const TWidePlace (&places)[3],
                                                                          __m256i& lowest) {
    return WideStep<K0, K1, K2, Nul>(at, places, lowest) |
           std::uint64_t(WideStep<K0, K1, K2, Nul>(at + 32, places, lowest)) << 32;
}

// Where one place holds its chars, for the 64 candidates from `at` on.
template <TKind Kind>
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t WidePlaceMask(const char* at,
                                                                               const TWidePlace& place) {
    const auto low = std::uint32_t(_mm256_movemask_epi8(WideHolds<Kind>(at, place)));
    const auto high = std::uint32_t(_mm256_movemask_epi8(WideHolds<Kind>(at + 32, place)));
    return low | std::uint64_t(high) << 32;
}

// The first of the candidates `starts` (bits from `at` on) that passes its check, or nullptr.
[[gnu::always_inline]] inline const char* FirstChecked(const char* at, std::uint64_t starts, const TLiteralScan& scan) {
    for (; starts; starts &= starts - 1)
        if (const char* const candidate = at + std::countr_zero(starts); Checked(candidate, scan)) return candidate;
    return nullptr;
}

// The wide scan's answer: `at` (a candidate or nullptr), with `start` at
// the round it ends in, and with Nul whether `lowest` holds a NUL.
template <bool Nul>
[[gnu::target("avx2"), gnu::always_inline]] inline const char* WideFound(const char* at, const char* from,
                                                                         const char*& start, __m256i lowest, bool& nul) {
    if constexpr (Nul) nul = _mm256_movemask_epi8(_mm256_cmpeq_epi8(lowest, _mm256_setzero_si256())) != 0;
    start = from;
    return at;
}

// The AVX2 filter, two steps a round, over the starts from `from` while a
// whole round fits before `last`: the first candidate that passes its
// check, or nullptr with `from` where the narrower loops go on. A false
// candidate is passed over inside the round. With three places, a round
// first tests the two rarest alone, as long as they hold together in few
// rounds (prose, for the "p" and the "/" of a link), and the third only
// where they do. With Nul, `nul` tells on return whether a NUL lay among
// the chars from `from` to the end of the last round run, the candidate's
// round included.
template <TKind K0, TKind K1, TKind K2, bool Nul>
[[gnu::target("avx2")]] const char* WideScan(const char*& start, const char* last, const TLiteralScan& scan, bool& nul) {
    const char* from = start;  // a copy: a store through the reference each round would stay in the loop
    TWidePlace places[3];
    for (int i = 0; i < 3; ++i) {
        const TPlaceTest& test = scan.Place[i];
        places[i] = {test.At, _mm256_set1_epi8(char(test.Or)), _mm256_set1_epi8(char(test.A)),
                     _mm256_set1_epi8(char(test.B))};
    }
    __m256i lowest = _mm256_set1_epi8(-1);
    if constexpr (K2 != TPlaceTest::None) {
        const char* const begin = from;
        int hits = 0;
        constexpr TKind none = TPlaceTest::None;
        for (; last - from >= 63; from += 64) {
            const std::uint64_t two = WideMask<K0, K1, none, Nul>(from, places, lowest);
            if (!two) continue;
            if (const char* const at = FirstChecked(from, two & WidePlaceMask<K2>(from, places[2]), scan))
                return WideFound<Nul>(at, from, start, lowest, nul);
            if (++hits >= 8 && from - begin < hits * 64 * 4) break;  // in a quarter of the rounds or more
        }
    }
    for (; last - from >= 63; from += 64)
        if (const char* const at = FirstChecked(from, WideMask<K0, K1, K2, Nul>(from, places, lowest), scan))
            return WideFound<Nul>(at, from, start, lowest, nul);
    return WideFound<Nul>(nullptr, from, start, lowest, nul);
}

using TWideScan = const char* (*)(const char*&, const char*, const TLiteralScan&, bool&);

// The loop for the kinds K0 <= K1 of the two rarest places (None last) and
// K2 of the third, coded as digits of base TPlaceTest::Kinds.
template <int Code, bool Nul>
constexpr TWideScan WideScanFor() {
    constexpr int kinds = TPlaceTest::Kinds;
    constexpr int k0 = Code / kinds / kinds, k1 = Code / kinds % kinds, k2 = Code % kinds;
    constexpr int none = TPlaceTest::None;
    if constexpr (k0 <= k1 && k0 != none && (k1 != none || k2 == none))
        return &WideScan<TKind(k0), TKind(k1), TKind(k2), Nul>;
    else
        return nullptr;
}

template <bool Nul, std::size_t... Codes>
constexpr std::array<TWideScan, sizeof...(Codes)> WideScans(std::index_sequence<Codes...>) {
    return {WideScanFor<int(Codes), Nul>()...};
}

constexpr std::size_t KindCodes = TPlaceTest::Kinds * TPlaceTest::Kinds * TPlaceTest::Kinds;
constexpr std::array<TWideScan, KindCodes> WideScanOfKinds = WideScans<false>(std::make_index_sequence<KindCodes>{});
constexpr std::array<TWideScan, KindCodes> WideNulScanOfKinds = WideScans<true>(std::make_index_sequence<KindCodes>{});
#endif

#if defined(__SSE2__)
// Where the place holds its chars, for the 16 candidates from `at` on.
inline __m128i NarrowHolds(const char* at, const TPlaceTest& test) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + test.At));
    switch (test.Kind) {
    case TPlaceTest::Byte: return _mm_cmpeq_epi8(chars, _mm_set1_epi8(char(test.A)));
    case TPlaceTest::BitPair:
        return _mm_cmpeq_epi8(_mm_or_si128(chars, _mm_set1_epi8(char(test.Or))), _mm_set1_epi8(char(test.A)));
    case TPlaceTest::Pair:
        return _mm_or_si128(_mm_cmpeq_epi8(chars, _mm_set1_epi8(char(test.A))), _mm_cmpeq_epi8(chars, _mm_set1_epi8(char(test.B))));
    case TPlaceTest::Range: {
        const __m128i offset = _mm_sub_epi8(chars, _mm_set1_epi8(char(test.A)));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(char(test.B))), offset);
    }
    case TPlaceTest::None: break;
    }
    return _mm_set1_epi8(-1);
}

unsigned NarrowStep(const char* at, const TLiteralScan& scan) {
    __m128i holds = NarrowHolds(at, scan.Place[0]);
    for (int i = 1; i < scan.Places; ++i) holds = _mm_and_si128(holds, NarrowHolds(at, scan.Place[i]));
    return unsigned(_mm_movemask_epi8(holds));
}
#endif

// memchr (vectorised by the C library) on the rarest place's byte, as long
// as its hits are rare; many false hits close together hand over to the
// vector filter. The first candidate that passes, or nullptr with `from`
// where the filter goes on.
const char* MemchrScan(const char*& from, const char* last, const char* end, const TLiteralScan& scan) {
    const char* const begin = from;
    int falseHits = 0;
    while (from <= last) {
        const void* const hit = std::memchr(from + scan.MemchrAt, scan.MemchrByte, std::size_t(last - from) + 1);
        if (!hit) {
            from = end;
            return end;
        }
        const char* const at = static_cast<const char*>(hit) - scan.MemchrAt;
        if (Filtered(at, scan) && Checked(at, scan)) return at;
        from = at + 1;
        if (++falseHits >= 8 && from - begin < falseHits * 256) break;
    }
    return nullptr;
}

// The SSE2 filter sixteen places a step, then one place at a time: the
// first candidate from `from` on, or end.
const char* NarrowScan(const char* from, const char* last, const char* end, const TLiteralScan& scan) {
#if defined(__SSE2__)
    for (; last - from >= 15; from += 16)
        for (unsigned starts = NarrowStep(from, scan); starts; starts &= starts - 1) {
            const char* const at = from + std::countr_zero(starts);
            if (Checked(at, scan)) return at;
        }
#endif
    for (; from <= last; ++from)
        if (Filtered(from, scan) && Checked(from, scan)) return from;
    return end;
}

}  // namespace

#if defined(__x86_64__)
bool ProcessorHasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#else
bool ProcessorHasAvx2() { return false; }
#endif

namespace {

// The first candidate in [from, end); with Nul, `nul` tells whether a NUL
// lies in [from, candidate] (or, now and then, a little after it): the
// AVX2 loop notes the NUL in the chars it loads anyway, and only what it
// did not load is looked through again.
template <bool Nul>
[[gnu::always_inline]] inline const char* Find(const char* from, const char* end, const TLiteralScan& scan, bool& nul) {
    if (std::size_t(end - from) < scan.Span) return end;
    const char* const begin = from;
    const char* const last = end - scan.Span;  // the last possible start
    const char* at = nullptr;
    const char *loadedFrom = nullptr, *loadedTo = nullptr;
    if (scan.ByMemchr) at = MemchrScan(from, last, end, scan);
#if defined(__x86_64__)
    if (!at && scan.Wide) {
        loadedFrom = from;
        at = (Nul ? WideNulScanOfKinds : WideScanOfKinds)[scan.WideKinds](from, last, scan, nul);
        loadedTo = from + (at ? 64 : 0);
    }
#endif
    if (!at) at = NarrowScan(from, last, end, scan);
    if constexpr (Nul) {
        if (at != end && !nul)
            nul = loadedFrom ? NulIn(begin, loadedFrom) || NulIn(loadedTo, at + 1) : NulIn(begin, at + 1);
    }
    return at;
}

}  // namespace

const char* FindLiteral(const char* from, const char* end, const TLiteralScan& scan) {
    bool unused = false;
    return Find<false>(from, end, scan, unused);
}

const char* FindLiteralBeforeNul(const char* from, const char* end, const TLiteralScan& scan, bool& nul) {
    nul = false;
    return Find<true>(from, end, scan, nul);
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
