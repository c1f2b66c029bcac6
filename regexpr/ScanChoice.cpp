// Which places a candidate scan tests: each place's chars as one vector
// test, weighed by how often the text is estimated to hold them there.

#include "Scan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace regexpr {

namespace {

// Bytes from the most common down, as they come in web pages and English
// prose, each with its estimated share in parts per million; every byte not
// listed is rare.
constexpr char CommonBytes[] =
    " etaoinsrhldcu\"=/<>pmfg.-wy,b:v_k;0\n\r12\tTSAIC#3x'58PMB46()79jEDRNLHOW&FqzG%?YUJKVX!Q+Z[]{}|@*^$~`\\";
constexpr std::uint32_t CommonShares[] = {
    150000, 90000, 65000, 60000, 58000, 55000, 54000, 50000, 48000, 40000, 32000, 30000, 24000, 22000, 15000,
    12000,  12000, 10000, 10000, 15000, 15000, 14000, 14000, 12000, 8000,  12000, 12000, 10000, 10000, 4000,
    7000,   3000,  5000,  2000,  3000,  3000,  1000,  3000,  2500,  2000,  2000,  2000,  2000,  2500,  1500,
    800,    1500,  1500,  1500,  1200,  1000,  1200,  1200,  1000,  1000,  1000,  800,   800,   800,   800,
    800,    800,   800,   800,   800,   800,   800,   800,   800,   600,   600,   600,   500,   600,   300,
    300,    300,   300,   200,   300,   200,   100,   200,   100,   200,   100,   100,   100,   100,   100,
    100,    100,   100,   50,    50,    50,    50,    50};
constexpr std::size_t CommonCount = sizeof CommonBytes - 1;
static_assert(std::size(CommonShares) == CommonCount);
constexpr std::uint32_t RareShare = 30;

struct TByteTables {
    std::uint8_t Rank[256] = {};
    std::uint32_t Share[256] = {};
    constexpr TByteTables() {
        for (std::uint32_t& share : Share) share = RareShare;
        for (std::size_t i = 0; i < CommonCount; ++i) {
            const auto c = static_cast<unsigned char>(CommonBytes[i]);
            Rank[c] = std::uint8_t(255 - i * 254 / CommonCount);
            Share[c] = CommonShares[i];
        }
    }
};
constexpr TByteTables ByteTables;

// Below this commonness (digits, capitals, most punctuation) a byte is rare
// enough for memchr to skip long stretches between its hits; a lower-case
// letter turns up every few dozen bytes, and each memchr call costs more
// than the sixteen places an SSE2 step tests.
constexpr std::uint8_t MemchrBelow = 170;

// Two places that hold their chars together more often than once in this
// many places (by their shares, as if independent) take a third: a false
// candidate costs a mispredicted branch and its check, some twenty vector
// steps' worth, where a third place costs a load and two operations a step.
constexpr std::uint64_t OftenPerMillionSquared = 1'000'000ull * 1'000'000ull / 20'000;

struct TWeighed {
    TPlaceTest Test;
    std::uint64_t Share = 0;  // per million
};

bool IsFull(const TCharSet& set) {
    return std::all_of(std::begin(set.Bits), std::end(set.Bits), [](std::uint8_t bits) { return bits == 0xFF; });
}

std::uint64_t ShareOf(const TCharSet& set) {
    std::uint64_t share = 0;
    for (int c = 0; c < 256; ++c)
        if (set.Has((unsigned char)c)) share += ByteTables.Share[c];
    return share;
}

// The usable places in [0, count), the rarest first; among places alike,
// the nearest to the rarest (chars apart are likelier independent than
// not, but a place beside a rare one ends most of its false hits).
int Weigh(const TStartPlaces& places, int count, TWeighed (&weighed)[MaxStartPlaces]) {
    int usable = 0;
    for (int at = 0; at < count; ++at) {
        const TPlaceTest test = PlaceTestOf(places.Sets[at], at);
        if (test.Kind != TPlaceTest::None) weighed[usable++] = {test, ShareOf(places.Sets[at])};
    }
    std::stable_sort(weighed, weighed + usable, [](const TWeighed& a, const TWeighed& b) { return a.Share < b.Share; });
    if (usable > 2) {
        const int first = weighed[0].Test.At;
        std::stable_sort(weighed + 1, weighed + usable, [first](const TWeighed& a, const TWeighed& b) {
            if (a.Share != b.Share) return a.Share < b.Share;
            return std::abs(a.Test.At - first) < std::abs(b.Test.At - first);
        });
    }
    return usable;
}

// The filter's places, the byte memchr may look for, and the order of the
// places that picks the AVX2 loop.
void ChoosePlaces(const TStartPlaces& places, int count, TLiteralScan& scan) {
    TWeighed weighed[MaxStartPlaces];
    const int usable = Weigh(places, count, weighed);
    scan.Places = std::min(usable, 2);
    if (usable > 2 && weighed[0].Share * weighed[1].Share > OftenPerMillionSquared) scan.Places = 3;
    for (int i = 0; i < scan.Places; ++i) scan.Place[i] = weighed[i].Test;
    if (scan.Places == 0) {  // nothing to filter by: every place is a candidate
        scan.Places = 1;
        scan.Place[0] = {TPlaceTest::Range, 0, 0, 0, 255};
    }
    const TPlaceTest& rarest = scan.Place[0];
    scan.ByMemchr = rarest.Kind == TPlaceTest::Byte &&
                    (scan.Places == 1 || ByteCommonness(rarest.A) < MemchrBelow);
    scan.MemchrAt = rarest.At;
    scan.MemchrByte = rarest.A;
    // The two rarest first, by kind, then the third.
    if (scan.Places > 1 && scan.Place[1].Kind < scan.Place[0].Kind) std::swap(scan.Place[0], scan.Place[1]);
    constexpr int kinds = TPlaceTest::Kinds;
    scan.WideKinds = std::uint8_t((scan.Place[0].Kind * kinds + scan.Place[1].Kind) * kinds + scan.Place[2].Kind);
}

}  // namespace

std::uint8_t ByteCommonness(unsigned char c) { return ByteTables.Rank[c]; }

std::uint32_t ByteFrequency(unsigned char c) { return ByteTables.Share[c]; }

TPlaceTest PlaceTestOf(const TCharSet& set, int at) {
    int count = 0, low = -1, high = -1;
    bool contiguous = true;
    for (int c = 0; c < 256; ++c) {
        if (!set.Has((unsigned char)c)) continue;
        if (low < 0) low = c;
        else if (c != high + 1) contiguous = false;
        high = c;
        ++count;
    }
    TPlaceTest test;
    test.At = std::uint8_t(at);
    const auto first = (unsigned char)low, last = (unsigned char)high;
    if (count == 1) {
        test.Kind = TPlaceTest::Byte;
        test.A = first;
    } else if (count == 2 && std::has_single_bit(unsigned(first ^ last))) {
        test.Kind = TPlaceTest::BitPair;  // the two differ in one bit: set it, compare once
        test.Or = (unsigned char)(first ^ last);
        test.A = last;
    } else if (count == 2) {
        test.Kind = TPlaceTest::Pair;
        test.A = first;
        test.B = last;
    } else if (count > 2 && count < 256 && contiguous) {
        test.Kind = TPlaceTest::Range;
        test.A = first;
        test.B = (unsigned char)(high - low);
    }
    return test;
}

TLiteralScan PrepareStartScan(const TStartPlaces& places, const std::uint8_t* text, std::size_t length,
                              std::size_t textAt) {
    TLiteralScan scan;
    scan.Text = text;
    scan.Length = length;
    scan.TextAt = textAt;
    scan.Span = std::max<std::size_t>(std::size_t(places.Count), text ? textAt + length : 0);
    ChoosePlaces(places, places.Count, scan);
    for (int at = 0; at < places.Count; ++at) {
        const bool inText = text && std::size_t(at) >= textAt && std::size_t(at) < textAt + length;
        const bool filtered = std::any_of(scan.Place, scan.Place + scan.Places,
                                          [at](const TPlaceTest& test) { return test.At == at; });
        if (!inText && !filtered && !IsFull(places.Sets[at]))
            scan.Check[scan.Checks++] = std::uint8_t(at);
    }
    if (scan.Checks) scan.Sets = places.Sets;
    scan.Wide = ProcessorHasAvx2();
    return scan;
}

TLiteralScan PrepareLiteral(const std::uint8_t* text, std::size_t length,
                            unsigned char (*other)(unsigned char, void*), void* context) {
    TStartPlaces places;
    LiteralPlaces(text, length, other, context, places);
    TLiteralScan scan = PrepareStartScan(places, other ? nullptr : text, length, 0);
    scan.Length = length;
    scan.Span = length;
    scan.Sets = nullptr;  // the places are gone with this call: a fold literal is only filtered
    scan.Checks = 0;
    return scan;
}

}  // namespace regexpr
