// The search driver: Exec, ExecNext and ExecFrom try the matcher at candidate
// start positions from left to right, skipping those the compiler's start
// analysis rules out, and record the leftmost match.

#include "RegExpr.h"
#include "LazyDfa.h"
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

// Failed attempts each match found allows before the lazy DFA takes over
// (DfaAfterFailures): a link scan, whose candidates nearly all match, stays
// with the backtracker; a word pattern tried at every letter moves on.
constexpr std::uint32_t DfaFailuresPerMatch = 2;

// The node every match begins with (past a lone branch) when it is a
// literal of the kind `op`, or nullptr. Comparing it at a candidate position
// is much cheaper than a matcher call that fails.
const std::uint8_t* LeadingLiteral(const std::uint8_t* program, std::uint8_t op) {
    const std::uint8_t* node = program + 1;
    if (node[0] == OpBranch) {
        const std::uint8_t* const next = NodeNext(node);
        if (next && next[0] == OpBranch) return nullptr;  // an alternation
        node = NodeOperand(node);
    }
    return node[0] == op ? node : nullptr;
}

}  // namespace

// Picks the start strategy of a new program from its start analysis.
void TRegExpr::ChooseStartStrategy() {
    for (int c = 0; c < 256; ++c) StartScan[c] = c == 0 || FirstCharSet.Has(std::uint8_t(c));
    Learnt = {};
    Dfa.reset();
    DfaUsable = false;
    StartFoldNode = nullptr;
    if (MustText && MustLength > 0) MustScan = PrepareLiteral(MustText, std::size_t(MustLength), nullptr, nullptr);
    const std::uint8_t* const program = ProgramCode.get();
    if (Anchored) {
        Start = TStartStrategy::AnchoredStart;
    } else if (const std::uint8_t* const literal = StartChar ? LeadingLiteral(program, OpLiteral) : nullptr) {
        Start = TStartStrategy::LeadingLiteral;
        StartLiteral = PrepareLiteral(LiteralChars(literal), LiteralLength(literal), nullptr, nullptr);
        StartPastLiteral = NodeFollow[std::size_t(literal - program)];
    } else if (const std::uint8_t* const fold = LeadingLiteral(program, OpLiteralFold); fold && LiteralLength(fold) > 1) {
        // Prepared at the search, for the FlipCase then in force.
        Start = TStartStrategy::FoldLiteral;
        StartFoldNode = fold;
        StartFoldFlip = nullptr;
    } else if (PrepareByteScan(FirstCharSet.Bits, FewStart)) {
        Start = TStartStrategy::FewFirstChars;
    } else {
        Start = TStartStrategy::FirstCharSet;
    }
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
    bool found = false;
    for (; (p = FindLiteral(p, InputEnd, StartLiteral)) != InputEnd; ++p) {
        if (TryMatchAt(p, pastLiteral, StartLiteral.Length)) return ++Learnt.Matches, true;
        if (FailedAttempt(p, found)) return found;
    }
    return false;
}

// Every match begins with a case-insensitive literal (candidates: where its
// two rarest chars occur in either case; the walk compares the rest), or
// with one of up to four chars or a char of one range (and the end is none).
bool TRegExpr::SearchCandidates(const char* p) {
    bool found = false;
    for (; (p = NextCandidate(p)) != InputEnd; ++p) {
        if (TryMatchAt(p)) return ++Learnt.Matches, true;
        if (FailedAttempt(p, found)) return found;
    }
    return false;
}

// Any start whose char is in FirstCharSet, the end (its NUL) included when
// the set holds NUL. StartScan holds NUL always, so the scan stops at the end.
bool TRegExpr::SearchFirstCharSet(const char* p) {
    bool found = false;
    for (;; ++p) {
        p = NextCandidate(p);
        if (p == InputEnd && !FirstCharSet.Has(0)) return false;
        if (TryMatchAt(p)) return ++Learnt.Matches, true;
        if (p == InputEnd) return false;
        if (FailedAttempt(p, found)) return found;
    }
}

// The first place from p on where the start strategy allows a match to
// begin; InputEnd when none is left before it (the end itself may be one).
const char* TRegExpr::NextCandidate(const char* p) {
    switch (Start) {
    case TStartStrategy::AnchoredStart: return p;
    case TStartStrategy::LeadingLiteral:
    case TStartStrategy::FoldLiteral: return FindLiteral(p, InputEnd, StartLiteral);
    case TStartStrategy::FewFirstChars: return FindByteIn(p, InputEnd, FewStart);
    case TStartStrategy::FirstCharSet: break;
    }
    const auto* q = reinterpret_cast<const unsigned char*>(p);
    while (!StartScan[q[0]] && !StartScan[q[1]] && !StartScan[q[2]] && !StartScan[q[3]]) q += 4;
    while (!StartScan[*q]) ++q;
    return reinterpret_cast<const char*>(q);
}

// After a failed attempt at p: true when the search is decided (a run-time
// error, or the lazy DFA took over the rest and set `found`); false to go
// on with the next candidate.
bool TRegExpr::FailedAttempt(const char* p, bool& found) {
    found = false;
    if (MatchAborted) return true;
    ++Learnt.Failures;
    if (!DfaPreferred() || !DfaReady()) return false;
    found = SearchByDfa(p + 1);
    return true;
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

// Searches from p with the backtracker at each candidate of the start strategy.
bool TRegExpr::SearchWithBacktracker(const char* p) {
    switch (Start) {
    case TStartStrategy::AnchoredStart: return TryMatchAt(p);
    case TStartStrategy::LeadingLiteral: return SearchLeadingLiteral(p);
    case TStartStrategy::FoldLiteral:
    case TStartStrategy::FewFirstChars: return SearchCandidates(p);
    case TStartStrategy::FirstCharSet: return SearchFirstCharSet(p);
    }
    return false;
}

// Whether the backtracker's attempts on this subject failed often enough
// for the lazy DFA to take over.
bool TRegExpr::DfaPreferred() const {
    return DfaAfterFailures == 0 || Learnt.Failures >= DfaAfterFailures + std::uint64_t(DfaFailuresPerMatch) * Learnt.Matches;
}

// Whether the lazy DFA can search this program with the settings now in
// force; (re)built when they changed since it was built.
bool TRegExpr::DfaReady() {
    if (DfaMemoryLimit == 0 || DfaGaveUp) return false;
    TDfaSettings settings;
    settings.Flip = FlipCase;
    settings.FlipContext = FlipCaseContext;
    if (UsesWordSet) settings.WordChars = WordSet;
    if (UsesLineSeparators) settings.LineSeparators = LineSeparatorSet;
    settings.Paired = PairedSeparatorSet;
    settings.PairHead = PairedSeparatorHead;
    settings.PairTail = PairedSeparatorTail;
    settings.Candidates = FirstCharSet;
    if (Dfa && DfaBuiltLimit == DfaMemoryLimit && Dfa->Settings() == settings) return DfaUsable;
    if (!Dfa) Dfa = std::make_unique<TLazyDfa>();
    DfaBuiltLimit = DfaMemoryLimit;
    DfaUsable = Dfa->Build(ProgramCode.get(), std::size_t(ProgramSize), settings, DfaMemoryLimit);
    return DfaUsable;
}

// The lazy DFA finds the leftmost start of a match from p on; the
// backtracker runs there alone, for the match it would choose and its
// groups. A start the DFA offers that the backtracker refuses (the DFA's
// automaton may match a little more than the program) is passed over.
bool TRegExpr::SearchByDfa(const char* p) {
    const TCandidateFinder candidates{
        [](void* self, const char* from) { return static_cast<TRegExpr*>(self)->NextCandidate(from); }, this};
    for (;;) {
        const char* start = nullptr;
        switch (Dfa->FindStart(InputStart, InputEnd, p, candidates, start)) {
        case TLazyDfa::TResult::None: return false;
        case TLazyDfa::TResult::GaveUp: DfaGaveUp = true; return SearchWithBacktracker(p);
        case TLazyDfa::TResult::Found: break;
        }
        if (TryMatchAt(start)) return true;
        if (MatchAborted || start == InputEnd) return false;
        p = start + 1;
    }
}

bool TRegExpr::ExecFrom(std::int32_t offset) {
    ClearMatches();
    MatchAborted = false;
    DfaGaveUp = false;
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
    if (MustText && MustLength > 0) {
        // An occurrence found by an earlier search of this subject that still
        // lies ahead needs no new look.
        if (!Learnt.MustAt || Learnt.MustAt < p) {
            Learnt.MustAt = FindLiteral(p, InputEnd, MustScan);
            if (Learnt.MustAt == InputEnd) Learnt.MustAt = nullptr;
        }
        if (!Learnt.MustAt) return false;
    }
    LoopDepth = 0;
    // The sets follow their public texts, which may change between searches.
    if (UsesWordSet) RefreshCharSet(WordSet, WordSetSource, WordCharSet);
    if (UsesLineSeparators) RefreshCharSet(LineSeparatorSet, LineSeparatorSource, LineSeparatorChars);
    if (Start == TStartStrategy::FoldLiteral && (StartFoldFlip != FlipCase || StartFoldContext != FlipCaseContext)) {
        StartFoldFlip = FlipCase;
        StartFoldContext = FlipCaseContext;
        StartLiteral = PrepareLiteral(LiteralChars(StartFoldNode), LiteralLength(StartFoldNode), FlipCase, FlipCaseContext);
    }

    const bool dfaFirst = Start != TStartStrategy::AnchoredStart && DfaPreferred() && DfaReady();
    const bool found = dfaFirst ? SearchByDfa(p) : SearchWithBacktracker(p);
    ReleaseBacktrack(BacktrackKeepBlocks);
    // A run-time error whose RaiseError returned ends the search: no match.
    if (MatchAborted) {
        ClearMatches();
        return false;
    }
    return found;
}
