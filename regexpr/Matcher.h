// The matcher: runs a compiled program at one place of the subject,
// backtracking on an explicit stack, and holds the groups of the last match.
// Its per-program tables are built once per program (MatchTables.cpp); the
// walk is in Matcher.cpp. Internal to the engine.
#pragma once

#include "Compiler.h"
#include "Raise.h"
#include "RegExpr.h"
#include "Steps.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace regexpr {

// The settling char of an alternative that cannot fail at any char.
constexpr std::int16_t AnyCharSettles = 256;
// An alternative's table: for each char at the cursor, whether the
// alternative cannot begin there, may, or may and then cannot fail (the
// alternatives after it then need no choice point).
enum : std::uint8_t { AltNotHere = 0, AltMayMatch = 1, AltCannotFail = 2 };

// The engine's settings the walk reads, brought up to date at each search.
struct TMatchSettings {
    TFlipCaseFunc Flip = nullptr;
    void* FlipContext = nullptr;
    std::size_t BacktrackMemoryLimit = 0;
    std::uint64_t MatchLimit = 0;                // 0: no limit
    bool Paired = false;                         // a line pair is set, and which
    unsigned char PairHead = 0;
    unsigned char PairTail = 0;
};

class TMatcher {
public:
    static constexpr int GroupCount = TRegExpr::GroupCount;

    TMatcher(TRaise raise, const TMatchSettings& settings) : Raise(raise), Settings(settings) {}
    TMatcher(const TMatcher&) = delete;
    TMatcher& operator=(const TMatcher&) = delete;

    // Builds the tables for a new program, under the case hook in force.
    void UseProgram(const TProgram& program, TFlipCaseFunc flip, void* flipContext);
    void DropProgram();
    // Readies a search of [start, end); the word and line-separator sets
    // follow their texts, rebuilt only for programs that test them.
    void BeginSearch(const char* start, const char* end, const std::string& wordChars,
                     const std::string& lineSeparators) {
        InputStart = start;
        InputEnd = end;
        LoopDepth = 0;
        if (UsesWordSet || UsesLineSeparators) RefreshSets(wordChars, lineSeparators);
    }

    // One attempt at `position`, the walk beginning at `node` (the program's
    // first node when nullptr) with the first `checked` chars at `position`
    // already known to match what comes before it. A failed attempt leaves
    // no group behind.
    bool TryMatchAt(const char* position, std::uint8_t* node = nullptr, std::size_t checked = 0) {
        Cursor = position + checked;
        if (MatchPrim(node ? Walk.At(node - Program) : FirstStep)) {
            Slots[0] = position;
            Slots[GroupCount] = Cursor;
            return true;
        }
        ForgetAttemptGroups();
        return false;
    }

    // A match found without the walk, by a program that has no groups.
    void AcceptWholeMatch(const char* start, const char* end) {
        Slots[0] = start;
        Slots[GroupCount] = end;
    }

    // The groups: entry 0 the whole match; nullptr when n did not take part.
    const char* GroupStart(int n) const { return Slots[n]; }
    const char* GroupEnd(int n) const { return Slots[GroupCount + n]; }
    // Clears the groups a match may have set: the whole match and the slots
    // the last attempt wrote (a new program keeps the last match's groups
    // until the next search). Every search begins here, so it is inline and
    // writes only those slots.
    void ClearMatches() {
        Slots[0] = Slots[GroupCount] = nullptr;
        // A group's start and end are cleared together: one round a group.
        const std::uint32_t slots = AttemptGroups;
        for (std::uint32_t groups = (slots | slots >> GroupCount) & ((1u << GroupCount) - 1); groups;
             groups &= groups - 1) {
            const int g = std::countr_zero(groups);
            Slots[g] = Slots[GroupCount + g] = nullptr;
        }
        AttemptGroups = 0;
    }
    // Frees backtracking blocks beyond the first `keepBlocks`.
    void ReleaseBacktrack(std::size_t keepBlocks) {
        if (BacktrackBlocks.size() > keepBlocks) BacktrackBlocks.resize(keepBlocks);
    }

    // What the search driver reads of the tables.
    std::int32_t FollowOf(const std::uint8_t* node) const { return NodeFollow[std::size_t(node - Program)]; }
    bool TestsWords() const { return UsesWordSet; }
    bool TestsLines() const { return UsesLineSeparators; }
    const TCharSet& Words() const { return WordSet; }
    const TCharSet& LineSeparators() const { return LineSeparatorSet; }
    // Changes whenever the word or line-separator set is rebuilt.
    std::uint32_t SetsVersion() const { return SetsBuilt; }

private:
    static constexpr int LoopStackSize = 10;     // nesting limit of counted loops

    // A loop-back's mark: the subject offset at which it last went back, and
    // the attempt that set it (marks of other attempts lapse).
    struct TBackMark {
        std::uint32_t Attempt = 0;
        std::int32_t Offset = -1;
    };

    // --- Tables (MatchTables.cpp) ------------------------------------------------
    std::int32_t BuildMatchTables(TFlipCaseFunc flip, void* flipContext);
    void BuildSteps(std::int32_t nodesEnd);
    TRepeatFacts RepeatFactsOf(const std::uint8_t* node) const;
    void AddStartChars(const std::uint8_t* node, TCharSet& set, int& budget, TFlipCaseFunc flip,
                       void* flipContext) const;

    // --- The stack and the walk (Matcher.cpp) ------------------------------------
    void RefreshSets(const std::string& wordChars, const std::string& lineSeparators);
    [[noreturn]] void Fail(int code);            // ends the attempt and raises
    std::uint8_t* PushRecord(std::size_t size);
    std::uint8_t* PushRecordInNextBlock(std::size_t size);
    void EnterBacktrackBlock(std::size_t block, std::size_t used);
    std::uint8_t* PushChoice(std::size_t payload, std::uint8_t kind);
    void ClearBacktrack();
    void EnterFirstBacktrackBlock();
    const TStep* Backtracking();                 // nullptr: no choice left
    void WriteGroup(int slot, const char* value);  // slot: 0..14 starts, 15..29 ends
    void ForgetAttemptGroups() {
        for (std::uint32_t slots = AttemptGroups; slots; slots &= slots - 1) Slots[std::countr_zero(slots)] = nullptr;
        AttemptGroups = 0;
    }
    static const TStep* ViableBranch(const TStep* branch, unsigned char at);
    static bool Settles(const TStep* branch, unsigned char at);
    bool LineStartHere() const;
    bool LineEndHere() const;
    bool WordBoundaryHere() const;
    std::int32_t RepeatBackRef(const std::uint8_t* operand, std::int32_t max);
    std::int32_t RegRepeat(const std::uint8_t* operand, std::int32_t max);
    std::int32_t CountRun(const std::uint8_t* member, std::int32_t max);
    std::int32_t CountCopies(const TStep* repeat);
    // Step handlers: the step the walk goes on at, nullptr to backtrack.
    const TStep* SimpleRepeat(const TStep* step);
    const TStep* LoopEnd(const TStep* step);
    const TStep* LoopBack(const TStep* step);
    bool LiteralFoldHere(const std::uint8_t* text);
    bool RareStepMatches(const TStep* step, unsigned char at);
    const TStep* TakeBranch(const TStep* branch, unsigned char at);
    bool MatchPrim(const TStep* step);

    const TRaise Raise;
    const TMatchSettings& Settings;

    // The program and its tables. By program offset (NodeSlot, -1: none): the
    // run table of an OpCharSet, the mark of an OpBack, the first-char set of
    // an OpBranch's alternative, or the facts of a simple repeat; the run
    // tables, 256 entries each (1 = member).
    std::uint8_t* Program = nullptr;
    std::int32_t ProgramSize = 0;
    std::vector<std::int32_t> NodeSlot;
    std::vector<std::int32_t> NodeFollow;        // where the walk goes on, past nodes that do nothing
    std::vector<std::uint8_t> RunTables;
    std::vector<TBackMark> BackMarks;
    std::vector<std::uint8_t> BranchTables;      // per alternative: each char's Alt* (256 entries)
    std::vector<TRepeatFacts> RepeatFacts;
    TSteps Walk;                                 // the program as the walk runs it
    const TStep* FirstStep = nullptr;            // the program's first node
    const TStep* StepBase = nullptr;             // step 0, for the indices on the stack
    bool UsesWordSet = false;                    // the program tests word boundaries
    bool UsesLineSeparators = false;             // ... or line separators
    TCharSet WordSet;                            // WordCharSet, per search
    std::string WordSetSource;                   // the text WordSet was built from
    TCharSet LineSeparatorSet;
    std::string LineSeparatorSource;             // the text LineSeparatorSet was built from
    std::uint32_t SetsBuilt = 0;                 // times WordSet or LineSeparatorSet was rebuilt

    // The subject and the walk's place in it.
    const char* InputStart = nullptr;
    const char* InputEnd = nullptr;
    const char* Cursor = nullptr;
    // The groups by slot: 0..14 their starts, 15..29 their ends.
    const char* Slots[2 * GroupCount] = {};
    std::int32_t LoopStack[LoopStackSize + 1] = {};  // entries 1..10 used
    std::int32_t LoopDepth = 0;
    // Subject offset at which the current iteration of each live counted loop
    // began: an iteration that consumed nothing is not repeated.
    std::int32_t LoopIterStart[LoopStackSize + 1] = {};
    std::uint32_t Attempt = 0;                   // counts MatchPrim calls
    // Group slots the current or last attempt wrote (bit per slot): with
    // entry 0, every slot that may hold a value.
    std::uint32_t AttemptGroups = 0;
    std::size_t ChoiceCount = 0;                 // choice points on the stack
    std::uint64_t BacktracksLeft = 0;            // of MatchLimit, in this attempt

    // The backtracking stack: choice points and undo records as raw bytes,
    // newest on top, each ending in its kind byte (layouts in Matcher.cpp),
    // in blocks that never move. Kept across searches so that steady-state
    // matching allocates nothing.
    std::vector<std::unique_ptr<std::uint8_t[]>> BacktrackBlocks;
    std::vector<std::size_t> BacktrackUsed;      // bytes used in each block below the top one
    std::size_t BacktrackBlock = 0;              // the block holding the top
    std::size_t BacktrackTop = 0;                // bytes used in that block
    std::uint8_t* BacktrackTopBlock = nullptr;   // that block's bytes
    std::size_t BacktrackRoom = 0;               // and its size
};

}  // namespace regexpr
