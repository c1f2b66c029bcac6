// Where one of a few short literals begins: each literal's first bytes are
// compared at every place of a vector (AVX2, thirty-two places, where the
// processor has it; SSE2, sixteen, elsewhere on x86-64), the places any
// literal's head passes are compared in full without leaving the vector loop.

#include "ScanLiterals.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace regexpr {

namespace {

// Whether one of the literals begins at `at` in full, before `end`.
bool LiteralBeginsAt(const char* at, const char* end, const TLiteralSetScan& scan) {
    const std::size_t room = std::size_t(end - at);
    for (int i = 0; i < scan.Count; ++i)
        if (scan.Length[i] <= room && std::memcmp(at, scan.Text[i], scan.Length[i]) == 0) return true;
    return false;
}

// The first place of a filter's hits (bit n: the place from + n) where a
// literal begins in full, or nullptr.
const char* FirstTrueHit(const char* from, const char* end, std::uint32_t hits, const TLiteralSetScan& scan) {
    for (; hits; hits &= hits - 1) {
        const char* const at = from + std::countr_zero(hits);
        if (LiteralBeginsAt(at, end, scan)) return at;
    }
    return nullptr;
}

#if defined(__x86_64__)
// The AVX2 filter over the places from `from` on while the heads of all
// thirty-two fit before `end`: the first true hit, or nullptr with `from`
// where the narrower loops go on.
[[gnu::target("avx2")]] const char* WideScan(const char*& from, const char* end, const TLiteralSetScan& scan) {
    __m256i bytes[MaxScanLiterals][LiteralHeadBytes];
    for (int i = 0; i < scan.Count; ++i)
        for (std::size_t k = 0; k < LiteralHeadBytes; ++k)
            bytes[i][k] = _mm256_set1_epi8(char(scan.Text[i][std::min(k, scan.Head[i] - 1)]));
    for (; end - from >= 32 + LiteralHeadBytes - 1; from += 32) {
        __m256i places[LiteralHeadBytes];
        for (std::size_t k = 0; k < LiteralHeadBytes; ++k)
            places[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
        __m256i hits = _mm256_setzero_si256();
        for (int i = 0; i < scan.Count; ++i) {
            __m256i head = _mm256_cmpeq_epi8(places[0], bytes[i][0]);
            if (scan.Head[i] > 1) head = _mm256_and_si256(head, _mm256_cmpeq_epi8(places[1], bytes[i][1]));
            if (scan.Head[i] > 2) head = _mm256_and_si256(head, _mm256_cmpeq_epi8(places[2], bytes[i][2]));
            hits = _mm256_or_si256(hits, head);
        }
        if (const auto mask = std::uint32_t(_mm256_movemask_epi8(hits)))
            if (const char* const at = FirstTrueHit(from, end, mask, scan)) return at;
    }
    return nullptr;
}
#endif

#if defined(__SSE2__)
// The same filter, sixteen places a step.
const char* NarrowScan(const char*& from, const char* end, const TLiteralSetScan& scan) {
    __m128i bytes[MaxScanLiterals][LiteralHeadBytes];
    for (int i = 0; i < scan.Count; ++i)
        for (std::size_t k = 0; k < LiteralHeadBytes; ++k)
            bytes[i][k] = _mm_set1_epi8(char(scan.Text[i][std::min(k, scan.Head[i] - 1)]));
    for (; end - from >= 16 + LiteralHeadBytes - 1; from += 16) {
        __m128i places[LiteralHeadBytes];
        for (std::size_t k = 0; k < LiteralHeadBytes; ++k)
            places[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        __m128i hits = _mm_setzero_si128();
        for (int i = 0; i < scan.Count; ++i) {
            __m128i head = _mm_cmpeq_epi8(places[0], bytes[i][0]);
            if (scan.Head[i] > 1) head = _mm_and_si128(head, _mm_cmpeq_epi8(places[1], bytes[i][1]));
            if (scan.Head[i] > 2) head = _mm_and_si128(head, _mm_cmpeq_epi8(places[2], bytes[i][2]));
            hits = _mm_or_si128(hits, head);
        }
        if (const auto mask = std::uint32_t(_mm_movemask_epi8(hits)))
            if (const char* const at = FirstTrueHit(from, end, mask, scan)) return at;
    }
    return nullptr;
}
#endif

}  // namespace

bool PrepareLiteralSet(const std::uint8_t* const* texts, const std::size_t* lengths, int count,
                       TLiteralSetScan& scan) {
    scan = TLiteralSetScan{};
    if (count < 1 || count > MaxScanLiterals) return false;
    scan.Count = count;
    scan.Shortest = lengths[0];
    for (int i = 0; i < count; ++i) {
        if (lengths[i] == 0) return false;
        scan.Text[i] = texts[i];
        scan.Length[i] = lengths[i];
        scan.Head[i] = std::min<std::size_t>(lengths[i], LiteralHeadBytes);
        scan.Shortest = std::min(scan.Shortest, lengths[i]);
    }
#if defined(__x86_64__)
    __builtin_cpu_init();
    scan.Wide = __builtin_cpu_supports("avx2") != 0;
#endif
    return true;
}

const char* FindLiteralOf(const char* from, const char* end, const TLiteralSetScan& scan) {
    if (std::size_t(end - from) < scan.Shortest) return end;
#if defined(__x86_64__)
    if (scan.Wide)
        if (const char* const at = WideScan(from, end, scan)) return at;
#endif
#if defined(__SSE2__)
    if (const char* const at = NarrowScan(from, end, scan)) return at;
#endif
    for (const char* const last = end - scan.Shortest; from <= last; ++from)
        if (LiteralBeginsAt(from, end, scan)) return from;
    return end;
}

}  // namespace regexpr
