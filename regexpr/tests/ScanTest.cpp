// The candidate finders against plain loops over random texts: every length
// around the sixteen- and thirty-two-byte steps, hits near the end, memchr
// handing over to the vector filter after many false hits; the places a
// scan filters by, and each kind of place test at its edges.
#include "ProgramReader.h"
#include "Scan.h"
#include "ScanLiterals.h"
#include "StartPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace regexpr;

namespace {

unsigned char FlipAscii(unsigned char c, void*) {
    if (c >= 'a' && c <= 'z') return (unsigned char)(c - 32);
    if (c >= 'A' && c <= 'Z') return (unsigned char)(c + 32);
    return c;
}

std::string RandomText(std::mt19937& random, std::size_t length, const std::string& alphabet) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

bool FoldEqual(const char* at, const std::string& literal) {
    for (std::size_t i = 0; i < literal.size(); ++i)
        if (FlipAscii((unsigned char)at[i], nullptr) != (unsigned char)literal[i] && at[i] != literal[i]) return false;
    return true;
}

// A prepared literal as it is, and with the AVX2 loop off: both loops are
// tested on a processor that has AVX2.
std::vector<TLiteralScan> NarrowAndWide(const TLiteralScan& prepared) {
    TLiteralScan narrow = prepared;
    narrow.Wide = false;
    return {narrow, prepared};
}

TEST(Scan, PlainLiteralIsFoundWhereFindFindsIt) {
    std::mt19937 random(7);
    const std::string literals[] = {"ab", "a", "ing", "http", "photograph", "Zq", "-", "aXa", "abcabcabcabcabcabcx"};
    for (const std::string& literal : literals) {
        const TLiteralScan prepared =
            PrepareLiteral(reinterpret_cast<const std::uint8_t*>(literal.c_str()), literal.size(), nullptr, nullptr);
        for (const TLiteralScan& scan : NarrowAndWide(prepared)) {
            for (std::size_t length = 0; length < 300; length += 1 + length / 8) {
                for (const char* alphabet : {"abcgint", "abcgint hpXZq-o", "aaaaaaaaab"}) {
                    const std::string text = RandomText(random, length, alphabet);
                    for (std::size_t from = 0; from <= text.size(); from += 1 + text.size() / 5) {
                        const char* const found = FindLiteral(text.data() + from, text.data() + text.size(), scan);
                        const std::size_t expected = text.find(literal, from);
                        const std::size_t at = expected == std::string::npos ? text.size() : expected;
                        EXPECT_EQ(found - text.data(), std::ptrdiff_t(at))
                            << literal << " in \"" << text << "\" from " << from << (scan.Wide ? " (AVX2)" : "");
                    }
                }
            }
        }
    }
}

// A fold literal is only filtered: the place found may hold something else
// (the caller verifies), but no occurrence before it is passed over.
TEST(Scan, FoldLiteralMissesNoOccurrence) {
    std::mt19937 random(11);
    const std::string literals[] = {"winter", "li", "x", "abcabcabcabcabcabcd"};
    for (const std::string& literal : literals) {
        const TLiteralScan prepared =
            PrepareLiteral(reinterpret_cast<const std::uint8_t*>(literal.c_str()), literal.size(), FlipAscii, nullptr);
        for (const TLiteralScan& scan : NarrowAndWide(prepared)) {
            for (std::size_t length = 0; length < 200; length += 1 + length / 6) {
                const std::string text = RandomText(random, length, "wWiInNtTeErRlLabcABCdx ");
                const char* from = text.data();
                const char* const end = text.data() + text.size();
                std::size_t next = 0;  // the next true occurrence at or after from
                for (;;) {
                    while (next + literal.size() <= text.size() && !FoldEqual(text.data() + next, literal)) ++next;
                    const char* const found = FindLiteral(from, end, scan);
                    if (next + literal.size() > text.size()) {
                        // None left: whatever is found lies before the end and is no occurrence.
                        EXPECT_TRUE(found == end || found + literal.size() <= end);
                        break;
                    }
                    ASSERT_LE(found - text.data(), std::ptrdiff_t(next)) << literal << " in \"" << text << "\"";
                    from = found + 1;
                    if (found - text.data() == std::ptrdiff_t(next)) ++next;
                }
            }
        }
    }
}

TEST(Scan, ByteSetsAndRangesAreFoundWhereALoopFindsThem) {
    std::mt19937 random(3);
    struct TCase {
        const char* Members;
        bool Scannable;
    };
    const TCase cases[] = {{"q", true},        {"qz", true},          {"qzQ-", true},
                           {"0123456789", true}, {"abcdefghijklmnopqrstuvwxyz", true},
                           {"qzQ-!", false},   {"ace", true},         {"acegi", false}};
    for (const TCase& c : cases) {
        std::uint8_t set[32] = {};
        for (const char* m = c.Members; *m; ++m) set[(unsigned char)*m >> 3] |= std::uint8_t(1u << (*m & 7));
        TByteScan scan;
        ASSERT_EQ(PrepareByteScan(set, scan), c.Scannable) << c.Members;
        if (!c.Scannable) continue;
        for (std::size_t length = 0; length < 200; length += 1 + length / 7) {
            const std::string text = RandomText(random, length, "      bdfhjkQz-!09mxyw ");
            const std::size_t expected = text.find_first_of(c.Members);
            const char* const found = FindByteIn(text.data(), text.data() + text.size(), scan);
            EXPECT_EQ(found - text.data(), std::ptrdiff_t(expected == std::string::npos ? text.size() : expected))
                << c.Members << " in \"" << text << "\"";
        }
    }
    // The end's NUL is never a candidate char: a set holding it is left to the table.
    std::uint8_t withNul[32] = {1};
    TByteScan scan;
    EXPECT_FALSE(PrepareByteScan(withNul, scan));
}

TEST(Scan, RareBytesAreChosen) {
    const std::string literal = "photograph";
    const TLiteralScan scan =
        PrepareLiteral(reinterpret_cast<const std::uint8_t*>(literal.c_str()), literal.size(), nullptr, nullptr);
    // No place filtered is one of the commonest letters "o", "a" or "r".
    for (int i = 0; i < scan.Places; ++i)
        EXPECT_EQ(std::strchr("oar", literal[scan.Place[i].At]), nullptr) << int(scan.Place[i].At);
    EXPECT_LT(ByteCommonness('Q'), ByteCommonness('e'));
    EXPECT_LT(ByteCommonness(0xC3), ByteCommonness(' '));
}

// The first place from `from` where every known place holds a char of its
// set and the literal (when given) occurs at textAt: what a start scan must find.
std::size_t FirstWherePlacesHold(const std::string& text, std::size_t from, const TStartPlaces& places,
                                 const std::string& literal, std::size_t textAt) {
    const std::size_t span = std::max(std::size_t(places.Count), literal.empty() ? 0 : textAt + literal.size());
    for (std::size_t at = from; at + span <= text.size(); ++at) {
        bool holds = text.compare(at + textAt, literal.size(), literal) == 0 || literal.empty();
        for (int i = 0; holds && i < places.Count; ++i) holds = places.Sets[i].Has((unsigned char)text[at + i]);
        if (holds) return at;
    }
    return text.size();
}

// Every start from which a scan is run over the text, the loops with AVX2 and without.
void ExpectStartScanFinds(const std::string& text, const TStartPlaces& places, const std::string& literal,
                          std::size_t textAt, const std::string& label) {
    const auto* chars = reinterpret_cast<const std::uint8_t*>(literal.data());
    for (const TLiteralScan& scan :
         NarrowAndWide(PrepareStartScan(places, literal.empty() ? nullptr : chars, literal.size(), textAt))) {
        for (std::size_t from = 0; from <= text.size(); from += 1 + text.size() / 9) {
            const char* const found = FindLiteral(text.data() + from, text.data() + text.size(), scan);
            ASSERT_EQ(std::size_t(found - text.data()), FirstWherePlacesHold(text, from, places, literal, textAt))
                << label << " in \"" << text << "\" from " << from << (scan.Wide ? " (AVX2)" : "");
        }
    }
}

TStartPlaces PlacesOf(const std::string& pattern, TFlipCaseFunc flip = nullptr) {
    const std::string program = programreader::ProgramOf(pattern, [&](TRegExpr& re) { re.SetModifierFlag(1, flip != nullptr); });
    TStartPlaces places;
    StartPlacesOf(reinterpret_cast<const std::uint8_t*>(program.data()), flip, nullptr, places);
    return places;
}

std::string Members(const TCharSet& set) {
    std::string members;
    for (int c = 0; c < 256; ++c)
        if (set.Has((unsigned char)c)) members += char(c);
    return members.size() == 256 ? "all" : members;
}

// The places read across optional chars, alternations of differing widths
// and braces; the walk ends at a repeat without bound, so only the places
// every match reaches are known.
TEST(StartPlaces, AreTheCharsEachPlaceMayHold) {
    struct TCase {
        const char* Pattern;
        int Count;
        std::vector<std::string> Sets;  // the first places, as their members
    };
    const TCase cases[] = {
        {"https?://[-\\w.]+", 8, {"h", "t", "t", "p", ":s", "/:", "/"}},
        {"\\d{3}-\\d{4}", 8, {"0123456789", "0123456789", "0123456789", "-", "0123456789"}},
        {"a(b|cd)e", 3, {"a", "bc", "de"}},
        {"ab|c", 1, {"ac"}},
        {"b(c|de\\w*)", 2, {"b", "cd"}},  // a branch that ends the walk ends the others
        {"x.y", 3, {"x", "all", "y"}},
        {"a\\w*b", 1, {"a"}},
        {"ab?c{2,}d", 3, {"a", "bc", "c"}},
        {"(ab)+c", 2, {"a", "b"}},     // a group's repeat: its first copy
        {"^a\\bb", 2, {"a", "b"}},
    };
    for (const TCase& c : cases) {
        const TStartPlaces places = PlacesOf(c.Pattern);
        EXPECT_EQ(places.Count, c.Count) << c.Pattern;
        for (std::size_t i = 0; i < c.Sets.size(); ++i)
            EXPECT_EQ(Members(places.Sets[i]), c.Sets[i]) << c.Pattern << " place " << i;
    }
    // Optional copies by the million place what forty do, and end as soon.
    const TStartPlaces forty = PlacesOf("ab{1,40}c"), millions = PlacesOf("ab{1,7777777}c");
    EXPECT_EQ(millions.Count, forty.Count);
    for (int i = 0; i < forty.Count; ++i) EXPECT_EQ(Members(millions.Sets[i]), Members(forty.Sets[i])) << "place " << i;
    // A case-insensitive literal holds both cases where the hook is known, any char where not.
    EXPECT_EQ(Members(PlacesOf("aB", FlipAscii).Sets[1]), "Bb");
    EXPECT_EQ(Members(PlacesOf("(?i)aB").Sets[1]), "all");
}

// The filter takes the rarest places of the whole beginning, and a third
// only where the two fire often.
TEST(StartPlaces, TheRarestPlacesAreFiltered) {
    struct TCase {
        const char* Pattern;
        std::vector<int> Places;  // the places filtered, in any order
    };
    const TCase cases[] = {
        {"https?://[-\\w.]+", {3, 5, 6}},  // "p", ":" or "/", "/": never "h" and "t"
        {"\\d{3}-\\d{4}", {2, 3, 4}},      // the "-" and the digits beside it
        {"ZqX", {0, 2}},                   // two rare bytes are enough
    };
    for (const TCase& c : cases) {
        const TLiteralScan scan = PrepareStartScan(PlacesOf(c.Pattern), nullptr, 0, 0);
        std::vector<int> filtered;
        for (int i = 0; i < scan.Places; ++i) filtered.push_back(scan.Place[i].At);
        std::sort(filtered.begin(), filtered.end());
        EXPECT_EQ(filtered, c.Places) << c.Pattern;
    }
}

// The kinds of place test, each at its edges: a range at either end of the
// bytes, two bytes one bit apart, two bytes more bits apart.
TEST(StartPlaces, EachKindOfTestHoldsForItsCharsOnly) {
    struct TCase {
        std::string Members;
        TPlaceTest::TKind Kind;
    };
    const TCase cases[] = {
        {"q", TPlaceTest::Byte},
        {"aA", TPlaceTest::BitPair},
        {"a#", TPlaceTest::Pair},
        {std::string("\x00\x01\x02\x03", 4), TPlaceTest::Range},
        {"\xFC\xFD\xFE\xFF", TPlaceTest::Range},
        {"0123456789", TPlaceTest::Range},
        {"ace", TPlaceTest::None},
    };
    for (const TCase& c : cases) {
        TCharSet set;
        for (const char m : c.Members) set.Add((unsigned char)m);
        const TPlaceTest test = PlaceTestOf(set, 0);
        ASSERT_EQ(test.Kind, c.Kind) << c.Members;
        if (test.Kind == TPlaceTest::None) continue;
        for (int ch = 0; ch < 256; ++ch) EXPECT_EQ(test.Holds((unsigned char)ch), set.Has((unsigned char)ch)) << ch;
    }
}

// Start scans find exactly the first place where every known place holds:
// candidates at the first byte, in the last vector's reach and in subjects
// shorter than a vector, places of every kind and the literal at a distance.
TEST(StartPlaces, ScanFindsTheFirstPlaceWhereAllHold) {
    std::mt19937 random(5);
    struct TCase {
        const char* Pattern;
        const char* Literal;  // compared at TextAt, or ""
        std::size_t TextAt;
        const char* Alphabet;
    };
    const TCase cases[] = {
        {"https?://[-\\w.]+", "http", 0, "htps:/ x"},
        {"\\d{3}-\\d{4}", "-", 3, "0189-a "},
        {"ab?c{2,}d", "a", 0, "abcd"},
        {"x.y", "", 0, "xyz"},
        {"a(b|cd)e", "", 0, "abcde"},
    };
    for (const TCase& c : cases) {
        const TStartPlaces places = PlacesOf(c.Pattern);
        for (std::size_t length = 0; length < 160; length += 1 + length / 10)
            ExpectStartScanFinds(RandomText(random, length, c.Alphabet), places, c.Literal, c.TextAt, c.Pattern);
    }
}

// Byte ranges at either end of the bytes, and a fold hook whose pairs differ
// in more than one bit, through the vector loops.
TEST(StartPlaces, RangesAtTheEdgesAndOddCasePairsAreScanned) {
    std::mt19937 random(9);
    TStartPlaces places;
    places.Count = 3;
    for (const unsigned char c : {0x00, 0x01, 0x02}) places.Sets[0].Add(c);
    for (const unsigned char c : {0xFD, 0xFE, 0xFF}) places.Sets[1].Add(c);
    for (const unsigned char c : {'a', '#'}) places.Sets[2].Add(c);
    const std::string alphabet("\x00\x01\x02\x03\xFC\xFD\xFF" "a#A", 10);
    for (std::size_t length = 0; length < 200; length += 1 + length / 8)
        ExpectStartScanFinds(RandomText(random, length, alphabet), places, "", 0, "ranges");
}

unsigned char FlipToSymbol(unsigned char c, void*) {
    // Pairs more than one bit apart: 'w' and '*', 'i' and '!'.
    switch (c) {
    case 'w': return '*';
    case '*': return 'w';
    case 'i': return '!';
    case '!': return 'i';
    default: return c;
    }
}

TEST(StartPlaces, AFoldHookWithPairsManyBitsApartFindsEveryMatch) {
    TRegExpr re;
    re.FlipCase = FlipToSymbol;
    re.SetModifierFlag(1, true);
    re.SetExpression("win");
    const std::string subject = "wIn w!n *in *!n win W!N";
    std::vector<std::int32_t> offsets;
    for (bool found = re.Exec(subject); found; found = re.ExecNext()) offsets.push_back(re.GroupOffset(0));
    EXPECT_EQ(offsets, (std::vector<std::int32_t>{4, 8, 12, 16}));
}

// Where one of a few literals begins, against the leftmost find of any of
// them, in texts copied to blocks of their exact size (a read past the end
// is a sanitizer's fault), with the AVX2 loop and without.
TEST(Scan, OneOfLiteralsIsFoundWhereTheLeftmostFindFindsIt) {
    std::mt19937 random(5);
    struct TCase {
        std::vector<std::string> Literals;
        const char* Alphabet;
    };
    const TCase cases[] = {
        {{"river", "ocean", "mountains", "station"}, "riveocanmust "},
        {{"aba", "bab"}, "ab"},                // overlapping
        {{"ab", "abc", "abcd"}, "abcd"},       // each a prefix of the next
        {{"a", "b", "xyz"}, "abxyz  "},        // one-char alternatives
        {{"q", "zz"}, "qz."},
        {{"aa", "ab", "ac", "ad", "ba", "bb", "bc", "bd"}, "abcde"},  // eight
        {{"ea", "ae"}, "eeeeeeea"},
    };
    for (const TCase& c : cases) {
        std::vector<const std::uint8_t*> texts;
        std::vector<std::size_t> lengths;
        for (const std::string& literal : c.Literals) {
            texts.push_back(reinterpret_cast<const std::uint8_t*>(literal.data()));
            lengths.push_back(literal.size());
        }
        TLiteralSetScan prepared;
        ASSERT_TRUE(PrepareLiteralSet(texts.data(), lengths.data(), int(texts.size()), prepared));
        TLiteralSetScan narrow = prepared;
        narrow.Wide = false;
        for (const TLiteralSetScan& scan : {narrow, prepared}) {
            for (std::size_t length = 0; length < 300; length += 1 + length / 8) {
                std::string text = RandomText(random, length, c.Alphabet);
                // A literal at the first bytes and at the last ones.
                const std::string& first = c.Literals[length % c.Literals.size()];
                const std::string& last = c.Literals[(length / 3) % c.Literals.size()];
                if (length % 3 == 1 && text.size() >= first.size()) text.replace(0, first.size(), first);
                if (length % 3 == 2 && text.size() >= last.size())
                    text.replace(text.size() - last.size(), last.size(), last);
                const auto exact = std::make_unique<char[]>(text.size());
                std::memcpy(exact.get(), text.data(), text.size());
                const char* const end = exact.get() + text.size();
                for (std::size_t from = 0; from <= text.size(); ++from) {
                    std::size_t expected = text.size();
                    for (const std::string& literal : c.Literals) expected = std::min(expected, text.find(literal, from));
                    ASSERT_EQ(FindLiteralOf(exact.get() + from, end, scan) - exact.get(), std::ptrdiff_t(expected))
                        << c.Literals[0] << "... in \"" << text << "\" from " << from << (scan.Wide ? " (AVX2)" : "");
                }
            }
        }
    }
    // No literals, an empty one or more than eight: not prepared.
    const std::uint8_t* texts[MaxScanLiterals + 1];
    std::size_t lengths[MaxScanLiterals + 1];
    for (int i = 0; i <= MaxScanLiterals; ++i) {
        texts[i] = reinterpret_cast<const std::uint8_t*>("abcdefghi") + i;
        lengths[i] = 1;
    }
    TLiteralSetScan scan;
    EXPECT_TRUE(PrepareLiteralSet(texts, lengths, MaxScanLiterals, scan));
    EXPECT_FALSE(PrepareLiteralSet(texts, lengths, MaxScanLiterals + 1, scan));
    EXPECT_FALSE(PrepareLiteralSet(texts, lengths, 0, scan));
    lengths[3] = 0;
    EXPECT_FALSE(PrepareLiteralSet(texts, lengths, 4, scan));
}

}  // namespace
