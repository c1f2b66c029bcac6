// Atoms: literal runs, escapes, hex codes, sets, anchors, the dot, comments,
// inline modifiers and extended syntax.

#include "ProgramReader.h"

#include <gtest/gtest.h>

namespace {

using namespace programreader;

// One parameterised test body serves all four tables below: each TShapeCase pairs a pattern with
// the node listing its compiled program must give, plus an optional callback that changes settings
// on the TRegExpr. A new layout case therefore needs only a row in a table, not a new test.
class AtomLayout : public ::testing::TestWithParam<TShapeCase> {};

TEST_P(AtomLayout, CompilesToItsNodes) { ExpectShape(GetParam()); }

const auto Fold = Modifier(1, true);
const auto RangesPlain = Modifier(2, false);
const auto DotNotAll = Modifier(3, false);
const auto MultiLine = Modifier(5, true);
const auto Extended = Modifier(6, true);
// With the flag set but neither single separators nor a pair left, "^$" must compile to the same
// LineStart and LineEnd nodes as without the flag.
const std::function<void(TRegExpr&)> MultiLineNoSeparators = [](TRegExpr& re) {
    re.SetModifierFlag(5, true);
    re.LineSeparatorChars.clear();
    re.SetLinePairedSeparator("");
};
// Leaves the paired separator at its default, which alone is enough to keep the Multi anchors.
const std::function<void(TRegExpr&)> MultiLinePairOnly = [](TRegExpr& re) {
    re.SetModifierFlag(5, true);
    re.LineSeparatorChars.clear();
};
// Built from a count because a string made from a plain "\0\0\0" literal would stop at the first
// NUL and come out empty.
std::string Nul3() { return std::string(3, '\0'); }

// Neighbouring plain chars merge into one Literal, while in these rows each escape gets a node of
// its own, as "\\q\\E" shows. Hex digits are optional inside braces: "\\x{}" reads as NUL, and a
// quantifier after it still applies.
INSTANTIATE_TEST_SUITE_P(Literals, AtomLayout, ::testing::Values(
    TShapeCase{"abc", "Branch Literal:abc End"},
    TShapeCase{"a]b}c,-#", "Branch Literal:a]b}c,-# End"},
    TShapeCase{"(?i)abc", "Branch Comment LiteralFold:abc End"},
    TShapeCase{"\\x41", "Branch Literal:A End"},
    TShapeCase{"\\x{41}", "Branch Literal:A End"},
    TShapeCase{"\\x{0041}", "Branch Literal:A End"},
    TShapeCase{"\\x{FF}", "Branch Literal:\xFF End"},
    TShapeCase{"\\xfe", "Branch Literal:\xFE End"},
    TShapeCase{"\\0", "Branch Literal:0 End"},
    TShapeCase{"\\t\\n\\r\\f\\a\\e", "Branch Literal:\t Literal:\n Literal:\r Literal:\f Literal:\a Literal:\x1B End"},
    TShapeCase{"\\q\\E\\.\\*", "Branch Literal:q Literal:E Literal:. Literal:* End"},
    TShapeCase{"(?i)\\x41", "Branch Comment LiteralFold:A End"},
    // NUL cannot stand in a literal; a set of NUL alone never matches.
    TShapeCase{"a\\x00b", "Branch Literal:a TinySet:" + Nul3() + " Literal:b End"},
    TShapeCase{"\\x{0}", "Branch TinySet:" + Nul3() + " End"},
    TShapeCase{"\\x{}+", "Branch Plus[TinySet:" + Nul3() + "] End"}));

// The number after CharSet is how many of the 256 byte values belong, so a class and its negation
// add up: 5 + 251 for "\\s" and "\\S", 63 + 193 for "\\w" and "\\W". Shrinking SpaceCharSet to
// three chars or fewer turns the node into a TinySet. The "\xE9" "ba" literal is split because C++
// would otherwise read b and a as further hex digits.
INSTANTIATE_TEST_SUITE_P(Escapes, AtomLayout, ::testing::Values(
    TShapeCase{"\\1\\9", "Branch BackRef:1 BackRef:9 End"},
    TShapeCase{"\\9", "Branch BackRefFold:9 End", Fold},
    TShapeCase{"\\A\\Z\\b\\B", "Branch LineStart LineEnd WordBoundary NotWordBoundary End"},
    TShapeCase{"\\d\\D", "Branch Digit NonDigit End"},
    TShapeCase{"\\s", "Branch CharSet:5 End"},
    TShapeCase{"\\S", "Branch CharSet:251 End"},
    TShapeCase{"\\w", "Branch CharSet:63 End"},
    TShapeCase{"\\W", "Branch CharSet:193 End"},
    TShapeCase{"\\s", "Branch CharSet:5 End", Fold},
    TShapeCase{"\\s", "Branch TinySet:\t   End", [](TRegExpr& re) { re.SpaceCharSet = " \t"; }},
    TShapeCase{"\\S", "Branch TinySetNot:ab\xE9 End", [](TRegExpr& re) { re.SpaceCharSet = "\xE9" "ba"; }}));

// Up to three distinct members give a TinySet, sorted and padded by repeating the last one, so
// "[ba]" becomes "abb"; four or more give a CharSet. Members are counted after folding: "[a]"
// under Fold holds A and a and stays tiny, but "[ab]" reaches 4. A hyphen next to a class or a
// finished range is an ordinary member, so "[a-\\d]" has a, the hyphen and ten digits, 12 in all.
INSTANTIATE_TEST_SUITE_P(Sets, AtomLayout, ::testing::Values(
    TShapeCase{"[abc]", "Branch TinySet:abc End"},
    TShapeCase{"[a]", "Branch TinySet:aaa End"},
    TShapeCase{"[ba]", "Branch TinySet:abb End"},
    TShapeCase{"[aaa]", "Branch TinySet:aaa End"},
    TShapeCase{"[abcd]", "Branch CharSet:4 End"},
    TShapeCase{"[^abcd]", "Branch CharSet:252 End"},
    TShapeCase{"[^ab]", "Branch TinySetNot:abb End"},
    TShapeCase{"[a]", "Branch TinySet:Aaa End", Fold},
    TShapeCase{"[ab]", "Branch CharSet:4 End", Fold},
    TShapeCase{"[1-3]", "Branch TinySet:123 End", Fold},
    TShapeCase{"[]a]", "Branch TinySet:]aa End"},
    TShapeCase{"[^]a]", "Branch TinySetNot:]aa End"},
    TShapeCase{"[-a]", "Branch TinySet:-aa End"},
    TShapeCase{"[a-]", "Branch TinySet:-aa End"},
    TShapeCase{"[a-c-e]", "Branch CharSet:5 End"},
    TShapeCase{"[a-\\d]", "Branch CharSet:12 End"},
    TShapeCase{"[\\d-z]", "Branch CharSet:12 End"},
    TShapeCase{"[\\D]", "Branch TinySet:DDD End"},
    TShapeCase{"[\\S\\W]", "Branch TinySet:SWW End"},
    TShapeCase{"[\\b]", "Branch TinySet:bbb End"},
    TShapeCase{"[\\t]", "Branch TinySet:\t\t\t End"},
    TShapeCase{"[\\x41-\\x43]", "Branch TinySet:ABC End"},
    TShapeCase{"[\\xFF-\\xFF]", "Branch TinySet:\xFF\xFF\xFF End"},
    TShapeCase{"[a-a]", "Branch TinySet:aaa End"},
    TShapeCase{"[\\xE0-\\xFF]", "Branch CharSet:33 End"},
    TShapeCase{"[\\xC0-\\xDF]", "Branch CharSet:33 End"},
    TShapeCase{"[\\xE0-\\xDF]", "Branch CharSet:66 End"},
    TShapeCase{"[\\xE0-\\xFF]", "Branch CharSet:32 End", RangesPlain},
    TShapeCase{"[\\s]", "Branch CharSet:5 End"},
    TShapeCase{"[ #]", "Branch TinySet: ## End", Extended},
    // NUL named in a set is a real member; it never meets a subject char.
    TShapeCase{"[\\x00]", "Branch TinySet:" + Nul3() + " End"},
    TShapeCase{"[^\\x{}]", "Branch TinySetNot:" + Nul3() + " End"},
    TShapeCase{"[\\x00-\\x02]", "Branch TinySet:" + std::string("\0\1\2", 3) + " End"},
    TShapeCase{"[a\\x00-\\x03]", "Branch CharSet:5 End"}));

// An inline modifier leaves a Comment node and carries on across "|", so b is folded in "(?i)a|b",
// but it ends with its group, so b is plain in "((?i)a)b". An alternative without content still
// gets a Branch, holding Empty.
INSTANTIATE_TEST_SUITE_P(AnchorsAndGroups, AtomLayout, ::testing::Values(
    TShapeCase{"^$", "Branch LineStart LineEnd End"},
    TShapeCase{"^$", "Branch LineStartMulti LineEndMulti End", MultiLine},
    TShapeCase{"^$", "Branch LineStart LineEnd End", MultiLineNoSeparators},
    TShapeCase{"^$", "Branch LineStartMulti LineEndMulti End", MultiLinePairOnly},
    TShapeCase{"(?m)^", "Branch Comment LineStartMulti End"},
    TShapeCase{".", "Branch AnyChar End"},
    TShapeCase{".", "Branch AnyCharLine End", DotNotAll},
    TShapeCase{"(?#note)a", "Branch Comment Literal:a End"},
    TShapeCase{"(?)a", "Branch Comment Literal:a End"},
    TShapeCase{"(?--)a", "Branch Comment Literal:a End"},
    TShapeCase{"(?i)a(?-i)b", "Branch Comment LiteralFold:a Comment Literal:b End"},
    TShapeCase{"(?i)a|b", "Branch Comment LiteralFold:a Branch LiteralFold:b End"},
    TShapeCase{"((?i)a)b", "Branch Open1 Branch Comment LiteralFold:a Close1 Literal:b End"},
    TShapeCase{"(?i)[a](?-i)[a]", "Branch Comment TinySet:Aaa Comment TinySet:aaa End"},
    TShapeCase{"(a)(b)", "Branch Open1 Branch Literal:a Close1 Open2 Branch Literal:b Close2 End"},
    TShapeCase{"a|", "Branch Literal:a Branch Empty End"},
    TShapeCase{"|", "Branch Empty Branch Empty End"}));

// Skipped blanks inside a run do not split it, so "a b" is the single literal "ab", yet a
// quantifier takes only the last char, as in "a b*". A "#" comment does split the run and leaves a
// Comment node, as do leading blanks.
INSTANTIATE_TEST_SUITE_P(Extended, AtomLayout, ::testing::Values(
    TShapeCase{"a b", "Branch Literal:ab End", Extended},
    TShapeCase{"a #c\nb", "Branch Literal:a Comment Literal:b End", Extended},
    TShapeCase{"  a\t\r\n", "Branch Comment Literal:a End", Extended},
    TShapeCase{"a b*", "Branch Literal:a Star[Literal:b] End", Extended},
    TShapeCase{"# all\r\n\r\nx", "Branch Comment Literal:x End", Extended},
    TShapeCase{"\\ ", "Branch Literal:  End", Extended},
    TShapeCase{"(?x)a b", "Branch Comment Literal:ab End"},
    TShapeCase{"a b", "Branch Literal:a b End"}));

TEST(Atom, CaseFoldedSetHoldsBothCases) {
    const std::string program = ProgramOf("[ab]", Fold);
    // The set's bitmap is the 32 bytes from offset 11, one bit per byte value: char ch is bit ch %
    // 8 of byte ch / 8, so 'a' (97) is bit 1 of byte 12. The view points into program, which must
    // stay a named local while bits is used.
    const std::string_view bits = std::string_view(program).substr(11, 32);
    for (const unsigned char ch : {'a', 'b', 'A', 'B'}) EXPECT_TRUE((bits[ch / 8] >> (ch % 8)) & 1) << ch;
}

// A CharSet has no negated form here: the complement is taken at compile time, unlike TinySetNot,
// which lists the excluded chars.
TEST(Atom, NegatedSetIsStoredAsTheCharsItAccepts) {
    const std::string program = ProgramOf("[^abcd]");
    const std::string_view bits = std::string_view(program).substr(11, 32);
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int ch = 0; ch < 256; ++ch) {
        // Where char is signed, a byte with its top bit set widens to a negative int; the & 1
        // after the shift discards the copied sign bits, so bit 7 reads correctly too.
        const bool member = (bits[std::size_t(ch / 8)] >> (ch % 8)) & 1;
        EXPECT_EQ(member, ch < 'a' || ch > 'd') << ch;  // NUL included
    }
}

// The letter at 0xB8 lies outside 0xE0-0xFF, which is why the Sets table expects 33 members for
// this range and 32 under RangesPlain. 0xA8 must stay out, as the range adds just one of the two
// letters.
TEST(Atom, CyrillicRangeUnderRTakesInTheExtraLetter) {
    const std::string program = ProgramOf("[\\xE0-\\xFF]");
    const std::string_view bits = std::string_view(program).substr(11, 32);
    EXPECT_TRUE((bits[0xB8 / 8] >> (0xB8 % 8)) & 1);
    EXPECT_FALSE((bits[0xA8 / 8] >> (0xA8 % 8)) & 1);
}

TEST(Atom, ClassSetsFollowTheirSettings) {
    // "\s" holds exactly the space chars; "\S" everything else, NUL included.
    const std::string spaces = ProgramOf("\\s");
    // Compiled separately so that the loop can check the two bitmaps as exact complements, a
    // stronger test than the 5 and 251 counts in the Escapes table.
    const std::string others = ProgramOf("\\S");
    for (int ch = 0; ch < 256; ++ch) {
        // Vertical tab is not among the default space chars, so it must be found in the "\\S"
        // bitmap.
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f';
        // Same bitmap layout as above, indexed from the start of the program: a space (32) is bit
        // 0 of byte 11 + 4 = 15. The cast to bool makes both sides of the comparison the same
        // type.
        EXPECT_EQ(bool((spaces[std::size_t(11 + ch / 8)] >> (ch % 8)) & 1), space) << ch;
        EXPECT_EQ(bool((others[std::size_t(11 + ch / 8)] >> (ch % 8)) & 1), !space) << ch;
    }
}

}  // namespace
