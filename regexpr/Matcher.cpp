// The matcher: runs a compiled program against the subject from Cursor.
//
// A backtracking interpreter without recursion over the program's steps
// (Steps.h): each node translated once per program into its kind, its
// decoded operands and the step that follows, so that running a node costs
// its own test and a jump. Every choice the program offers (the next
// alternative of a branch chain, the next count of a simple repeat, leaving
// or iterating a counted loop) is pushed as a choice point on an explicit
// heap stack, BacktrackBlocks; the walk then goes on along one path.
// Reaching OpEnd anywhere is the success of the whole match. A failure pops
// the newest choice point, restores Cursor and the loop state it saved and
// resumes there. Group writes push undo records that are replayed while
// popping, so a failed path leaves no trace in the groups.
//
// Three shortcuts keep the stack small without changing any match:
//   - an alternative whose first char cannot match the char at the cursor is
//     never pushed (ViableBranch), so "(:\d+)?" before a "/" costs no choice;
//   - an alternative that cannot fail once its first char matched (the "/"
//     of "(/[\w/]*)?" when all after it is optional) keeps no choice for the
//     alternatives after it (Settles);
//   - while no choice point is on the stack, nothing can undo a group write,
//     so none is recorded; the groups the attempt wrote are forgotten at once
//     when it fails (ForgetAttemptGroups).
//
// A step's Next is the tables' NodeFollow, not the node's own next-offset: the
// walk steps over nodes that do nothing (the empty exit of an optional part,
// a lone alternative's OpBranch), and a simple repeat's step holds its bounds
// and the char its continuation begins with (MatchTables.cpp).
//
// Records are typed structs in the byte blocks, newest on top, each ending in
// a TRecordTag, so the stack is read from the top down:
//   group undo   TGroupUndo                        (tag: slot)
//   mark undo    TMarkUndo
//   choice point payload (TBranchChoice, TRepeatChoice or TLoopChoice),
//                then one TLoopEntry per live counted loop, then the tag
//                (tag: LoopDepth)
// Every record is a multiple of 4 bytes and 4-aligned. Subject positions are
// stored as offsets from InputStart (-1 = none), steps as indices. Only the
// live loop entries are saved, so with no counted loop active a branch choice
// costs 12 bytes.

#include "Matcher.h"
#include "OneChar.h"
#include "Scan.h"
#include "Program.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <new>
#include <string>

using namespace regexpr;
using enum TRegExpr::TErrorCode;

namespace {

enum TRecordKind : std::uint8_t {
    KindBranch = 1,       // the next viable alternative of a chain
    KindRepeatGreedy,     // a greedy simple repeat: fewer copies
    KindRepeatLazy,       // a lazy simple repeat: more copies
    KindLoopLeave,        // greedy loop end: leave after the iteration failed
    KindLoopIterate,      // lazy loop end: iterate after leaving failed
    KindMarkUndo,
    KindGroupUndo,
};

struct TRecordTag {
    TRecordKind Kind;
    std::uint8_t LoopDepth;   // choice points: live loop entries saved below
    std::uint8_t Slot;        // group undo: 0..14 GroupStart, 15..29 GroupEnd
    std::uint8_t Unused = 0;
};
struct TGroupUndo {
    std::int32_t Old;
    TRecordTag Tag;
};
struct TMarkUndo {
    std::int32_t Mark;        // index into BackMarks
    std::uint32_t OldAttempt;
    std::int32_t OldOffset;
    TRecordTag Tag;
};
struct TBranchChoice {
    std::int32_t Branch;      // the alternative's step to try
    std::int32_t Cursor;
};
struct TRepeatChoice {
    std::int32_t Next;        // the continuation's step
    std::int32_t Base;        // where the copies begin
    std::int32_t Count;       // copies taken on the current try
    std::int32_t Bound;       // the last count to try
    std::int32_t Step;        // bytes per copy
    std::int32_t Peek;        // the char the continuation must begin with, -1 = any
};
struct TLoopChoice {
    std::int32_t Loop;        // the loop end's step
    std::int32_t Cursor;
};
struct TLoopEntry {
    std::int32_t Count;
    std::int32_t IterStart;
};

template <typename TRecord>
TRecord* RecordAt(std::uint8_t* at) {
    return std::launder(reinterpret_cast<TRecord*>(at));
}

// Blocks start small, so that a new engine's short matches cost little, and
// double up to 1 MB. Block i holds BlockBytes(i) bytes.
constexpr std::size_t FirstBlockBytes = 4096, LargestBlockBytes = std::size_t(1) << 20;
std::size_t BlockBytes(std::size_t index) {
    return index >= 8 ? LargestBlockBytes : FirstBlockBytes << index;
}

}  // namespace

// --- The stack ----------------------------------------------------------------

// The common case inline: room in the top block.
inline std::uint8_t* TMatcher::PushRecord(std::size_t size) {
    if (BacktrackTop + size > BacktrackRoom) return PushRecordInNextBlock(size);
    std::uint8_t* const record = BacktrackTopBlock + BacktrackTop;
    BacktrackTop += size;
    return record;
}

// Records never straddle blocks: start the next one, allocating it the
// first time the stack grows this far. The limit holds for blocks an
// earlier, deeper search left behind too.
std::uint8_t* TMatcher::PushRecordInNextBlock(std::size_t size) {
    if (BacktrackUsed.size() <= BacktrackBlock) BacktrackUsed.resize(BacktrackBlock + 1);
    BacktrackUsed[BacktrackBlock] = BacktrackTop;
    const std::size_t next = BacktrackBlock + 1;
    std::size_t total = 0;
    for (std::size_t i = 0; i <= next; ++i) total += BlockBytes(i);
    if (total > Settings.BacktrackMemoryLimit) Fail(ErrorBacktrackLimit);
    if (next == BacktrackBlocks.size())
        BacktrackBlocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(BlockBytes(next)));
    EnterBacktrackBlock(next, 0);
    BacktrackTop = size;
    return BacktrackTopBlock;
}

void TMatcher::EnterBacktrackBlock(std::size_t block, std::size_t used) {
    BacktrackBlock = block;
    BacktrackTop = used;
    BacktrackTopBlock = BacktrackBlocks[block].get();
    BacktrackRoom = BlockBytes(block);
}

inline void TMatcher::ClearBacktrack() {
    ChoiceCount = 0;
    if (BacktrackBlock == 0 && BacktrackTopBlock) {  // the usual case: still in the first block
        BacktrackTop = 0;
        return;
    }
    EnterFirstBacktrackBlock();
}

void TMatcher::EnterFirstBacktrackBlock() {
    if (BacktrackBlocks.empty()) BacktrackBlocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(BlockBytes(0)));
    EnterBacktrackBlock(0, 0);
}

// Reserves a choice point with the current loop state saved behind the
// payload; returns the payload's address.
inline std::uint8_t* TMatcher::PushChoice(std::size_t payload, std::uint8_t kind) {
    const std::size_t depth = std::size_t(LoopDepth);
    std::uint8_t* const record = PushRecord(payload + depth * sizeof(TLoopEntry) + sizeof(TRecordTag));
    std::uint8_t* at = record + payload;
    for (std::size_t d = 1; d <= depth; ++d, at += sizeof(TLoopEntry))
        new (at) TLoopEntry{LoopStack[d], LoopIterStart[d]};
    new (at) TRecordTag{TRecordKind(kind), std::uint8_t(depth), 0};
    ++ChoiceCount;
    return record;
}

inline void TMatcher::WriteGroup(int slot, const char* value) {
    const char*& target = Slots[slot];
    if (ChoiceCount > 0) {
        std::uint8_t* const record = PushRecord(sizeof(TGroupUndo));
        new (record) TGroupUndo{target ? std::int32_t(target - InputStart) : -1,
                                TRecordTag{KindGroupUndo, 0, std::uint8_t(slot)}};
    }
    AttemptGroups |= std::uint32_t(1) << slot;
    target = value;
}

void TMatcher::Fail(int code) {
    ClearBacktrack();
    LoopDepth = 0;
    Raise(code);
}

// The first OpBranch of the chain from `branch` on whose alternative may
// match with `at` at the cursor; nullptr when none may. An alternative's
// first chars are tabled when the program is built; one past the tables may
// always match.
inline const TStep* TMatcher::ViableBranch(const TStep* branch, unsigned char at) {
    for (; branch; branch = branch->NextBranch)
        if (!branch->Table || branch->Table[at] != AltNotHere) return branch;
    return nullptr;
}

// Whether the alternative of `branch` cannot fail with `at` at the cursor,
// so that the alternatives after it need no choice point.
inline bool TMatcher::Settles(const TStep* branch, unsigned char at) {
    return branch->Table && branch->Table[at] == AltCannotFail;
}

// Pops records until a choice point yields another try; returns its step
// (Cursor and the loop state set for it), nullptr when the stack is exhausted.
const TStep* TMatcher::Backtracking() {
    const TStep* const steps = StepBase;
    for (;;) {
        if (BacktrackTop == 0) {
            if (BacktrackBlock == 0) break;
            EnterBacktrackBlock(BacktrackBlock - 1, BacktrackUsed[BacktrackBlock - 1]);
            continue;
        }
        std::uint8_t* const top = BacktrackTopBlock + BacktrackTop;
        const TRecordTag tag = *RecordAt<TRecordTag>(top - sizeof(TRecordTag));
        if (tag.Kind == KindGroupUndo) {
            const TGroupUndo& undo = *RecordAt<TGroupUndo>(top - sizeof(TGroupUndo));
            const char* const value = undo.Old < 0 ? nullptr : InputStart + undo.Old;
            Slots[tag.Slot] = value;
            BacktrackTop -= sizeof(TGroupUndo);
            continue;
        }
        if (tag.Kind == KindMarkUndo) {
            const TMarkUndo& undo = *RecordAt<TMarkUndo>(top - sizeof(TMarkUndo));
            BackMarks[std::size_t(undo.Mark)] = TBackMark{undo.OldAttempt, undo.OldOffset};
            BacktrackTop -= sizeof(TMarkUndo);
            continue;
        }

        // A choice point: one more step towards the match limit, then restore
        // the loop state saved behind its payload.
        if (BacktracksLeft-- == 0) Fail(ErrorMatchLimit);
        const std::size_t depth = tag.LoopDepth;
        std::uint8_t* const entries = top - sizeof(TRecordTag) - depth * sizeof(TLoopEntry);
        LoopDepth = std::int32_t(depth);
        for (std::size_t d = 1; d <= depth; ++d) {
            const TLoopEntry& entry = *RecordAt<TLoopEntry>(entries + (d - 1) * sizeof(TLoopEntry));
            LoopStack[d] = entry.Count;
            LoopIterStart[d] = entry.IterStart;
        }
        auto drop = [&](std::size_t payload) {
            BacktrackTop -= std::size_t(top - entries) + payload;
            --ChoiceCount;
        };

        switch (tag.Kind) {
        case KindBranch: {
            // Try this alternative; keep the point while a later one may match.
            TBranchChoice& choice = *RecordAt<TBranchChoice>(entries - sizeof(TBranchChoice));
            Cursor = InputStart + choice.Cursor;
            const TStep* const branch = steps + choice.Branch;
            if (const TStep* const later = ViableBranch(branch->NextBranch, (unsigned char)*Cursor))
                choice.Branch = std::int32_t(later - steps);
            else
                drop(sizeof(TBranchChoice));
            return branch->Alt;
        }
        case KindRepeatGreedy:
        case KindRepeatLazy: {
            TRepeatChoice& choice = *RecordAt<TRepeatChoice>(entries - sizeof(TRepeatChoice));
            const char* const base = InputStart + choice.Base;
            const std::int32_t bound = choice.Bound, copyBytes = choice.Step, peek = choice.Peek;
            const int direction = tag.Kind == KindRepeatGreedy ? -1 : 1;
            auto beyond = [&](std::int32_t n) { return direction < 0 ? n < bound : n > bound; };
            std::int32_t count = choice.Count;
            for (count += direction; !beyond(count); count += direction)
                if (peek < 0 || (unsigned char)base[std::int64_t(count) * copyBytes] == peek) break;
            const TStep* const next = steps + choice.Next;
            if (beyond(count)) {
                drop(sizeof(TRepeatChoice));
                continue;
            }
            if (count == bound) drop(sizeof(TRepeatChoice));
            else choice.Count = count;
            Cursor = base + std::int64_t(count) * copyBytes;
            return next;
        }
        case KindLoopLeave:
        case KindLoopIterate: {
            const TLoopChoice choice = *RecordAt<TLoopChoice>(entries - sizeof(TLoopChoice));
            drop(sizeof(TLoopChoice));
            Cursor = InputStart + choice.Cursor;
            const TStep* const loop = steps + choice.Loop;
            if (tag.Kind == KindLoopLeave) {
                --LoopDepth;
                return loop->Next;
            }
            ++LoopStack[LoopDepth];
            LoopIterStart[LoopDepth] = choice.Cursor;
            return loop->Alt;
        }
        default:
            // Only this file writes records; anything else is a damaged stack.
            Fail(ErrorMemoryCorruption);
        }
    }
    LoopDepth = 0;
    return nullptr;
}

// --- Single-step tests ----------------------------------------------------------

// A cleared paired separator does not act as a pair: its two chars are then
// just whatever LineSeparatorSet says they are.
bool TMatcher::LineStartHere() const {
    if (Cursor <= InputStart) return true;
    const unsigned char before = Cursor[-1];
    if (Settings.Paired) {
        if (before == Settings.PairTail && Cursor - InputStart >= 2 &&
            (unsigned char)Cursor[-2] == Settings.PairHead)
            return true;
        if (before == Settings.PairHead && (unsigned char)Cursor[0] == Settings.PairTail) return false;
    }
    return LineSeparatorSet.Has(before);
}

bool TMatcher::LineEndHere() const {
    const unsigned char at = Cursor[0];
    if (at == 0) return true;
    if (Settings.Paired) {
        if (at == Settings.PairHead && (unsigned char)Cursor[1] == Settings.PairTail) return true;
        if (at == Settings.PairTail && Cursor > InputStart && (unsigned char)Cursor[-1] == Settings.PairHead)
            return false;
    }
    return LineSeparatorSet.Has(at);
}

bool TMatcher::WordBoundaryHere() const {
    const bool beforeIsWord = Cursor > InputStart && WordSet.Has((unsigned char)Cursor[-1]);
    const bool atIsWord = Cursor[0] != 0 && WordSet.Has((unsigned char)Cursor[0]);
    return beforeIsWord != atIsWord;
}

// --- Simple repeats ----------------------------------------------------------------

std::int32_t TMatcher::RepeatBackRef(const std::uint8_t* operand, std::int32_t max) {
    const int g = NodeOperand(operand)[0];
    if (g <= 0 || g >= GroupCount || !GroupStart(g) || !GroupEnd(g)) return 0;
    const std::int64_t length = GroupEnd(g) > GroupStart(g) ? GroupEnd(g) - GroupStart(g) : 0;
    // Every copy of an empty text matches in place: all counts are alike.
    if (length == 0) return max;
    const bool fold = *operand == OpBackRefFold;
    const char* const text = GroupStart(g);
    std::int32_t count = 0;
    while (count < max && InputEnd - Cursor >= length) {
        std::int64_t i = 0;
        for (; i < length; ++i) {
            const unsigned char s = Cursor[i], c = text[i];
            if (s != c && !(fold && s == Settings.Flip(c, Settings.FlipContext))) break;
        }
        if (i < length) break;
        Cursor += length;
        ++count;
    }
    return count;
}

// Counts copies of the simple node `operand` from Cursor on, at most `max`,
// and moves Cursor past them.
std::int32_t TMatcher::RegRepeat(const std::uint8_t* operand, std::int32_t max) {
    const std::int64_t left = InputEnd - Cursor;
    const std::int32_t limit = max < left ? max : std::int32_t(left);
    const std::uint8_t* const arg = NodeOperand(operand);
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(Cursor);
    std::int32_t n = 0;
    switch (*operand) {
    case OpAnyChar:
        n = limit;
        break;
    case OpLiteral:
        while (n < limit && OneCharHas<OpLiteral>(arg, 0, p[n])) ++n;
        break;
    case OpLiteralFold:
        // The case hook is asked only when a char differs from the literal's own.
        while (n < limit && p[n] == arg[0]) ++n;
        if (n < limit) {
            const unsigned char other = Settings.Flip(arg[0], Settings.FlipContext);
            while (n < limit && OneCharHas<OpLiteralFold>(arg, other, p[n])) ++n;
        }
        break;
    case OpDigit:
        while (n < limit && OneCharHas<OpDigit>(arg, 0, p[n])) ++n;
        break;
    case OpNonDigit:
        while (n < limit && OneCharHas<OpNonDigit>(arg, 0, p[n])) ++n;
        break;
    case OpTinySet:
        while (n < limit && OneCharHas<OpTinySet>(arg, 0, p[n])) ++n;
        break;
    case OpTinySetNot:
        while (n < limit && OneCharHas<OpTinySetNot>(arg, 0, p[n])) ++n;
        break;
    case OpCharSet:
        if (const std::int32_t table = NodeSlot[std::size_t(operand - Program)]; table >= 0)
            return CountRun(RunTables.data() + std::size_t(table) * 256, max);
        while (n < limit && OneCharHas<OpCharSet>(arg, 0, p[n])) ++n;
        break;
    case OpBackRef:
    case OpBackRefFold:
        return RepeatBackRef(operand, max);
    default:
        Fail(ErrorRepeatMisuse);
    }
    Cursor += n;
    return n;
}

// Counts the chars from Cursor on that the run table `member` holds, at
// most `max`, and moves Cursor past them.
inline std::int32_t TMatcher::CountRun(const std::uint8_t* member, std::int32_t max) {
    const char* const end = RunEnd(member, Cursor, max < InputEnd - Cursor ? Cursor + max : InputEnd);
    const auto n = std::int32_t(end - Cursor);
    Cursor = end;
    return n;
}

// Counts the copies of a simple repeat's operand from Cursor on, at most its
// maximum, by the operand's run table when it has one.
inline std::int32_t TMatcher::CountCopies(const TStep* repeat) {
    return repeat->Table ? CountRun(repeat->Table, repeat->Max) : RegRepeat(repeat->Data, repeat->Max);
}

// Runs a simple repeat: counts its operand once, then tries the
// continuation at the first count the peek char allows, leaving a choice point
// for the others (none when the continuation cannot fail).
const TStep* TMatcher::SimpleRepeat(const TStep* step) {
    const TStep& repeat = *step;
    const std::uint8_t* const operand = repeat.Data;
    const char* const base = Cursor;
    const std::int32_t counted = CountCopies(step);
    if (counted < repeat.Min) return nullptr;

    const std::int32_t min = repeat.Min, peek = repeat.Peek;
    const bool greedy = repeat.Greedy;
    std::int32_t copyBytes = 1;
    if (*operand == OpBackRef || *operand == OpBackRefFold) {
        const int g = NodeOperand(operand)[0];
        const bool set = g > 0 && g < GroupCount && GroupStart(g) && GroupEnd(g);
        copyBytes = set && GroupEnd(g) > GroupStart(g) ? std::int32_t(GroupEnd(g) - GroupStart(g)) : 0;
    }

    std::int32_t first, bound;
    if (copyBytes == 0) {
        // Every count ends at the same place: one try stands for all.
        first = bound = min;
    } else if (greedy) {
        first = counted;
        bound = min;
    } else {
        first = min;
        bound = counted;
    }
    const int direction = greedy ? -1 : 1;
    auto beyond = [&](std::int32_t n) { return greedy ? n < bound : n > bound; };
    std::int32_t count = first;
    while (!beyond(count) && peek >= 0 && (unsigned char)base[std::int64_t(count) * copyBytes] != peek)
        count += direction;
    if (beyond(count)) return nullptr;
    // Other counts are kept for later unless what follows cannot fail: then
    // the first try already leads to the end.
    if (count != bound && !repeat.Free) {
        std::uint8_t* const record = PushChoice(sizeof(TRepeatChoice), greedy ? KindRepeatGreedy : KindRepeatLazy);
        new (record) TRepeatChoice{std::int32_t(repeat.Next - StepBase), std::int32_t(base - InputStart), count,
                                   bound, copyBytes, peek};
    }
    Cursor = base + std::int64_t(count) * copyBytes;
    return repeat.Next;
}

// --- Counted loops -------------------------------------------------------------------

// The end of a counted loop: iterate, leave, or push the other choice.
const TStep* TMatcher::LoopEnd(const TStep* step) {
    if (LoopDepth <= 0) Fail(ErrorLoopWithoutEntry);
    const TStep& loop = *step;
    const std::int32_t here = std::int32_t(Cursor - InputStart);
    std::int32_t& count = LoopStack[LoopDepth];

    // An iteration that consumed nothing would be followed by identical ones:
    // it stands for the remaining required iterations, and no more are tried.
    const bool stalled = count > 0 && LoopIterStart[LoopDepth] == here;
    if (stalled && count < loop.Min) count = loop.Min;

    if (count < loop.Min) {
        ++count;
        LoopIterStart[LoopDepth] = here;
        return loop.Alt;
    }
    if (count < loop.Max && !stalled) {
        // Greedy iterates now and keeps leaving as the choice for later; lazy
        // leaves now and keeps iterating for later.
        std::uint8_t* const record = PushChoice(sizeof(TLoopChoice), loop.Greedy ? KindLoopLeave : KindLoopIterate);
        new (record) TLoopChoice{std::int32_t(step - StepBase), here};
        if (loop.Greedy) {
            ++count;
            LoopIterStart[LoopDepth] = here;
            return loop.Alt;
        }
    }
    --LoopDepth;
    return loop.Next;
}

// The loop-back of a greedy complex "*" or "+". When the iteration since
// the last loop-back consumed nothing, leave the loop through the exit
// alternative that follows (OpBranch, then its OpEmpty) instead of repeating
// the same empty iteration forever. Each loop-back has its own mark, valid
// only in the attempt that set it.
const TStep* TMatcher::LoopBack(const TStep* step) {
    const std::int32_t mark = step->Number;
    TBackMark& last = BackMarks[std::size_t(mark)];
    const std::int32_t here = std::int32_t(Cursor - InputStart);
    if (last.Attempt == Attempt && last.Offset == here) {
        return step->Alt;
    }
    if (ChoiceCount > 0) {
        std::uint8_t* const record = PushRecord(sizeof(TMarkUndo));
        new (record) TMarkUndo{mark, last.Attempt, last.Offset, TRecordTag{KindMarkUndo, 0, 0}};
    }
    last = TBackMark{Attempt, here};
    return step->Next;
}

// --- The walk ----------------------------------------------------------------------------

// A case-insensitive literal's chars from the cursor on, each in either
// case. The subject ends in NUL and a literal holds none, so the
// comparison stops at the subject's end without a length.
inline bool TMatcher::LiteralFoldHere(const std::uint8_t* text) {
    const unsigned char* const s = reinterpret_cast<const unsigned char*>(Cursor);
    std::size_t i = 0;
    while (text[i] && (s[i] == text[i] || s[i] == Settings.Flip(text[i], Settings.FlipContext))) ++i;
    if (text[i] != 0) return false;
    Cursor += i;
    return true;
}

// The tests of one place that consume nothing, and the char tests a step
// seldom runs; true when the step matched (Cursor then past its char).
bool TMatcher::RareStepMatches(const TStep* step, unsigned char at) {
    bool ok = true;
    switch (step->Kind) {
    case TStepKind::LineStart: return Cursor == InputStart;
    case TStepKind::LineEnd: return at == 0;
    case TStepKind::LineStartMulti: return LineStartHere();
    case TStepKind::LineEndMulti: return LineEndHere();
    case TStepKind::WordBoundary: return WordBoundaryHere();
    case TStepKind::NotWordBoundary: return !WordBoundaryHere();
    // One copy of the group's text; an empty text counts as one in place.
    case TStepKind::BackRef: return RepeatBackRef(step->Data, 1) == 1;
    case TStepKind::NonDigit: ok = at != 0 && OneCharHas<OpNonDigit>(nullptr, 0, at); break;
    case TStepKind::TinySet: ok = at != 0 && OneCharHas<OpTinySet>(step->Data, 0, at); break;
    case TStepKind::TinySetNot: ok = at != 0 && OneCharHas<OpTinySetNot>(step->Data, 0, at); break;
    case TStepKind::SetBits: ok = at != 0 && OneCharHas<OpCharSet>(step->Data, 0, at); break;
    case TStepKind::AnyCharLine:
        ok = at != 0 && !LineSeparatorSet.Has(at) &&
             !(Settings.Paired && at == Settings.PairHead && (unsigned char)Cursor[1] == Settings.PairTail);
        break;
    default: Fail(ErrorMemoryCorruption);  // every kind the walk does not run itself is here
    }
    Cursor += ok;
    return ok;
}

bool TMatcher::MatchPrim(const TStep* step) {
    ClearBacktrack();
    // Every loop-back mark of earlier attempts lapses; after the counter
    // wraps, old marks could pass for new ones, so they are wiped once.
    if (++Attempt == 0) {
        for (TBackMark& mark : BackMarks) mark = TBackMark{};
        Attempt = 1;
    }
    BacktracksLeft = Settings.MatchLimit ? Settings.MatchLimit : std::numeric_limits<std::uint64_t>::max();

    // Each kind's handler ends in its own jump to the next step's handler,
    // so that the processor learns which kind follows which; a step that
    // fails goes to Fail, where the walk backtracks.
    static const void* const handlers[] = {
        &&End,   &&Raise,  &&Nothing,    &&Char,      &&Literal,    &&LiteralFold, &&AnyChar, &&Digit,
        &&Rare,  &&Rare,   &&Rare,       &&SetTable,  &&Rare,       &&Rare,       &&Rare,     &&Rare,
        &&Rare,  &&Rare,   &&Rare,       &&Rare,      &&Rare,       &&Group,      &&Branch,   &&Repeat,
        &&RepeatFree,      &&Back,       &&Loop,      &&LoopEntry,
    };
    static_assert(std::size(handlers) == std::size_t(TStepKind::LoopEntry) + 1);
    unsigned char at;
    const TStep* next;
#define GLEANWRIGHT_GO_ON_AT(target)                                                                   \
    do {                                                                                               \
        step = (target);                                                                               \
        at = (unsigned char)*Cursor;                                                                   \
        next = step->Next;                                                                             \
        goto* handlers[std::size_t(step->Kind)];                                                       \
    } while (false)

    GLEANWRIGHT_GO_ON_AT(step);
End:
    ClearBacktrack();
    LoopDepth = 0;
    return true;
Raise:
    Fail(step->Number);
Nothing:
    GLEANWRIGHT_GO_ON_AT(next);
Char:
    if (at != step->Arg) goto Failed;
    ++Cursor;
    GLEANWRIGHT_GO_ON_AT(next);
Literal:
    // Compared a word at a time where all its chars lie before the end.
    if (InputEnd - Cursor < step->Number || !SameText(Cursor, step->Data, std::size_t(step->Number))) goto Failed;
    Cursor += step->Number;
    GLEANWRIGHT_GO_ON_AT(next);
LiteralFold:
    if (!LiteralFoldHere(step->Data)) goto Failed;
    GLEANWRIGHT_GO_ON_AT(next);
AnyChar:
    if (at == 0) goto Failed;
    ++Cursor;
    GLEANWRIGHT_GO_ON_AT(next);
Digit:
    if (!OneCharHas<OpDigit>(nullptr, 0, at)) goto Failed;
    ++Cursor;
    GLEANWRIGHT_GO_ON_AT(next);
SetTable:
    if (at == 0 || !step->Data[at]) goto Failed;
    ++Cursor;
    GLEANWRIGHT_GO_ON_AT(next);
Group:
    WriteGroup(step->Arg, Cursor);
    GLEANWRIGHT_GO_ON_AT(next);
Branch:
    if (!(next = TakeBranch(step, at))) goto Failed;
    GLEANWRIGHT_GO_ON_AT(next);
RepeatFree:
    // A greedy repeat before a tail that cannot fail takes every copy and
    // keeps no choice.
    if (CountCopies(step) < step->Min) goto Failed;
    GLEANWRIGHT_GO_ON_AT(next);
Repeat:
    if (!(next = SimpleRepeat(step))) goto Failed;
    GLEANWRIGHT_GO_ON_AT(next);
Back:
    GLEANWRIGHT_GO_ON_AT(LoopBack(step));
Loop:
    GLEANWRIGHT_GO_ON_AT(LoopEnd(step));
LoopEntry:
    if (LoopDepth >= LoopStackSize) Fail(ErrorLoopStackExceeded);
    ++LoopDepth;
    LoopStack[LoopDepth] = 0;
    LoopIterStart[LoopDepth] = -1;
    GLEANWRIGHT_GO_ON_AT(next);
Rare:
    // Anchors, word boundaries, back-references and the rarer sets.
    if (!RareStepMatches(step, at)) goto Failed;
    GLEANWRIGHT_GO_ON_AT(next);
Failed:
    step = Backtracking();
    if (!step) return false;
    GLEANWRIGHT_GO_ON_AT(step);
#undef GLEANWRIGHT_GO_ON_AT
}

// The first viable alternative of the chain at `branch`, with a choice point
// for the next viable one unless the taken one settles; nullptr when none
// is viable.
inline const TStep* TMatcher::TakeBranch(const TStep* branch, unsigned char at) {
    branch = ViableBranch(branch, at);
    if (!branch) return nullptr;
    if (const TStep* const later = Settles(branch, at) ? nullptr : ViableBranch(branch->NextBranch, at)) {
        std::uint8_t* const record = PushChoice(sizeof(TBranchChoice), KindBranch);
        new (record) TBranchChoice{std::int32_t(later - StepBase), std::int32_t(Cursor - InputStart)};
    }
    return branch->Alt;
}

// --- A search's sets ---------------------------------------------------------------------

// The word and line-separator sets follow their texts, rebuilt only when
// the texts changed since the last time.
void TMatcher::RefreshSets(const std::string& wordChars, const std::string& lineSeparators) {
    auto refresh = [this](TCharSet& set, std::string& builtFrom, const std::string& chars) {
        if (builtFrom == chars) return;
        ++SetsBuilt;
        builtFrom = chars;
        set.Clear();
        for (const char c : chars) set.Add((unsigned char)c);
    };
    if (UsesWordSet) refresh(WordSet, WordSetSource, wordChars);
    if (UsesLineSeparators) refresh(LineSeparatorSet, LineSeparatorSource, lineSeparators);
}

