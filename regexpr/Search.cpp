// The search driver: Exec, ExecNext and ExecFrom try the matcher at candidate
// start positions from left to right, skipping those the compiler's start
// analysis rules out, and record the leftmost match.

#include "RegExpr.h"
#include "Program.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace regexpr;

namespace {

// Blocks of backtracking stack kept after a search (about 16 MB); those a
// deep match needed beyond them are released, so that one deep match does
// not pin its memory for the engine's lifetime.
constexpr std::size_t BacktrackKeepBlocks = 24;

// Whether the `length` chars at `at` are those of `text`: a short literal
// (the usual leading one) is compared in place, a longer one by memcmp.
bool SameText(const char* at, const std::uint8_t* text, std::size_t length) {
    if (length > 8) return std::memcmp(at, text, length) == 0;
    for (std::size_t i = 0; i < length; ++i)
        if ((unsigned char)at[i] != text[i]) return false;
    return true;
}

// The first place in [from, end) where the `length` chars of `text` begin,
// or end. With SSE2 (every x86-64 has it) sixteen starts are tested at once
// against the text's first and last char, and only starts that pass both
// are compared in full; elsewhere memchr finds the first char.
const char* FindText(const char* from, const char* end, const std::uint8_t* text, std::size_t length) {
    if (std::size_t(end - from) < length) return end;
    const char* const last = end - length;  // the last possible start
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(char(text[0]));
    const __m128i final = _mm_set1_epi8(char(text[length - 1]));
    for (; last - from >= 15; from += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length - 1));
        auto starts = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
        for (; starts; starts &= starts - 1) {
            const char* const at = from + std::countr_zero(starts);
            if (SameText(at, text, length)) return at;
        }
    }
#endif
    while (from <= last) {
        const void* const hit = std::memchr(from, text[0], std::size_t(last - from) + 1);
        if (!hit) break;
        const char* const at = static_cast<const char*>(hit);
        if (std::memcmp(at, text, length) == 0) return at;
        from = at + 1;
    }
    return end;
}

// The literal every match begins with: the operand of an OpLiteral that is
// the program's first node (past a lone branch), or nullptr. Comparing it at
// a candidate position is much cheaper than a matcher call that fails.
const std::uint8_t* LeadingLiteral(const std::uint8_t* program) {
    const std::uint8_t* node = program + 1;
    if (node[0] == OpBranch) {
        const std::uint8_t* const next = NodeNext(node);
        if (next && next[0] == OpBranch) return nullptr;  // an alternation
        node = NodeOperand(node);
    }
    return node[0] == OpLiteral ? node : nullptr;
}

// The one or two chars every match begins with, when the set holds no more
// and not the end's NUL: candidates are then found with memchr, not by a
// table lookup per byte (a case-insensitive word is the common case). 0 otherwise.
int FewFirstChars(const TCharSet& set, unsigned char (&chars)[2]) {
    if (set.Has(0)) return 0;
    int count = 0;
    for (int byte = 0; byte < 32; ++byte) {
        for (unsigned bits = set.Bits[byte]; bits; bits &= bits - 1) {
            if (count == 2) return 0;
            chars[count++] = (unsigned char)(byte * 8 + std::countr_zero(bits));
        }
    }
    return count;
}

// The first c in [from, end), or end.
const char* FindByte(const char* from, const char* end, unsigned char c) {
    const void* hit = std::memchr(from, c, std::size_t(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace

// Picks the start strategy of a new program from its start analysis.
void TRegExpr::ChooseStartStrategy() {
    for (int c = 0; c < 256; ++c) StartScan[c] = c == 0 || FirstCharSet.Has(std::uint8_t(c));
    FewStartCount = 0;
    if (Anchored)
        Start = TStartStrategy::AnchoredStart;
    else if (const std::uint8_t* const literal = StartChar ? LeadingLiteral(ProgramCode.get()) : nullptr) {
        Start = TStartStrategy::LeadingLiteral;
        StartLiteral = LiteralChars(literal);
        StartLiteralLength = LiteralLength(literal);
        StartPastLiteral = NodeFollow[std::size_t(literal - ProgramCode.get())];
    }
    else if ((FewStartCount = FewFirstChars(FirstCharSet, FewStartChars)) > 0)
        Start = TStartStrategy::FewFirstChars;
    else
        Start = TStartStrategy::FirstCharSet;
}

void TRegExpr::ClearMatches() {
    std::fill(std::begin(GroupStart), std::end(GroupStart), nullptr);
    std::fill(std::begin(GroupEnd), std::end(GroupEnd), nullptr);
}

void TRegExpr::ReleaseBacktrack(std::size_t keepBlocks) {
    if (BacktrackBlocks.size() > keepBlocks) BacktrackBlocks.resize(keepBlocks);
}

// Rebuilds a set from its chars only when they changed since the last time.
void TRegExpr::RefreshCharSet(TCharSet& set, std::string& builtFrom, const std::string& chars) {
    if (builtFrom == chars) return;
    builtFrom = chars;
    set.Clear();
    for (const char c : chars) set.Add((unsigned char)c);
}

// One matcher attempt at `position`; a failed one leaves no group behind.
bool TRegExpr::TryMatchAt(const char* position) { return TryMatchAt(position, ProgramCode.get() + 1, 0); }

// The same, the walk beginning at `node` with the first `checked` chars at
// `position` already known to match what comes before it.
bool TRegExpr::TryMatchAt(const char* position, std::uint8_t* node, std::size_t checked) {
    Cursor = position + checked;
    if (MatchPrim(node)) {
        GroupStart[0] = position;
        GroupEnd[0] = Cursor;
        return true;
    }
    ForgetAttemptGroups();
    return false;
}

// --- Start strategies: each tries candidates from `p` on, left to right,
// until a match or a run-time error ---------------------------------------------

// Every match begins with a literal: candidates are where it occurs in full,
// and the walk begins after it.
bool TRegExpr::SearchLeadingLiteral(const char* p) {
    std::uint8_t* const pastLiteral = ProgramCode.get() + StartPastLiteral;
    for (; (p = FindText(p, InputEnd, StartLiteral, StartLiteralLength)) != InputEnd; ++p)
        if (TryMatchAt(p, pastLiteral, StartLiteralLength) || MatchAborted) return !MatchAborted;
    return false;
}

// Every match begins with one of one or two chars (and the end is none).
bool TRegExpr::SearchFewFirstChars(const char* p) {
    const unsigned char* const few = FewStartChars;
    const int fewCount = FewStartCount;
    const char* const end = InputEnd;
    const char* nextFirst = FindByte(p, end, few[0]);
    const char* nextSecond = fewCount == 2 ? FindByte(p, end, few[1]) : end;
    for (;;) {
        p = std::min(nextFirst, nextSecond);
        if (p == end) return false;
        if (TryMatchAt(p) || MatchAborted) return !MatchAborted;
        ++p;
        if (nextFirst < p) nextFirst = FindByte(p, end, few[0]);
        if (nextSecond < p) nextSecond = FindByte(p, end, few[1]);
    }
}

// Any start whose char is in FirstCharSet, the end (its NUL) included when
// the set holds NUL. StartScan holds NUL always, so the scan stops at the end.
bool TRegExpr::SearchFirstCharSet(const char* p) {
    for (;; ++p) {
        const auto* q = reinterpret_cast<const unsigned char*>(p);
        while (!StartScan[q[0]] && !StartScan[q[1]] && !StartScan[q[2]] && !StartScan[q[3]]) q += 4;
        while (!StartScan[*q]) ++q;
        p = reinterpret_cast<const char*>(q);
        if (p == InputEnd && !FirstCharSet.Has(0)) return false;
        if (TryMatchAt(p) || MatchAborted) return !MatchAborted;
        if (p == InputEnd) return false;
    }
}

bool TRegExpr::Exec(std::string_view subject) {
    SetInputString(subject);
    return ExecFrom(1);
}

bool TRegExpr::ExecInPlace(const std::string& subject) {
    UseSubjectInPlace(subject);
    return ExecFrom(1);
}

bool TRegExpr::ExecNext() {
    if (!GroupStart[0] || !GroupEnd[0]) {
        RaiseError(ErrorExecNextWithoutExec);
        return false;
    }
    std::int32_t offset = std::int32_t(GroupEnd[0] - Subject) + 1;
    if (GroupEnd[0] == GroupStart[0]) ++offset;  // never the same empty match twice
    return ExecFrom(offset);
}

bool TRegExpr::ExecFrom(std::int32_t offset) {
    ClearMatches();
    MatchAborted = false;
    ReleaseBacktrack(BacktrackKeepBlocks);
    if (!PrepareProgram()) return false;
    if (!Subject) {
        RaiseError(ErrorNoInputString);
        return false;
    }
    const std::int64_t length = SubjectLength;
    if (offset < 1) {
        RaiseError(ErrorBadOffset);
        return false;
    }
    if (offset > length + 1) return false;

    const char* const p = Subject + (offset - 1);
    InputStart = Subject;
    InputEnd = Subject + length;
    if (MustText && MustLength > 0 && FindText(p, InputEnd, MustText, std::size_t(MustLength)) == InputEnd)
        return false;
    LoopDepth = 0;
    // The sets follow their public texts, which may change between searches.
    if (UsesWordSet) RefreshCharSet(WordSet, WordSetSource, WordCharSet);
    if (UsesLineSeparators) RefreshCharSet(LineSeparatorSet, LineSeparatorSource, LineSeparatorChars);

    bool found = false;
    switch (Start) {
        case TStartStrategy::AnchoredStart: found = TryMatchAt(p); break;
        case TStartStrategy::LeadingLiteral: found = SearchLeadingLiteral(p); break;
        case TStartStrategy::FewFirstChars: found = SearchFewFirstChars(p); break;
        case TStartStrategy::FirstCharSet: found = SearchFirstCharSet(p); break;
    }
    ReleaseBacktrack(BacktrackKeepBlocks);
    // A run-time error whose RaiseError returned ends the search: no match.
    if (MatchAborted) {
        ClearMatches();
        return false;
    }
    return found;
}
