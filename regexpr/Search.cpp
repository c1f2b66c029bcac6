// The search driver: Exec, ExecNext and ExecFrom try the matcher at candidate
// start positions from left to right, skipping those the compiler's start
// analysis rules out, and record the leftmost match.

#include "Search.h"
#include "Engine.h"
#include "LazyDfa.h"
#include "Program.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace regexpr;
using enum TRegExpr::TErrorCode;

namespace {

// Blocks of backtracking stack kept after a search (about 16 MB); those a
// deep match needed beyond them are released, so that one deep match does
// not pin its memory for the engine's lifetime.
constexpr std::size_t BacktrackKeepBlocks = 24;

// From this commonness on (lower-case letters, blanks) a first char turns
// up every few dozen bytes, too often to try the walk at each.
constexpr std::uint8_t CommonFirstByte = 170;

}  // namespace

TSearch::TSearch(TRaise raise, const TSearchSettings& settings) : Matcher(raise, settings.Match), Settings(settings) {}

TSearch::~TSearch() = default;

void TSearch::UseProgram(const TProgram& program, TFlipCaseFunc flip, void* flipContext) {
    Program = &program;
    Matcher.UseProgram(program, flip, flipContext);
    ChooseStartStrategy();
}

// Picks the start strategy of a new program from its start analysis.
void TSearch::ChooseStartStrategy() {
    const TCharSet& firstChars = Program->FirstChars;
    for (int c = 0; c < 256; ++c) StartScan[c] = c == 0 || firstChars.Has(std::uint8_t(c));
    Learnt = {};
    LiteralIsProgram = ScanIsMatch = false;
    Dfa.reset();
    DfaUsable = false;
    StartFoldNode = nullptr;
    if (Program->MustText && Program->MustLength > 0)
        MustScan = PrepareLiteral(Program->MustText, std::size_t(Program->MustLength), nullptr, nullptr);
    const std::uint8_t* const program = Program->Code.get();
    if (Program->Anchored) {
        Start = TStartStrategy::AnchoredStart;
    } else if (const std::uint8_t* const literal = Program->StartChar ? LeadingLiteral(program, OpLiteral) : nullptr) {
        Start = TStartStrategy::LeadingLiteral;
        StartPlacesOf(program, nullptr, nullptr, StartPlaces);
        StartLiteral = PrepareStartScan(StartPlaces, LiteralChars(literal), LiteralLength(literal), 0);
        StartPastLiteral = Matcher.FollowOf(literal);
        LiteralIsProgram = program[StartPastLiteral] == OpEnd;
        if (LiteralIsProgram) {
            ScanIsMatch = true;
            WholeLength = std::int32_t(LiteralLength(literal));
        } else if (!ScanFindsMatches(program)) {
            StartLiteral.Checks = 0;  // the walk after the literal tests the places past it anyway
        }
    } else if (const std::uint8_t* const fold = LeadingLiteral(program, OpLiteralFold); fold && LiteralLength(fold) > 1) {
        // Prepared at the search, for the FlipCase then in force.
        Start = TStartStrategy::FoldLiteral;
        StartFoldNode = fold;
        LiteralIsProgram = program[Matcher.FollowOf(fold)] == OpEnd;
        WholeLength = std::int32_t(LiteralLength(fold));
        StartFoldFlip = nullptr;
    } else if (const TLiteralAtOffset inner = LiteralAtFixedOffset(program);
               inner.Node && CountOf(firstChars) > 2 && OffsetLiteralScan(inner)) {
        // One literal is found faster than any of three or more first chars.
        Start = TStartStrategy::OffsetLiteral;
        ScanFindsMatches(program);
    } else if (PrepareOneOfLiterals(program)) {
        Start = TStartStrategy::OneOfLiterals;
    } else if (PrepareByteScan(firstChars.Bits, FewStart)) {
        Start = TStartStrategy::FewFirstChars;
    } else {
        Start = TStartStrategy::FirstCharSet;
    }
    MatchCharsBound = CharsOfEveryMatch(*Program, MatchChars);
    TCharSet runChars;
    WholeRun = WholeRunOf(program, runChars, WholeRunMin);
    for (int c = 0; c < 256; ++c) RunTable[c] = WholeRun && runChars.Has(std::uint8_t(c));
    // A case-insensitive literal's chars follow the case hook, which may turn
    // one into a NUL: its matches are looked through.
    MatchMayHoldNul = !MatchCharsBound || MatchChars.Has(0);
    EndByScan = !WholeRun && ((!MatchMayHoldNul && (Start == TStartStrategy::LeadingLiteral ||
                                                    Start == TStartStrategy::OffsetLiteral)) ||
                              (Start == TStartStrategy::FoldLiteral && LiteralIsProgram));
    // Where the literal the candidates are found by holds MustText, finding
    // it finds MustText too: a look of its own would only repeat the scan.
    LookForMust = Program->MustText && Program->MustLength > 0;
    if (LookForMust && (Start == TStartStrategy::LeadingLiteral || Start == TStartStrategy::OffsetLiteral)) {
        const auto text = [](const std::uint8_t* chars, std::size_t length) {
            return std::string_view(reinterpret_cast<const char*>(chars), length);
        };
        LookForMust = text(StartLiteral.Text, StartLiteral.Length)
                          .find(text(Program->MustText, std::size_t(Program->MustLength))) == std::string_view::npos;
    }
    ChooseNextSearch();
}

// A program whose search reads no setting but the case hook and runs no
// walk lets the search after a match skip the preparations of a search.
void TSearch::ChooseNextSearch() {
    if (LookForMust)
        Next = TNextSearch::Full;
    else if (WholeRun)
        Next = TNextSearch::Run;
    else if (ScanIsMatch)
        Next = Start == TStartStrategy::FoldLiteral ? TNextSearch::FoldScan : TNextSearch::Scan;
    else
        Next = TNextSearch::Full;
}

// Whether the start scan, prepared from StartPlaces, compares every place of
// a match: a program that is a fixed row of places, which the scan's
// filter, its literal and its checks cover, is matched wherever the scan
// finds a candidate. Sets ScanIsMatch and WholeLength when it is.
bool TSearch::ScanFindsMatches(const std::uint8_t* program) {
    const int width = FixedWidthOf(program);
    if (width == 0 || width != StartPlaces.Count) return false;
    ScanIsMatch = true;
    WholeLength = width;
    return true;
}

// Whether every match begins with one of a few literals, some longer than a
// char, that are worth finding as such: when the first chars are a few rare
// bytes, finding those is as good.
bool TSearch::PrepareOneOfLiterals(const std::uint8_t* program) {
    const std::uint8_t* literals[MaxScanLiterals];
    const int count = AlternativeLiterals(program, literals);
    const std::uint8_t* texts[MaxScanLiterals];
    std::size_t lengths[MaxScanLiterals];
    bool longer = false, common = !PrepareByteScan(Program->FirstChars.Bits, FewStart);
    for (int i = 0; i < count; ++i) {
        texts[i] = LiteralChars(literals[i]);
        lengths[i] = LiteralLength(literals[i]);
        longer = longer || lengths[i] > 1;
        common = common || ByteCommonness(texts[i][0]) >= CommonFirstByte;
    }
    return count > 0 && longer && common && PrepareLiteralSet(texts, lengths, count, StartAlternatives);
}

// --- Start strategies: each tries candidates from `p` on, left to right,
// until a match or a run-time error ---------------------------------------------

// Every match begins with a literal: candidates are where it occurs in full,
// and the walk begins after it.
template <bool Buffer>
[[gnu::always_inline]] inline bool TSearch::SearchLeadingLiteral(const char* p) {
    std::uint8_t* const pastLiteral = Program->Code.get() + StartPastLiteral;
    bool found = false;
    for (; (p = Buffer ? ScanBeforeNul(p, StartLiteral) : FindLiteral(p, InputEnd, StartLiteral)) != InputEnd; ++p) {
        if (ScanIsMatch) return AcceptScanned(p);
        if (Matcher.TryMatchAt(p, pastLiteral, StartLiteral.Length)) return ++Learnt.Matches, true;
        if (FailedAttempt(p, found)) return found;
    }
    return false;
}

// Every match begins with a case-insensitive literal (candidates: where the
// first places hold their chars, the literal's in either case), holds a
// literal at a fixed distance from its start (candidates: where it occurs
// and the first places hold theirs), or begins with one of up to four chars
// or a char of one range (and the end is none).
template <bool Buffer>
[[gnu::always_inline]] inline bool TSearch::SearchCandidates(const char* p) {
    bool found = false;
    // In a buffer, the candidates are those of a literal at its distance.
    for (; (p = Buffer ? ScanBeforeNul(p, StartLiteral) : NextCandidate(p)) != InputEnd; ++p) {
        if (ScanIsMatch) return AcceptScanned(p);
        if (Matcher.TryMatchAt(p)) return ++Learnt.Matches, true;
        if (FailedAttempt(p, found)) return found;
    }
    return false;
}

// Any start whose char is in FirstCharSet, the end (its NUL) included when
// the set holds NUL. StartScan holds NUL always, so the scan stops at the end.
[[gnu::always_inline]] inline bool TSearch::SearchFirstCharSet(const char* p) {
    bool found = false;
    for (;; ++p) {
        p = NextFirstChar(p);
        if (p == InputEnd && !Program->FirstChars.Has(0)) return false;
        if (Matcher.TryMatchAt(p)) return ++Learnt.Matches, true;
        if (p == InputEnd) return false;
        if (FailedAttempt(p, found)) return found;
    }
}

// The first place from p on where the start strategy allows a match to
// begin; InputEnd when none is left before it (the end itself may be one).
const char* TSearch::NextCandidate(const char* p) {
    switch (Start) {
    case TStartStrategy::AnchoredStart: return p;
    case TStartStrategy::LeadingLiteral:
    case TStartStrategy::FoldLiteral:
    case TStartStrategy::OffsetLiteral: return FindLiteral(p, InputEnd, StartLiteral);
    case TStartStrategy::FewFirstChars: return FindByteIn(p, InputEnd, FewStart);
    case TStartStrategy::OneOfLiterals: return FindLiteralOf(p, InputEnd, StartAlternatives);
    case TStartStrategy::FirstCharSet: break;
    }
    return NextFirstChar(p);
}

// --- Searching to the end of a buffer ---------------------------------------------
//
// An in-place subject ends at its first NUL, which is rare inside a text:
// looking for it first would read the whole text once more than the search
// does. A search whose candidates come from the literal scan, and whose
// matches hold no NUL (or are one literal, looked through), runs to the end
// of the buffer instead and takes a candidate only when no NUL lies before
// it (the scan notes one in the chars it loads). From such a candidate the
// walk goes exactly as it would with the end at the NUL: no char it takes
// is a NUL, and its tests that take no char read the same bytes either way
// (the NUL is there in both). The lazy DFA, which reads on to the end, and
// a match over a NUL throw TEndNeeded.

namespace {

// Scans that find a candidate every few hundred chars cost more for noting
// the NUL than one look through the rest of the buffer: after this many,
// closer than this on average, the NUL is looked for once.
constexpr std::uint32_t DenseScans = 8;
constexpr std::ptrdiff_t DenseStride = 1024;

}  // namespace

const char* TSearch::ScanBeforeNul(const char* p, const TLiteralScan& scan) {
    const char* const clean = Learnt.NulFreeTo ? Learnt.NulFreeTo : InputStart;
    if (++Learnt.BufferScans >= DenseScans && p - InputStart < std::ptrdiff_t(Learnt.BufferScans) * DenseStride) {
        if (NulIn(clean, InputEnd)) throw TEndNeeded{};
        Learnt.NulFreeTo = InputEnd;  // the buffer's end is the subject's: the searches on run as to a known end
        ToBuffer = false;
        return FindLiteral(p, InputEnd, scan);
    }
    if (NulIn(clean, p)) throw TEndNeeded{};
    bool nul = false;
    const char* const at = FindLiteralBeforeNul(p, InputEnd, scan, nul);
    if (at == InputEnd) return at;  // no candidate in the buffer: none before a NUL either
    if (nul) throw TEndNeeded{};
    Learnt.NulFreeTo = std::max(clean, at + 1);
    return at;
}

// A match that holds no NUL lies before the subject's end: the next search
// from its end reads on from there.
void TSearch::KeepMatchBeforeNul() {
    const char* const end = Matcher.GroupEnd(0);
    if (MatchMayHoldNul && NulIn(Matcher.GroupStart(0), end)) throw TEndNeeded{};
    if (!Learnt.NulFreeTo || Learnt.NulFreeTo < end) Learnt.NulFreeTo = end;
}

// After a failed attempt at p: true when the lazy DFA took over the rest of
// the search and set `found`; false to go on with the next candidate.
bool TSearch::FailedAttempt(const char* p, bool& found) {
    found = false;
    ++Learnt.Failures;
    if (!DfaPreferred()) return false;
    if (!DfaReady()) {
        DfaGaveUp = true;  // nothing DfaReady reads changes within a search: asked once
        return false;
    }
    if (ToBuffer) throw TEndNeeded{};  // the DFA reads on to the end
    found = SearchByDfa(p + 1);
    return true;
}

// A program that is one greedy run: the first candidate's run is the match
// when it is long enough; every place inside a shorter one ends where it
// ends, so the search goes on after it.
[[gnu::always_inline]] inline bool TSearch::SearchWholeRun(const char* p) {
    for (;;) {
        p = NextCandidate(p);
        if (p == InputEnd) return false;
        const char* const runEnd = RunEnd(RunTable, p, InputEnd);
        if (runEnd - p >= WholeRunMin) {
            Matcher.AcceptWholeMatch(p, runEnd);
            ++Learnt.Matches;
            return true;
        }
        p = std::max(runEnd, p + 1);
    }
}

// Searches from p with the backtracker at each candidate of the start strategy.
template <bool Buffer>
[[gnu::always_inline]] inline bool TSearch::SearchWithBacktracker(const char* p) {
    switch (Start) {
    case TStartStrategy::AnchoredStart: return Matcher.TryMatchAt(p);
    case TStartStrategy::LeadingLiteral: return SearchLeadingLiteral<Buffer>(p);
    case TStartStrategy::FoldLiteral:
    case TStartStrategy::OffsetLiteral:
    case TStartStrategy::FewFirstChars:
    case TStartStrategy::OneOfLiterals: return SearchCandidates<Buffer>(p);
    case TStartStrategy::FirstCharSet: return SearchFirstCharSet(p);
    }
    return false;
}

// Whether the lazy DFA can search this program with the settings now in
// force; (re)built when they changed since it was built. Asked at every
// search that may hand over to the DFA, so what it was built for is kept as
// a few scalars; the sets count by the matcher's version of them.
bool TSearch::DfaReady() {
    const std::size_t memoryLimit = Settings.DfaMemoryLimit;
    if (memoryLimit == 0 || DfaGaveUp) return false;
    const TMatchSettings& match = Settings.Match;
    const TDfaBuiltFor builtFor{match.Flip,     match.FlipContext, memoryLimit,         Matcher.SetsVersion(),
                                match.Paired,   match.PairHead,    match.PairTail};
    if (Dfa && builtFor == DfaBuiltFor) return DfaUsable;
    TDfaSettings settings;
    settings.Flip = match.Flip;
    settings.FlipContext = match.FlipContext;
    if (Matcher.TestsWords()) settings.WordChars = Matcher.Words();
    if (Matcher.TestsLines()) settings.LineSeparators = Matcher.LineSeparators();
    settings.Paired = match.Paired;
    settings.PairHead = match.PairHead;
    settings.PairTail = match.PairTail;
    settings.Candidates = Program->FirstChars;
    if (!Dfa) Dfa = std::make_unique<TLazyDfa>();
    DfaBuiltFor = builtFor;
    DfaUsable = Dfa->Build(Program->Code.get(), std::size_t(Program->Size), settings, memoryLimit);
    return DfaUsable;
}

// The lazy DFA finds the leftmost start of a match from p on; the
// backtracker runs there alone, for the match it would choose and its
// groups. A start the DFA offers that the backtracker refuses (the DFA's
// automaton may match a little more than the program) is passed over.
bool TSearch::SearchByDfa(const char* p) {
    const TCandidateFinder candidates{
        [](void* self, const char* from) { return static_cast<TSearch*>(self)->NextCandidate(from); }, this};
    for (;;) {
        const char* start = nullptr;
        switch (Dfa->FindStart(InputStart, InputEnd, p, candidates, start)) {
        case TLazyDfa::TResult::None: return false;
        case TLazyDfa::TResult::GaveUp: DfaGaveUp = true; return SearchWithBacktracker<false>(p);
        case TLazyDfa::TResult::Found: break;
        }
        if (Matcher.TryMatchAt(start)) return true;
        if (start == InputEnd) return false;
        p = start + 1;
    }
}

// The fold literal's scan, for the FlipCase now in force: the places of
// both cases, each checked in place.
void TSearch::PrepareFoldLiteral() {
    const TMatchSettings& match = Settings.Match;
    StartFoldFlip = match.Flip;
    StartFoldContext = match.FlipContext;
    StartPlacesOf(Program->Code.get(), match.Flip, match.FlipContext, StartPlaces);
    StartLiteral = PrepareStartScan(StartPlaces, nullptr, 0, 0);
    // The scan tests every place by its set of both cases, which is the
    // walk's own comparison: where the literal is the whole program, what the
    // scan finds is a match.
    ScanIsMatch = LiteralIsProgram && match.Flip && StartPlaces.Count >= WholeLength;
    ChooseNextSearch();
}

// The scan of the first places with the literal at its distance, when the
// literal lies among the places known (as it does in all but long
// beginnings); false when not.
bool TSearch::OffsetLiteralScan(const TLiteralAtOffset& inner) {
    StartPlacesOf(Program->Code.get(), nullptr, nullptr, StartPlaces);
    const std::size_t length = LiteralLength(inner.Node);
    if (std::size_t(inner.Offset) + length > std::size_t(StartPlaces.Count)) return false;
    StartLiteral = PrepareStartScan(StartPlaces, LiteralChars(inner.Node), length, std::size_t(inner.Offset));
    return true;
}

template <bool Buffer>
[[gnu::always_inline]] inline bool TSearch::Find(const char* start, const char* end, const char* p) {
    DfaGaveUp = false;
    InputStart = start;
    InputEnd = end;
    ToBuffer = Buffer;
    if (LookForMust) {
        // The first occurrence an earlier search of this subject found is
        // still the first from p when p lies between where that search
        // looked from and it (ExecFrom may also go back).
        if (!Learnt.MustAt || p < Learnt.MustFrom || Learnt.MustAt < p) {
            Learnt.MustFrom = p;
            Learnt.MustAt = FindLiteral(p, InputEnd, MustScan);
            if (Learnt.MustAt == InputEnd) Learnt.MustAt = nullptr;
        }
        if (!Learnt.MustAt) return false;
        // A match is a run of MatchChars holding MustText: none begins before
        // the run that holds its next occurrence.
        if (MatchCharsBound) {
            const char* runStart = Learnt.MustAt;
            while (runStart > p && MatchChars.Has((unsigned char)runStart[-1])) --runStart;
            p = runStart;
        }
    }
    const TMatchSettings& match = Settings.Match;
    Matcher.BeginSearch(start, end, *Settings.WordChars, *Settings.LineSeparators);
    if (Start == TStartStrategy::FoldLiteral && (StartFoldFlip != match.Flip || StartFoldContext != match.FlipContext))
        PrepareFoldLiteral();

    bool found;
    if (WholeRun)
        found = SearchWholeRun(p);
    else if (Start != TStartStrategy::AnchoredStart && DfaPreferred() && DfaReady())
        found = Buffer ? throw TEndNeeded{} : SearchByDfa(p);  // the DFA reads on to the end
    else
        found = SearchWithBacktracker<Buffer>(p);
    Matcher.ReleaseBacktrack(BacktrackKeepBlocks);
    if (Buffer && found && ToBuffer) KeepMatchBeforeNul();
    return found;
}

[[gnu::always_inline]] inline TSearch::TNext TSearch::FindNext(const char* p, TFlipCaseFunc flip, void* flipContext) {
    switch (Next) {
    case TNextSearch::Full: return TNext::Full;
    case TNextSearch::Run: return SearchWholeRun(p) ? TNext::Found : TNext::None;
    case TNextSearch::FoldScan:
        if (StartFoldFlip != flip || StartFoldContext != flipContext) return TNext::Full;
        break;
    case TNextSearch::Scan: break;
    }
    if (ToBuffer) return NextBeforeNul(p);
    p = FindLiteral(p, InputEnd, StartLiteral);
    return p != InputEnd && AcceptScanned(p) ? TNext::Found : TNext::None;
}

// FindNext's scan to the end of a buffer.
TSearch::TNext TSearch::NextBeforeNul(const char* p) {
    try {
        p = ScanBeforeNul(p, StartLiteral);
        if (p == InputEnd) return TNext::None;
        AcceptScanned(p);
        KeepMatchBeforeNul();
        return TNext::Found;
    } catch (const TEndNeeded&) {
        return TNext::EndNeeded;
    }
}

// --- The public search calls -------------------------------------------------------

bool TRegExpr::Exec(std::string_view subject) {
    SetInputString(subject);
    return ExecFrom(1);
}

bool TRegExpr::ExecInPlace(const std::string& subject) {
    Engine->UseSubjectInPlace(subject);
    return ExecFrom(1);
}

namespace {

// The search after a match of a program whose search reads no setting: it
// goes on from the match's end without the preparations of ExecFrom, while
// the program is still ready. A match of a word or a literal, many to a
// page, costs little more than its scan. Out of line, so that the search
// after a match of any other program pays one test for it.
[[gnu::noinline]] bool NextWithoutPreparations(TRegExpr& owner, TEngine& engine, std::int32_t offset) {
    TMatcher& matcher = engine.Search.Matcher;
    if (engine.ProgramReady()) {
        switch (engine.Search.FindNext(matcher.GroupEnd(0), owner.FlipCase, owner.FlipCaseContext)) {
        case TSearch::TNext::Found: return true;
        case TSearch::TNext::None: matcher.ClearMatches(); return false;
        case TSearch::TNext::EndNeeded: engine.FindSubjectEnd(); break;
        case TSearch::TNext::Full: break;
        }
    }
    return owner.ExecFrom(offset);
}

// A search of an in-place subject whose end is not yet known, to the end of
// the buffer. Should it need the subject's own end, that is found and the
// search runs again to it.
[[gnu::noinline]] bool SearchInBuffer(TEngine& engine, std::int32_t offset) {
    TSearch& search = engine.Search;
    const char* const start = engine.Subject;
    try {
        const bool found = search.Find<true>(start, start + engine.SubjectLength, start + (offset - 1));
        if (search.BufferIsSubject()) engine.SubjectEndKnown = true;
        return found;
    } catch (const TEndNeeded&) {
        search.Matcher.ReleaseBacktrack(BacktrackKeepBlocks);
        search.Matcher.ClearMatches();
        engine.FindSubjectEnd();
        if (offset > engine.SubjectLength + 1) return false;
        return search.Find<false>(start, start + engine.SubjectLength, start + (offset - 1));
    }
}

}  // namespace

bool TRegExpr::ExecNext() {
    TEngine& engine = *Engine;
    const TMatcher& matcher = engine.Search.Matcher;
    if (!matcher.GroupStart(0) || !matcher.GroupEnd(0)) {
        RaiseError(ErrorExecNextWithoutExec);
        return false;
    }
    const std::int32_t offset = std::int32_t(matcher.GroupEnd(0) - engine.Subject) + 1;
    if (matcher.GroupEnd(0) == matcher.GroupStart(0)) return ExecFrom(offset + 1);  // never the same empty match twice
    if (engine.Search.HasNextSearch()) return NextWithoutPreparations(*this, engine, offset);
    return ExecFrom(offset);
}

bool TRegExpr::ExecFrom(std::int32_t offset) {
    TEngine& engine = *Engine;
    TMatcher& matcher = engine.Search.Matcher;
    matcher.ClearMatches();
    try {
        engine.PrepareProgram();
        if (!engine.Subject) engine.Raise(ErrorNoInputString);
        if (offset < 1) engine.Raise(ErrorBadOffset);
        if (!engine.SubjectEndKnown && !engine.Search.FindsSubjectEnd()) engine.FindSubjectEnd();
        const std::int64_t length = engine.SubjectLength;
        if (offset > length + 1) return false;
        // The public settings may have changed since the last search.
        TSearchSettings& settings = engine.SearchSettings;
        settings.Match.Flip = FlipCase;
        settings.Match.FlipContext = FlipCaseContext;
        settings.Match.BacktrackMemoryLimit = BacktrackMemoryLimit;
        settings.Match.MatchLimit = MatchLimit;
        settings.Match.Paired = engine.PairedSeparatorSet;
        settings.Match.PairHead = engine.PairedSeparatorHead;
        settings.Match.PairTail = engine.PairedSeparatorTail;
        settings.DfaMemoryLimit = DfaMemoryLimit;
        settings.DfaAfterFailures = DfaAfterFailures;
        if (!engine.SubjectEndKnown) return SearchInBuffer(engine, offset);
        return engine.Search.Find<false>(engine.Subject, engine.Subject + length, engine.Subject + (offset - 1));
    } catch (const TAbandoned&) {
        // An error whose RaiseError returned ends the search: no match.
        matcher.ReleaseBacktrack(BacktrackKeepBlocks);
        matcher.ClearMatches();
        return false;
    } catch (...) {
        // The caller's RaiseError threw: the blocks this search grew go too.
        matcher.ReleaseBacktrack(BacktrackKeepBlocks);
        throw;
    }
}
