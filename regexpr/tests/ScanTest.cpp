// The candidate finders against plain loops over random texts: every length
// around the sixteen- and thirty-two-byte steps, hits near the end, memchr
// handing over to the two-byte filter after many false hits.
#include "Scan.h"
#include "ScanLiterals.h"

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
    // Neither of the two places is the commonest letters "o", "a" or "r".
    for (const std::size_t place : scan.Rare) EXPECT_EQ(std::strchr("oar", literal[place]), nullptr) << place;
    EXPECT_LT(ByteCommonness('Q'), ByteCommonness('e'));
    EXPECT_LT(ByteCommonness(0xC3), ByteCommonness(' '));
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
