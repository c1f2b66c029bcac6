// The matcher: runs a compiled program against the subject from Cursor.
//
// A backtracking interpreter without recursion. Every choice the program
// offers (the next alternative of a branch chain, the next count of a simple
// repeat, leaving or iterating a counted loop) is pushed as a choice point on
// an explicit heap stack, BacktrackBlocks; the walk then goes on along one path.
// Reaching OpEnd anywhere is the success of the whole match. A failure pops
// the newest choice point, restores Cursor and the loop state it saved and
// resumes there. Group writes push undo records that are replayed while
// popping, so a failed path leaves no trace in the groups.
//
// Records are raw bytes, newest on top, each ending in its kind byte:
//   undo of a group write   [old offset i32] [kind = KindGroupUndo + slot]
//   undo of a loop-back mark [old offset i32] [mark index u8] [KindMarkUndo]
//   choice point            [payload] [loop entries 1..LoopDepth, 8 bytes each]
//                           [LoopDepth u8] [kind]
// Subject positions are stored as offsets from InputStart (-1 = none), nodes
// as offsets into ProgramCode. Only the live loop entries are saved, so with
// no counted loop active a choice point costs 10 bytes.

#include "RegExpr.h"
#include "Program.h"

#include <cstring>

using namespace regexpr;

namespace {

enum : std::uint8_t {
    KindBranch = 1,       // next OpBranch of a chain; cursor
    KindRepeatGreedy,     // continuation, base, count, minimum, step, peek
    KindRepeatLazy,       // continuation, base, count, maximum counted, step, peek
    KindLoopLeave,        // greedy loop end: leave after the iteration failed
    KindLoopIterate,      // lazy loop end: iterate after leaving failed
    KindMarkUndo,
    KindGroupUndo = 64,   // + slot: 1..14 GroupStart, 16..29 GroupEnd
};

// Bytes of each choice point's payload, by kind.
constexpr std::size_t BranchPayload = 8;    // node, cursor
constexpr std::size_t RepeatPayload = 24;   // node, base, count, bound, step, peek
constexpr std::size_t LoopPayload = 8;      // loop node, cursor
constexpr std::size_t LoopEntryBytes = 8;   // count, iteration start

constexpr std::size_t MaxBackNodes = 255;

constexpr std::int32_t Unbounded = 0x7FFFFFFF;

// What a node handler tells the walk: go on at the node it set, backtrack,
// or stop (an error was raised and RaiseError returned).
constexpr int StepAbort = -1, StepFail = 0, StepGo = 1;

// Blocks start small, so that a new engine's short matches cost little, and
// double up to 1 MB. Block i holds BlockBytes(i) bytes.
constexpr std::size_t FirstBlockBytes = 4096, LargestBlockBytes = std::size_t(1) << 20;
std::size_t BlockBytes(std::size_t index) {
    return index >= 8 ? LargestBlockBytes : FirstBlockBytes << index;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool InTinySet(const std::uint8_t* set, unsigned char c) {
    return c == set[0] || c == set[1] || c == set[2];
}

bool InBitSet(const std::uint8_t* bits, unsigned char c) { return (bits[c >> 3] >> (c & 7)) & 1; }

}  // namespace

// --- The stack ----------------------------------------------------------------

std::uint8_t* TRegExpr::PushRecord(std::size_t size) {
    if (BacktrackTop + size > BlockBytes(BacktrackBlock)) {
        // Records never straddle blocks: start the next one.
        if (BacktrackUsed.size() <= BacktrackBlock) BacktrackUsed.resize(BacktrackBlock + 1);
        BacktrackUsed[BacktrackBlock] = BacktrackTop;
        const std::size_t next = BacktrackBlock + 1;
        if (next == BacktrackBlocks.size()) {
            std::size_t total = 0;
            for (std::size_t i = 0; i <= next; ++i) total += BlockBytes(i);
            if (total > BacktrackMemoryLimit) return nullptr;
            BacktrackBlocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(BlockBytes(next)));
        }
        BacktrackBlock = next;
        BacktrackTop = 0;
    }
    std::uint8_t* const record = BacktrackBlocks[BacktrackBlock].get() + BacktrackTop;
    BacktrackTop += size;
    return record;
}

void TRegExpr::ReleaseBacktrack(std::size_t keepBlocks) {
    if (BacktrackBlocks.size() > keepBlocks) BacktrackBlocks.resize(keepBlocks);
}

void TRegExpr::ClearBacktrack() {
    if (BacktrackBlocks.empty()) BacktrackBlocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(BlockBytes(0)));
    BacktrackBlock = 0;
    BacktrackTop = 0;
}

// Reserves a choice point with the current loop state saved behind the
// payload; returns the payload's address.
std::uint8_t* TRegExpr::PushChoice(std::size_t payload, std::uint8_t kind) {
    const std::size_t depth = std::size_t(LoopDepth);
    std::uint8_t* const record = PushRecord(payload + depth * LoopEntryBytes + 2);
    if (!record) return nullptr;
    std::uint8_t* p = record + payload;
    for (std::size_t d = 1; d <= depth; ++d, p += LoopEntryBytes) {
        WriteInt32(p, LoopStack[d]);
        WriteInt32(p + 4, LoopIterStart[d]);
    }
    p[0] = std::uint8_t(depth);
    p[1] = kind;
    return record;
}

bool TRegExpr::PushUndo(std::uint8_t kind, std::int32_t oldValue) {
    std::uint8_t* const record = PushRecord(5);
    if (!record) return false;
    WriteInt32(record, oldValue);
    record[4] = kind;
    return true;
}

bool TRegExpr::MatchFailure(int code) {
    ClearBacktrack();
    RaiseError(code);
    LoopDepth = 0;
    return false;
}

// Pops records until a choice point yields another try; sets node (and
// Cursor, the loop state) for it. False when the stack is exhausted.
bool TRegExpr::Backtracking(std::uint8_t*& node) {
    std::uint8_t* const program = ProgramCode.get();
    for (;;) {
        if (BacktrackTop == 0) {
            if (BacktrackBlock == 0) break;
            --BacktrackBlock;
            BacktrackTop = BacktrackUsed[BacktrackBlock];
            continue;
        }
        std::uint8_t* const top = BacktrackBlocks[BacktrackBlock].get() + BacktrackTop;
        const std::uint8_t kind = top[-1];
        if (kind >= KindGroupUndo) {
            const int slot = kind - KindGroupUndo;
            const std::int32_t old = ReadInt32(top - 5);
            const char* const value = old < 0 ? nullptr : InputStart + old;
            if (slot < GroupCount) GroupStart[slot] = value;
            else GroupEnd[slot - GroupCount] = value;
            BacktrackTop -= 5;
            continue;
        }
        if (kind == KindMarkUndo) {
            BackMarks[top[-2]] = ReadInt32(top - 6);
            BacktrackTop -= 6;
            continue;
        }

        // A choice point: restore the loop state saved behind its payload.
        const std::size_t depth = top[-2];
        const std::uint8_t* loops = top - 2 - depth * LoopEntryBytes;
        LoopDepth = std::int32_t(depth);
        for (std::size_t d = 1; d <= depth; ++d, loops += LoopEntryBytes) {
            LoopStack[d] = ReadInt32(loops);
            LoopIterStart[d] = ReadInt32(loops + 4);
        }
        const std::size_t payload = kind == KindRepeatGreedy || kind == KindRepeatLazy ? RepeatPayload
                                    : kind == KindBranch                              ? BranchPayload
                                                                                      : LoopPayload;
        std::uint8_t* const record = top - 2 - depth * LoopEntryBytes - payload;
        const std::size_t below = BacktrackTop - (std::size_t(top - record));
        std::uint8_t* const recordNode = program + ReadInt32(record);

        switch (kind) {
        case KindBranch: {
            // Try this alternative; keep the point while more alternatives follow.
            Cursor = InputStart + ReadInt32(record + 4);
            std::uint8_t* const following = NodeNext(recordNode);
            if (following && *following == OpBranch) WriteInt32(record, std::int32_t(following - program));
            else BacktrackTop = below;
            node = recordNode + NodeHeadSize;
            return true;
        }
        case KindRepeatGreedy:
        case KindRepeatLazy: {
            const char* const base = InputStart + ReadInt32(record + 4);
            std::int32_t count = ReadInt32(record + 8);
            const std::int32_t bound = ReadInt32(record + 12);
            const std::int32_t step = ReadInt32(record + 16);
            const std::int32_t peek = ReadInt32(record + 20);
            const int direction = kind == KindRepeatGreedy ? -1 : 1;
            auto beyond = [&](std::int32_t n) { return direction < 0 ? n < bound : n > bound; };
            for (count += direction; !beyond(count); count += direction)
                if (peek < 0 || (unsigned char)base[std::int64_t(count) * step] == peek) break;
            if (beyond(count)) {
                BacktrackTop = below;
                continue;
            }
            if (count == bound) BacktrackTop = below;
            else WriteInt32(record + 8, count);
            Cursor = base + std::int64_t(count) * step;
            node = recordNode;
            return true;
        }
        case KindLoopLeave:
            Cursor = InputStart + ReadInt32(record + 4);
            BacktrackTop = below;
            --LoopDepth;
            node = NodeNext(recordNode);
            return true;
        case KindLoopIterate:
            Cursor = InputStart + ReadInt32(record + 4);
            BacktrackTop = below;
            ++LoopStack[LoopDepth];
            LoopIterStart[LoopDepth] = std::int32_t(Cursor - InputStart);
            node = recordNode + ReadInt32(recordNode + 13);
            return true;
        default:
            // Only this file writes records; anything else is a damaged stack.
            ClearBacktrack();
            LoopDepth = 0;
            RaiseError(ErrorMemoryCorruption);
            return false;
        }
    }
    LoopDepth = 0;
    return false;
}

// --- Single-step tests ----------------------------------------------------------

// A cleared paired separator does not act as a pair: its two chars are then
// just whatever LineSeparatorSet says they are.
bool TRegExpr::LineStartHere() const {
    if (Cursor <= InputStart) return true;
    const unsigned char before = Cursor[-1];
    if (PairedSeparatorSet) {
        if (before == PairedSeparatorTail && Cursor - InputStart >= 2 &&
            (unsigned char)Cursor[-2] == PairedSeparatorHead)
            return true;
        if (before == PairedSeparatorHead && (unsigned char)Cursor[0] == PairedSeparatorTail) return false;
    }
    return LineSeparatorSet.Has(before);
}

bool TRegExpr::LineEndHere() const {
    const unsigned char at = Cursor[0];
    if (at == 0) return true;
    if (PairedSeparatorSet) {
        if (at == PairedSeparatorHead && (unsigned char)Cursor[1] == PairedSeparatorTail) return true;
        if (at == PairedSeparatorTail && Cursor > InputStart && (unsigned char)Cursor[-1] == PairedSeparatorHead)
            return false;
    }
    return LineSeparatorSet.Has(at);
}

bool TRegExpr::WordBoundaryHere() const {
    const bool beforeIsWord = Cursor > InputStart && WordSet.Has((unsigned char)Cursor[-1]);
    const bool atIsWord = Cursor[0] != 0 && WordSet.Has((unsigned char)Cursor[0]);
    return beforeIsWord != atIsWord;
}

// --- Simple repeats ----------------------------------------------------------------

std::int32_t TRegExpr::RepeatBackRef(const std::uint8_t* operand, std::int32_t max) {
    const int g = operand[NodeHeadSize];
    if (g <= 0 || g >= GroupCount || !GroupStart[g] || !GroupEnd[g]) return 0;
    const std::int64_t length = GroupEnd[g] > GroupStart[g] ? GroupEnd[g] - GroupStart[g] : 0;
    // Every copy of an empty text matches in place: all counts are alike.
    if (length == 0) return max;
    const bool fold = *operand == OpBackRefFold;
    const char* const text = GroupStart[g];
    std::int32_t count = 0;
    while (count < max && InputEnd - Cursor >= length) {
        std::int64_t i = 0;
        for (; i < length; ++i) {
            const unsigned char s = Cursor[i], c = text[i];
            if (s != c && !(fold && s == FlipCase(c, FlipCaseContext))) break;
        }
        if (i < length) break;
        Cursor += length;
        ++count;
    }
    return count;
}

std::int32_t TRegExpr::RegRepeat(const std::uint8_t* operand, std::int32_t max) {
    const std::int64_t left = InputEnd - Cursor;
    const std::int32_t limit = max < left ? max : std::int32_t(left);
    const std::uint8_t* const arg = operand + NodeHeadSize;
    const unsigned char* const p = reinterpret_cast<const unsigned char*>(Cursor);
    std::int32_t n = 0;
    switch (*operand) {
    case OpAnyChar:
        n = limit;
        break;
    case OpLiteral:
        while (n < limit && p[n] == arg[0]) ++n;
        break;
    case OpLiteralFold:
        while (n < limit && p[n] == arg[0]) ++n;
        if (n < limit) {
            const unsigned char other = FlipCase(arg[0], FlipCaseContext);
            while (n < limit && (p[n] == arg[0] || p[n] == other)) ++n;
        }
        break;
    case OpDigit:
        while (n < limit && IsDigit(p[n])) ++n;
        break;
    case OpNonDigit:
        while (n < limit && !IsDigit(p[n])) ++n;
        break;
    case OpTinySet:
        while (n < limit && InTinySet(arg, p[n])) ++n;
        break;
    case OpTinySetNot:
        while (n < limit && !InTinySet(arg, p[n])) ++n;
        break;
    case OpCharSet:
        while (n < limit && InBitSet(arg, p[n])) ++n;
        break;
    case OpBackRef:
    case OpBackRefFold:
        return RepeatBackRef(operand, max);
    default:
        RaiseError(ErrorRepeatMisuse);
        return 0;
    }
    Cursor += n;
    return n;
}

// Runs a simple repeat at node: counts its operand once, then tries the
// continuation at the first count the peek char allows, leaving a choice point
// for the others.
int TRegExpr::SimpleRepeat(std::uint8_t*& node, std::uint8_t* next) {
    const std::uint8_t op = *node;
    std::int32_t min = 0, max = Unbounded;
    const std::uint8_t* operand = node + NodeHeadSize;
    if (op == OpPlus || op == OpPlusLazy) min = 1;
    if (op == OpBraces || op == OpBracesLazy) {
        min = ReadInt32(node + 5);
        max = ReadInt32(node + 9);
        operand = node + BracesHeadSize;
    }
    if (max < 0) max = 0;
    const bool greedy = op == OpStar || op == OpPlus || op == OpBraces;
    const std::int32_t peek = next && *next == OpLiteral ? next[NodeHeadSize] : -1;
    const char* const base = Cursor;

    std::int32_t step = 1;
    if (*operand == OpBackRef || *operand == OpBackRefFold) {
        const int g = operand[NodeHeadSize];
        const bool set = g > 0 && g < GroupCount && GroupStart[g] && GroupEnd[g];
        step = set && GroupEnd[g] > GroupStart[g] ? std::int32_t(GroupEnd[g] - GroupStart[g]) : 0;
    }
    const std::int32_t counted = RegRepeat(operand, max);
    if (counted < min) return StepFail;

    std::int32_t first, bound;
    if (step == 0) {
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
    while (!beyond(count) && peek >= 0 && (unsigned char)base[std::int64_t(count) * step] != peek)
        count += direction;
    if (beyond(count)) return StepFail;
    if (count != bound) {
        std::uint8_t* const record = PushChoice(RepeatPayload, greedy ? KindRepeatGreedy : KindRepeatLazy);
        if (!record) {
            MatchFailure(ErrorBacktrackLimit);
            return StepAbort;
        }
        WriteInt32(record, next ? std::int32_t(next - ProgramCode.get()) : 0);
        WriteInt32(record + 4, std::int32_t(base - InputStart));
        WriteInt32(record + 8, count);
        WriteInt32(record + 12, bound);
        WriteInt32(record + 16, step);
        WriteInt32(record + 20, peek);
    }
    Cursor = base + std::int64_t(count) * step;
    node = next;
    return StepGo;
}

// --- Counted loops -------------------------------------------------------------------

// The end node of a counted loop: iterate, leave, or push the other choice.
int TRegExpr::LoopEnd(std::uint8_t*& node, std::uint8_t* next) {
    if (LoopDepth <= 0) {
        MatchFailure(ErrorLoopWithoutEntry);
        return StepAbort;
    }
    const std::int32_t min = ReadInt32(node + 5), max = ReadInt32(node + 9);
    std::uint8_t* const body = node + ReadInt32(node + 13);
    const std::int32_t here = std::int32_t(Cursor - InputStart);
    std::int32_t& count = LoopStack[LoopDepth];

    // An iteration that consumed nothing would be followed by identical ones:
    // it stands for the remaining required iterations, and no more are tried.
    const bool stalled = count > 0 && LoopIterStart[LoopDepth] == here;
    if (stalled && count < min) count = min;

    if (count < min) {
        ++count;
        LoopIterStart[LoopDepth] = here;
        node = body;
        return StepGo;
    }
    if (count < max && !stalled) {
        // Greedy iterates now and keeps leaving as the choice for later; lazy
        // leaves now and keeps iterating for later.
        const bool greedy = *node == OpLoop;
        std::uint8_t* const record = PushChoice(LoopPayload, greedy ? KindLoopLeave : KindLoopIterate);
        if (!record) {
            MatchFailure(ErrorBacktrackLimit);
            return StepAbort;
        }
        WriteInt32(record, std::int32_t(node - ProgramCode.get()));
        WriteInt32(record + 4, here);
        if (greedy) {
            ++count;
            LoopIterStart[LoopDepth] = here;
            node = body;
            return StepGo;
        }
    }
    --LoopDepth;
    node = next;
    return StepGo;
}

// --- The walk ----------------------------------------------------------------------------

bool TRegExpr::MatchPrim(std::uint8_t* node) {
    ClearBacktrack();
    for (auto& mark : BackMarks) mark = -1;

    for (;;) {
        if (!node) return MatchFailure(ErrorCorruptPointers);
        std::uint8_t* const next = NodeNext(node);
        const std::uint8_t op = *node;
        const unsigned char at = *Cursor;
        bool ok = true;

        switch (op) {
        case OpEnd:
            ClearBacktrack();
            LoopDepth = 0;
            return true;
        case OpLineStart:
            ok = Cursor == InputStart;
            break;
        case OpLineEnd:
            ok = at == 0;
            break;
        case OpAnyChar:
            ok = at != 0;
            Cursor += ok;
            break;
        case OpEmpty:
        case OpComment:
            break;
        case OpLiteral:
        case OpLiteralFold: {
            const std::uint8_t* const text = node + NodeHeadSize;
            const bool fold = op == OpLiteralFold;
            if (at != text[0] && !(fold && at == FlipCase(text[0], FlipCaseContext))) {
                ok = false;
                break;
            }
            const std::size_t length = std::strlen(reinterpret_cast<const char*>(text));
            if (std::size_t(InputEnd - Cursor) < length) {
                ok = false;
                break;
            }
            for (std::size_t i = 1; ok && i < length; ++i) {
                const unsigned char s = Cursor[i];
                ok = s == text[i] || (fold && s == FlipCase(text[i], FlipCaseContext));
            }
            if (ok) Cursor += length;
            break;
        }
        case OpDigit:
            ok = IsDigit(at);
            Cursor += ok;
            break;
        case OpNonDigit:
            ok = at != 0 && !IsDigit(at);
            Cursor += ok;
            break;
        case OpTinySet:
            ok = at != 0 && InTinySet(node + NodeHeadSize, at);
            Cursor += ok;
            break;
        case OpTinySetNot:
            ok = at != 0 && !InTinySet(node + NodeHeadSize, at);
            Cursor += ok;
            break;
        case OpCharSet:
            ok = at != 0 && InBitSet(node + NodeHeadSize, at);
            Cursor += ok;
            break;
        case OpBackRef:
        case OpBackRefFold:
            // One copy of the group's text; an empty text counts as one in place.
            ok = RepeatBackRef(node, 1) == 1;
            break;
        case OpLineStartMulti:
            ok = LineStartHere();
            break;
        case OpLineEndMulti:
            ok = LineEndHere();
            break;
        case OpAnyCharLine:
            ok = at != 0 && !LineSeparatorSet.Has(at) &&
                 !(PairedSeparatorSet && at == PairedSeparatorHead &&
                   (unsigned char)Cursor[1] == PairedSeparatorTail);
            Cursor += ok;
            break;
        case OpWordBoundary:
            ok = WordBoundaryHere();
            break;
        case OpNotWordBoundary:
            ok = !WordBoundaryHere();
            break;
        case OpBranch:
            if (next && *next == OpBranch) {
                std::uint8_t* const record = PushChoice(BranchPayload, KindBranch);
                if (!record) return MatchFailure(ErrorBacktrackLimit);
                WriteInt32(record, std::int32_t(next - ProgramCode.get()));
                WriteInt32(record + 4, std::int32_t(Cursor - InputStart));
            }
            node += NodeHeadSize;
            continue;
        case OpBack: {
            // The loop-back of a greedy complex "*" or "+". When the iteration
            // since the last loop-back consumed nothing, leave the loop through
            // the exit alternative that follows (OpBranch, then its OpEmpty)
            // instead of repeating the same empty iteration forever.
            std::uint8_t* const exit = node + NodeHeadSize;
            if (*exit == OpBranch) {
                std::size_t index = 0;
                while (index < BackNodes.size() && BackNodes[index] != node) ++index;
                if (index == BackNodes.size() && index < MaxBackNodes) {
                    BackNodes.push_back(node);
                    BackMarks.push_back(-1);
                }
                if (index < BackNodes.size()) {
                    const std::int32_t here = std::int32_t(Cursor - InputStart);
                    if (BackMarks[index] == here) {
                        node = exit + NodeHeadSize;
                        continue;
                    }
                    std::uint8_t* const record = PushRecord(6);
                    if (!record) return MatchFailure(ErrorBacktrackLimit);
                    WriteInt32(record, BackMarks[index]);
                    record[4] = std::uint8_t(index);
                    record[5] = KindMarkUndo;
                    BackMarks[index] = here;
                }
            }
            break;
        }
        case OpStar:
        case OpPlus:
        case OpBraces:
        case OpStarLazy:
        case OpPlusLazy:
        case OpBracesLazy:
        case OpLoop:
        case OpLoopLazy: {
            const int step = op == OpLoop || op == OpLoopLazy ? LoopEnd(node, next) : SimpleRepeat(node, next);
            if (step == StepAbort) return false;
            if (step == StepGo) continue;
            ok = false;
            break;
        }
        case OpLoopEntry:
            if (LoopDepth >= LoopStackSize) return MatchFailure(ErrorLoopStackExceeded);
            ++LoopDepth;
            LoopStack[LoopDepth] = 0;
            LoopIterStart[LoopDepth] = -1;
            break;
        default:
            if (op > OpOpen && op < OpClose) {
                if (!PushUndo(std::uint8_t(KindGroupUndo + (op - OpOpen)),
                              GroupStart[op - OpOpen] ? std::int32_t(GroupStart[op - OpOpen] - InputStart) : -1))
                    return MatchFailure(ErrorBacktrackLimit);
                GroupStart[op - OpOpen] = Cursor;
            } else if (op > OpClose && op <= OpClose + GroupCount - 1) {
                const int g = op - OpClose;
                if (!PushUndo(std::uint8_t(KindGroupUndo + GroupCount + g),
                              GroupEnd[g] ? std::int32_t(GroupEnd[g] - InputStart) : -1))
                    return MatchFailure(ErrorBacktrackLimit);
                GroupEnd[g] = Cursor;
            } else {
                return MatchFailure(ErrorMemoryCorruption);
            }
            break;
        }

        if (ok) {
            node = next;
            continue;
        }
        if (!Backtracking(node)) return false;
    }
}
