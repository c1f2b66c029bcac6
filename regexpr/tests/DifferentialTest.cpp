// Random patterns from the syntax this engine shares with PCRE2, run against
// random short subjects by both engines: whether a match is found, and the
// spans of the match and of every group, must agree.
//
// Left out of the generator, because the two engines give them different
// meanings:
// - "$" before a final line feed: PCRE2 matches there unless told otherwise,
//   here "$" without m matches only at the very end (PCRE2_DOLLAR_ENDONLY).
// - "." with the modifier s off: here it excludes CR and LF (and the pair),
//   in PCRE2 only the newline; so s stays on (PCRE2_DOTALL).
// - The modifier m: line breaks here are LineSeparatorChars and the CR LF
//   pair, in PCRE2 one newline convention.
// - Vertical tab (0x0B): in PCRE2's "\s", not in SpaceCharSet; never in a subject.
// - "[\b]": the letter b here, backspace in PCRE2.
// - "{,n}": a literal here, {0,n} in newer PCRE2 releases.
// - Back-references: "\0" is the digit 0 here, an octal escape in PCRE2, and
//   only "\1" to "\9" exist; inline groups "(?...)" differ in syntax.
// - Case folding beyond ASCII letters depends on each engine's tables.
// - A quantifier on an operand that can match empty ("(a?)*", "(\b)+"):
//   refused here (error 106), accepted by PCRE2; and "?" on "^" or "$":
//   accepted here, refused by PCRE2. Such patterns are generated and skipped
//   when either engine refuses them; most patterns are compared.
// - Find-all loops step differently after an empty match (ExecNext moves one
//   char on, PCRE2 callers retry in place without the empty match), so PCRE2
//   is asked from the offsets ExecNext searches from.
//
// Each case runs through both of the engine's paths: the lazy DFA finding the
// match's start with the backtracker then run there alone (DfaAfterFailures
// 0), and the backtracker alone (DfaMemoryLimit 0). Both must agree with
// PCRE2, and with each other on every match of a find-all loop, also under
// the modifiers and line breaks PCRE2 reads differently.

#include "MatchSpans.h"
#include "Pcre2Oracle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A small deterministic generator (the same sequence on every platform).
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : State(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(State >> 33) % n;
    }
    bool Chance(std::uint32_t percent) { return Below(100) < percent; }
    template <std::size_t N>
    const char* Pick(const char* const (&items)[N]) {
        return items[Below(N)];
    }

private:
    std::uint64_t State;
};

class TPatternMaker {
public:
    explicit TPatternMaker(TRandom& random) : Random(random) {}

    std::string Make() {
        Groups = 0;
        return Alternation(3);
    }
    int GroupCount() const { return Groups; }

private:
    std::string Alternation(int depth) {
        std::string text = Sequence(depth);
        while (Random.Chance(25)) text.append("|").append(Sequence(depth));
        return text;
    }

    std::string Sequence(int depth) {
        std::string text;
        const std::uint32_t pieces = 1 + Random.Below(3);
        for (std::uint32_t i = 0; i < pieces; ++i) text += Piece(depth);
        return text;
    }

    std::string Piece(int depth) {
        std::string text = Atom(depth);
        if (!Random.Chance(35)) return text;
        static const char* const Simple[] = {"*", "+", "?"};
        const std::uint32_t min = Random.Below(3), extra = Random.Below(3);
        switch (Random.Below(5)) {
        case 0: text.append("{").append(std::to_string(min)).append("}"); break;
        case 1: text.append("{").append(std::to_string(min)).append(",}"); break;
        case 2:
            text.append("{").append(std::to_string(min)).append(",").append(std::to_string(min + extra)).append("}");
            break;
        default: text += Random.Pick(Simple); break;
        }
        if (Random.Chance(30)) text += "?";
        return text;
    }

    std::string Atom(int depth) {
        static const char* const Literals[] = {"a", "b", "c", "a", "b", "1", "\\.", "-"};
        static const char* const Classes[] = {".", "\\d", "\\D", "\\w", "\\W", "\\s", "\\S"};
        static const char* const Sets[] = {"[abc]", "[^ab]", "[a-c]", "[^c]", "[b-c1]", "[\\d_]", "[ab.-]", "[^\\s]"};
        static const char* const Anchors[] = {"^", "$", "\\b", "\\B"};
        const std::uint32_t kind = Random.Below(20);
        if (kind < 9) return Random.Pick(Literals);
        if (kind < 11) return Random.Pick(Classes);
        if (kind < 13) return Random.Pick(Sets);
        if (kind < 15) return Random.Pick(Anchors);
        if (depth > 0 && Groups < 9) {
            ++Groups;
            std::string group = "(";
            group.append(Alternation(depth - 1)).append(")");
            return group;
        }
        return Random.Pick(Literals);
    }

    TRandom& Random;
    int Groups = 0;
};

std::string Subject(TRandom& random, std::uint32_t longest = 10, const char* alphabet = "aabbc1_ .-\n") {
    const std::string chars = alphabet;
    std::string text;
    const std::uint32_t length = random.Below(longest + 1);
    for (std::uint32_t i = 0; i < length; ++i) text += chars[random.Below(std::uint32_t(chars.size()))];
    return text;
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (const char c : text)
        shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return shown;
}

// Every match of a find-all loop with its groups, and the error that ended
// it (0: none).
std::vector<std::vector<int>> FindAll(TRegExpr& re, const std::string& subject, int groups, int& error) {
    std::vector<std::vector<int>> matches;
    error = RaisedCode([&] {
        for (bool found = re.Exec(subject); found && matches.size() <= subject.size(); found = re.ExecNext())
            matches.push_back(Spans(re, groups));
    });
    return matches;
}

// A disagreement with PCRE2, with what reproduces it: the path, the
// pattern, the subject and the call.
template <typename TFound>
void AddDifference(bool viaDfa, const std::string& pattern, const std::string& subject, const std::string& call,
                   const TFound& here, const TFound& pcre2) {
    ADD_FAILURE() << (viaDfa ? "DFA" : "backtracker") << ": pattern " << pattern << " subject \""
                  << Printable(subject) << "\"" << call << "\n"
                  << testing::PrintToString(here) << " here, PCRE2 " << testing::PrintToString(pcre2);
}

TEST(Differential, FirstMatchAndGroupsAgreeWithPcre2) {
    TRandom random(20240611u);
    TPatternMaker maker(random);
    int compared = 0, refused = 0, mismatches = 0;
    for (int p = 0; p < 4000 && mismatches < 10; ++p) {
        const std::string pattern = maker.Make();
        TPcre2Oracle pcre(pattern, PCRE2_DOLLAR_ENDONLY | PCRE2_DOTALL);
        TBothPaths paths(pattern);
        if (RaisedCode([&] { paths.Dfa.Compile(); }) != 0 || !pcre.Compiled()) {
            ++refused;
            continue;
        }
        ++compared;
        for (int s = 0; s < 25 && mismatches < 10; ++s) {
            const std::string subject = Subject(random);
            const std::vector<int> expected = pcre.Match(subject, 0, maker.GroupCount());
            for (TRegExpr* re : {&paths.Dfa, &paths.Backtracker}) {
                const bool found = re->Exec(subject);
                const std::vector<int> actual = found ? Spans(*re, maker.GroupCount()) : std::vector<int>{};
                if (actual != expected) {
                    ++mismatches;
                    AddDifference(re == &paths.Dfa, pattern, subject, "", actual, expected);
                }
            }
        }
    }
    // Most generated patterns are compared, not refused.
    EXPECT_GT(compared, 3 * refused);
    EXPECT_GT(compared, 2000);
}

// Every match of a find-all loop over longer subjects agrees with PCRE2
// searching from where ExecNext starts each search (one char on after an
// empty match), and so does a search from each offset going back: the
// start-finding shortcuts skip only places where no match begins.
TEST(Differential, EveryMatchAgreesWithPcre2FromEachOffset) {
    TRandom random(20261217u);
    TPatternMaker maker(random);
    int compared = 0, searched = 0, mismatches = 0;
    for (int p = 0; p < 3000 && mismatches < 10; ++p) {
        const std::string pattern = maker.Make();
        TPcre2Oracle pcre(pattern, PCRE2_DOLLAR_ENDONLY | PCRE2_DOTALL);
        TBothPaths paths(pattern);
        if (RaisedCode([&] { paths.Dfa.Compile(); }) != 0 || !pcre.Compiled()) continue;
        ++compared;
        for (int s = 0; s < 10 && mismatches < 10; ++s) {
            const std::string subject = Subject(random, 40);
            std::vector<std::vector<int>> expected;
            for (std::size_t from = 0; from <= subject.size();) {
                const std::vector<int> match = pcre.Match(subject, from, maker.GroupCount());
                if (match.empty()) break;
                expected.push_back(match);
                from = std::size_t(match[0] + match[1]) + (match[1] == 0 ? 1 : 0);
            }
            for (TRegExpr* re : {&paths.Dfa, &paths.Backtracker}) {
                int error = 0;
                const auto actual = FindAll(*re, subject, maker.GroupCount(), error);
                searched += int(actual.size());
                if (actual != expected || error != 0) {
                    ++mismatches;
                    AddDifference(re == &paths.Dfa, pattern, subject, " ended by error " + std::to_string(error),
                                  actual, expected);
                }
                // Then from offsets going back, as ExecFrom allows: what the
                // later searches learnt must not hide an earlier match.
                for (std::size_t from = subject.size() + 1; from-- > 0 && mismatches < 10;) {
                    const std::vector<int> want = pcre.Match(subject, from, maker.GroupCount());
                    const bool found = re->ExecFrom(std::int32_t(from) + 1);
                    const std::vector<int> got = found ? Spans(*re, maker.GroupCount()) : std::vector<int>{};
                    if (got != want) {
                        ++mismatches;
                        AddDifference(re == &paths.Dfa, pattern, subject, " ExecFrom(" + std::to_string(from + 1) + ")",
                                      got, want);
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 2000);
    EXPECT_GT(searched, 20000);
}

// Where PCRE2 cannot be the judge (multi-line anchors, the line-bound dot,
// case folding, back-references, CR LF pairs, every match of a find-all
// loop), the two paths must still agree with each other.
TEST(Differential, DfaAndBacktrackerAgreeOnEveryMatch) {
    TRandom random(20261216u);
    TPatternMaker maker(random);
    static const char* const Modifiers[] = {"", "m", "-s", "m-s", "i", "im-s", "-g"};
    static const char* const Extras[] = {"\\1", "(a|b)\\1", "(?i)ab", "[a-c]{2,70}", "(ab){2,3}", "(a|b)*?c"};
    int compared = 0, searched = 0, mismatches = 0;
    for (int p = 0; p < 3000 && mismatches < 10; ++p) {
        std::string pattern = maker.Make();
        if (random.Chance(15)) pattern += random.Pick(Extras);
        const char* const modifiers = random.Pick(Modifiers);
        TBothPaths paths(pattern, modifiers);
        if (RaisedCode([&] { paths.Dfa.Compile(); }) != 0) continue;
        ++compared;
        for (int s = 0; s < 12 && mismatches < 10; ++s) {
            const std::string subject = Subject(random, 40, "aabbcAB1_ .-\n\r\r\n");
            int dfaError = 0, backtrackerError = 0;
            const auto viaDfa = FindAll(paths.Dfa, subject, maker.GroupCount() + 2, dfaError);
            const auto alone = FindAll(paths.Backtracker, subject, maker.GroupCount() + 2, backtrackerError);
            searched += int(alone.size());
            if (viaDfa != alone || dfaError != backtrackerError) {
                ++mismatches;
                ADD_FAILURE() << "pattern " << pattern << " (" << modifiers << ") subject \"" << Printable(subject)
                              << "\"\nDFA " << testing::PrintToString(viaDfa) << " error " << dfaError
                              << "\nbacktracker " << testing::PrintToString(alone) << " error " << backtrackerError;
            }
        }
    }
    EXPECT_GT(compared, 2000);
    EXPECT_GT(searched, 10000);
}

// Alternatives that cannot fail once their first char matched (or at all)
// leave no choice behind; those that still can must keep theirs.
TEST(Differential, AlternativesThatCannotFailAgreeWithPcre2) {
    struct TCase {
        const char* Pattern;
        int Groups;
        std::vector<std::string> Subjects;
    };
    const TCase cases[] = {
        {R"(x(/(\w*)(\?\S+)?)?)", 3, {"x/ab?q=1 ", "x/ab", "x/", "x", "x?"}},
        {R"(x(/(\w*)(\?\S+)?)?y)", 3, {"x/aby", "x/ab", "xy", "x/y", "x/a?by"}},
        {R"(((/)|/b)?c*)", 2, {"/bcc", "/cc", "/b", "c"}},
        {R"(((:)|:b)?(x?)$)", 3, {":b", ":x", "::", ":bx"}},
        {R"(a(b*(-\d+)?|bc)(c?)d)", 3, {"abcd", "abbd", "ab-12cd", "ab-d"}},
        {R"((a|ab)(c|bcd)?(d*))", 3, {"abcd", "abd", "acd"}},
    };
    for (const TCase& c : cases) {
        TPcre2Oracle pcre(c.Pattern, PCRE2_DOLLAR_ENDONLY | PCRE2_DOTALL);
        ASSERT_TRUE(pcre.Compiled()) << c.Pattern;
        TRegExpr re;
        re.SetExpression(c.Pattern);
        for (const std::string& subject : c.Subjects) {
            const std::vector<int> expected = pcre.Match(subject, 0, c.Groups);
            const bool found = re.Exec(subject);
            EXPECT_EQ(found ? Spans(re, c.Groups) : std::vector<int>{}, expected)
                << "pattern " << c.Pattern << " subject \"" << subject << "\"";
        }
    }
}

// Alternations of short literals, some behind what consumes nothing or
// inside a group with more after it, over subjects long enough for the
// vector loops of the search for one of them.
TEST(Differential, AlternativesOfLiteralsAgreeWithPcre2) {
    TRandom random(20261218u);
    static const char* const Before[] = {"", "", "", "\\b", "^", "()"};
    static const char* const After[] = {"", "c", "\\w?", "b*a"};
    int searched = 0, mismatches = 0;
    for (int p = 0; p < 400 && mismatches < 10; ++p) {
        std::string pattern;
        for (std::uint32_t n = 1 + random.Below(9); n-- > 0;) {
            pattern += random.Pick(Before);
            for (std::uint32_t length = 1 + random.Below(4); length-- > 0;) pattern += "abc"[random.Below(3)];
            if (n) pattern += "|";
        }
        if (random.Chance(30)) pattern = "(" + pattern + ")" + random.Pick(After);
        TPcre2Oracle pcre(pattern, PCRE2_DOLLAR_ENDONLY | PCRE2_DOTALL);
        ASSERT_TRUE(pcre.Compiled()) << pattern;
        TBothPaths paths(pattern);
        for (int s = 0; s < 6 && mismatches < 10; ++s) {
            const std::string subject = Subject(random, 120, "aabbcc .-");
            std::vector<std::vector<int>> expected;
            for (std::size_t from = 0; from <= subject.size();) {
                const std::vector<int> match = pcre.Match(subject, from, 1);
                if (match.empty()) break;
                expected.push_back(match);
                from = std::size_t(match[0] + match[1]) + (match[1] == 0 ? 1 : 0);
            }
            for (TRegExpr* re : {&paths.Dfa, &paths.Backtracker}) {
                int error = 0;
                const auto actual = FindAll(*re, subject, 1, error);
                searched += int(actual.size());
                if (actual != expected || error != 0) {
                    ++mismatches;
                    AddDifference(re == &paths.Dfa, pattern, subject, "", actual, expected);
                }
            }
        }
    }
    EXPECT_GT(searched, 5000);
}

}  // namespace
