// The search driver: tries the matcher at candidate start positions from
// left to right, skipping those the start analysis rules out, and hands the
// candidates to the lazy DFA when the backtracker fails at too many of them.
// Internal to the engine.
#pragma once

#include "Compiler.h"
#include "Matcher.h"
#include "ProgramShape.h"
#include "Raise.h"
#include "Scan.h"
#include "ScanLiterals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace regexpr {

class TLazyDfa;

// The engine's settings a search reads, brought up to date at each search.
struct TSearchSettings {
    TMatchSettings Match;
    const std::string* WordChars = nullptr;
    const std::string* LineSeparators = nullptr;
    std::size_t DfaMemoryLimit = 0;
    std::uint32_t DfaAfterFailures = 0;
};

class TSearch {
public:
    TSearch(TRaise raise, const TSearchSettings& settings);
    ~TSearch();
    TSearch(const TSearch&) = delete;
    TSearch& operator=(const TSearch&) = delete;

    // Readies a new program: the matcher's tables and the start strategy.
    void UseProgram(const TProgram& program, TFlipCaseFunc flip, void* flipContext);
    void DropProgram() { Matcher.DropProgram(); }
    // A new subject: what the searches of the last one learnt lapses.
    void ForgetSubject() { Learnt = {}; }
    // Searches [start, end) from p for the leftmost match; its groups are
    // then in Matcher. With Buffer, `end` is the end of the caller's buffer,
    // and the subject's end, its first NUL, is found as the search reads
    // (only where FindsSubjectEnd); TEndNeeded when the search needs it.
    template <bool Buffer>
    bool Find(const char* start, const char* end, const char* p);
    // Whether a search to the end of the buffer looked through all of it
    // and found no NUL: the buffer's end is the subject's.
    bool BufferIsSubject() const { return Learnt.NulFreeTo == InputEnd; }
    // Whether the program's search can run to the end of a buffer and find
    // the subject's end on its way: its candidates come from the literal
    // scan, which notes a NUL in the chars it reads, and no match holds a NUL
    // (or the program is one case-insensitive literal).
    bool FindsSubjectEnd() const { return EndByScan; }

    // The search after a match that ended at p, in the same subject, when the
    // program's search reads none of the settings (the case hook `flip`
    // aside) and runs no walk: a literal or a fixed row of places that is
    // the whole program, or one greedy run. Found or None; Full when Find
    // must run; EndNeeded when Find must run to the subject's end, found.
    enum class TNext : std::uint8_t { Found, None, Full, EndNeeded };
    TNext FindNext(const char* p, TFlipCaseFunc flip, void* flipContext);
    // Whether FindNext may find the next match of the program the search was
    // last readied for: asked first, so that the others pay one test.
    bool HasNextSearch() const { return Next != TNextSearch::Full; }

    TMatcher Matcher;

private:
    // Failed attempts each match found allows before the lazy DFA takes over
    // (DfaAfterFailures): a link scan, whose candidates nearly all match, stays
    // with the backtracker; a word pattern tried at every letter moves on.
    static constexpr std::uint32_t DfaFailuresPerMatch = 2;

    // How a search finds its candidate start positions, chosen per program.
    enum class TStartStrategy : std::uint8_t {
        AnchoredStart,    // only the search's first position
        LeadingLiteral,   // where the literal every match begins with occurs
        FoldLiteral,      // where the case-insensitive literal it begins with may occur
        OffsetLiteral,    // where a literal it holds at a fixed distance occurs that far on
        FewFirstChars,    // where a byte of FewStart occurs
        OneOfLiterals,    // where one of the literals its alternatives begin with occurs
        FirstCharSet,     // any char StartScan holds
    };
    // What the searches of the current subject and program learnt, for the
    // next ExecNext: where MustText occurs, and how often the backtracker's
    // attempts failed (many failures hand the search to the lazy DFA).
    struct TLearnt {
        const char* MustAt = nullptr;            // the first occurrence of MustText from MustFrom on;
        const char* MustFrom = nullptr;          // ... nullptr: not looked for, or none
        std::uint32_t Failures = 0;
        std::uint32_t Matches = 0;
        const char* NulFreeTo = nullptr;         // in a buffer: no NUL lies before this; nullptr: the start
        std::uint32_t BufferScans = 0;           // in a buffer: the literal scans run
    };

    void ChooseStartStrategy();
    void ChooseNextSearch();
    bool SearchWholeRun(const char* p);
    template <bool Buffer>
    bool SearchWithBacktracker(const char* p);
    template <bool Buffer>
    bool SearchLeadingLiteral(const char* p);
    template <bool Buffer>
    bool SearchCandidates(const char* p);
    bool SearchFirstCharSet(const char* p);
    // The start scan's next candidate from p on with no NUL before it.
    const char* ScanBeforeNul(const char* p, const TLiteralScan& scan);
    TNext NextBeforeNul(const char* p);
    void KeepMatchBeforeNul();
    const char* NextCandidate(const char* p);
    // The first place from p on whose char StartScan holds (the end's NUL
    // always): four places a round, inline in the scan of every search.
    const char* NextFirstChar(const char* p) const {
        const auto* q = reinterpret_cast<const unsigned char*>(p);
        while (!StartScan[q[0]] && !StartScan[q[1]] && !StartScan[q[2]] && !StartScan[q[3]]) q += 4;
        while (!StartScan[*q]) ++q;
        return reinterpret_cast<const char*>(q);
    }
    void PrepareFoldLiteral();
    bool ScanFindsMatches(const std::uint8_t* program);
    // A whole match the start scan found at p, without the walk.
    bool AcceptScanned(const char* p) {
        Matcher.AcceptWholeMatch(p, p + WholeLength);
        ++Learnt.Matches;
        return true;
    }
    bool OffsetLiteralScan(const TLiteralAtOffset& inner);
    bool PrepareOneOfLiterals(const std::uint8_t* program);
    bool FailedAttempt(const char* p, bool& found);
    bool SearchByDfa(const char* p);
    bool DfaReady();
    // Whether the backtracker's attempts on this subject failed often enough
    // for the lazy DFA to take over.
    bool DfaPreferred() const {
        const std::uint32_t after = Settings.DfaAfterFailures;
        return after == 0 || Learnt.Failures >= after + std::uint64_t(DfaFailuresPerMatch) * Learnt.Matches;
    }

    const TSearchSettings& Settings;
    const TProgram* Program = nullptr;
    const char* InputStart = nullptr;
    const char* InputEnd = nullptr;
    bool ToBuffer = false;                       // InputEnd is the buffer's (Find<true>)
    bool EndByScan = false;                      // FindsSubjectEnd
    bool MatchMayHoldNul = true;                 // some char of a match may be a NUL

    TStartStrategy Start = TStartStrategy::FirstCharSet;
    TStartPlaces StartPlaces;                    // LeadingLiteral, FoldLiteral, OffsetLiteral: the first places
    TLiteralScan StartLiteral;                   // ... the scan for them and the literal
    std::int32_t StartPastLiteral = 0;           // ... and where the walk goes on after a leading one
    bool LiteralIsProgram = false;               // LeadingLiteral, FoldLiteral: the literal, then the end
    bool ScanIsMatch = false;                    // what the scan finds is a whole match (a literal or
    std::int32_t WholeLength = 0;                // ... a row of places alone), this long
    const std::uint8_t* StartFoldNode = nullptr; // FoldLiteral: its node, prepared for this FlipCase:
    TFlipCaseFunc StartFoldFlip = nullptr;
    void* StartFoldContext = nullptr;
    TByteScan FewStart;                          // FewFirstChars: up to four bytes or one range
    TLiteralSetScan StartAlternatives;           // OneOfLiterals: the literals
    TLiteralScan MustScan;                       // MustText, prepared
    TCharSet MatchChars;                         // every char a match can hold ...
    bool MatchCharsBound = false;                // ... when they are fewer than all
    bool WholeRun = false;                       // the program is one greedy run ...
    std::int32_t WholeRunMin = 0;                // ... at least this long ...
    std::uint8_t RunTable[256] = {};             // ... of these chars (1 = member)
    bool LookForMust = false;                    // MustText is looked for before the candidates
    // What FindNext runs: nothing (Find must), the start scan (for a
    // case-insensitive literal, under the case hook it was prepared for), the run.
    enum class TNextSearch : std::uint8_t { Full, Scan, FoldScan, Run };
    TNextSearch Next = TNextSearch::Full;
    std::uint8_t StartScan[256] = {};            // FirstCharSet as a table, and NUL

    // The settings the lazy DFA was built under (besides the program's first
    // chars, which change only with the program).
    struct TDfaBuiltFor {
        TFlipCaseFunc Flip = nullptr;
        void* FlipContext = nullptr;
        std::size_t MemoryLimit = 0;
        std::uint32_t SetsVersion = 0;
        bool Paired = false;
        unsigned char PairHead = 0, PairTail = 0;
        bool operator==(const TDfaBuiltFor&) const = default;
    };

    TLearnt Learnt;
    std::unique_ptr<TLazyDfa> Dfa;               // built on first use, per program
    TDfaBuiltFor DfaBuiltFor;
    bool DfaUsable = false;                      // Dfa runs this program with its settings
    bool DfaGaveUp = false;                      // in this search: the backtracker alone
};

}  // namespace regexpr
