// The translation of a program into the steps the walk runs. Every node the
// walk can reach becomes one step, decoded as the walk would read it at that
// place: where it goes on (the tables' follow, past nodes that do nothing),
// its operands and its facts. A node the walk could not run becomes a step
// that raises the walk's error for it when reached, so a damaged program
// fails exactly where and how it did when the walk read the bytes.

#include "Steps.h"
#include "Program.h"

using namespace regexpr;
using enum TRegExpr::TErrorCode;

namespace {

constexpr std::ptrdiff_t NoTarget = PTRDIFF_MIN;

// The places a step's Next, Alt and NextBranch lead to while the steps are
// made; turned into pointers once every step exists.
struct TTargets {
    std::ptrdiff_t Next = NoTarget, Alt = NoTarget, NextBranch = NoTarget;
};

bool IsRepeatOperandOp(std::uint8_t op) {
    switch (op) {
    case OpAnyChar:
    case OpLiteral:
    case OpLiteralFold:
    case OpDigit:
    case OpNonDigit:
    case OpTinySet:
    case OpTinySetNot:
    case OpCharSet:
    case OpBackRef:
    case OpBackRefFold: return true;
    default: return false;
    }
}

// The steps of the nodes that test one char or one place and take no operand.
bool PlainKind(std::uint8_t op, TStepKind& kind) {
    switch (op) {
    case OpEnd: kind = TStepKind::End; return true;
    case OpLineStart: kind = TStepKind::LineStart; return true;
    case OpLineEnd: kind = TStepKind::LineEnd; return true;
    case OpAnyChar: kind = TStepKind::AnyChar; return true;
    case OpEmpty:
    case OpComment: kind = TStepKind::Nothing; return true;
    case OpDigit: kind = TStepKind::Digit; return true;
    case OpNonDigit: kind = TStepKind::NonDigit; return true;
    case OpLineStartMulti: kind = TStepKind::LineStartMulti; return true;
    case OpLineEndMulti: kind = TStepKind::LineEndMulti; return true;
    case OpAnyCharLine: kind = TStepKind::AnyCharLine; return true;
    case OpWordBoundary: kind = TStepKind::WordBoundary; return true;
    case OpNotWordBoundary: kind = TStepKind::NotWordBoundary; return true;
    case OpLoopEntry: kind = TStepKind::LoopEntry; return true;
    default: return false;
    }
}

// The nodes with operands that test chars, and the group marks.
bool DecodeOperands(const std::uint8_t* node, std::int32_t slot, const TStepTables& t, TStep& step) {
    const std::uint8_t op = node[0];
    if (op == OpLiteral || op == OpLiteralFold) {
        const std::uint8_t* const chars = LiteralChars(node);
        step.Data = chars;
        if (op == OpLiteralFold) step.Kind = TStepKind::LiteralFold;
        else if (chars[0] == 0) step.Kind = TStepKind::Nothing;
        else if (chars[1] == 0) step.Kind = TStepKind::Char, step.Arg = chars[0];
        else step.Kind = TStepKind::Literal, step.Number = std::int32_t(LiteralLength(node));
    } else if (op == OpTinySet || op == OpTinySetNot) {
        step.Kind = op == OpTinySet ? TStepKind::TinySet : TStepKind::TinySetNot;
        step.Data = NodeOperand(node);
    } else if (op == OpCharSet) {
        step.Kind = slot >= 0 ? TStepKind::SetTable : TStepKind::SetBits;
        step.Data = slot >= 0 ? t.RunTables + std::size_t(slot) * 256 : NodeOperand(node);
    } else if (op == OpBackRef || op == OpBackRefFold) {
        step.Kind = TStepKind::BackRef;
        step.Data = node;
    } else if (IsOpenOp(op) || IsCloseOp(op)) {
        step.Kind = TStepKind::Group;
        step.Arg = std::uint8_t(IsOpenOp(op) ? op - OpOpen : TRegExpr::GroupCount + op - OpClose);
    } else {
        return false;
    }
    return true;
}

// Every alternative of a chain knows its first chars and the next one; the
// walk enters a chain only at its first. A lone alternative is stepped into.
void DecodeBranch(std::ptrdiff_t offset, std::int32_t slot, const TStepTables& t, TStep& step, TTargets& targets) {
    const std::uint8_t* const second = NodeNext(t.Program + offset);
    const bool chained = second && second - t.Program > 0 && second - t.Program < t.Size && *second == OpBranch;
    step.Kind = chained ? TStepKind::Branch : TStepKind::Nothing;
    if (slot >= 0) step.Table = t.BranchTables + std::size_t(slot) * 256;
    targets.Alt = t.NodeFollow[offset];
    if (chained) targets.NextBranch = second - t.Program;
}

void DecodeRepeat(const std::uint8_t* node, std::int32_t slot, const TStepTables& t, TStep& step) {
    const std::uint8_t* const operand = RepeatOperand(node);
    if (slot < 0) return;  // only a damaged program has a repeat the tables do not know
    if (!IsRepeatOperandOp(operand[0])) {
        step.Number = ErrorRepeatMisuse;
        return;
    }
    const TRepeatFacts& facts = t.RepeatFacts[slot];
    step.Kind = facts.Greedy && facts.Free ? TStepKind::RepeatFree : TStepKind::Repeat;
    step.Min = facts.Min;
    step.Max = facts.Max;
    step.Peek = facts.Peek;
    step.Greedy = facts.Greedy;
    step.Free = facts.Free;
    step.Data = operand;
    if (facts.RunTable >= 0) step.Table = t.RunTables + facts.RunTable;
}

// A loop-back leaves through the exit alternative after it; one without a
// mark or an exit only goes on. A counted loop's end goes back to its body.
void DecodeLoop(std::ptrdiff_t offset, std::int32_t slot, const TStepTables& t, TStep& step, TTargets& targets) {
    const std::uint8_t* const node = t.Program + offset;
    if (node[0] == OpBack) {
        const std::ptrdiff_t exit = offset + NodeHeadSize;
        const bool marked = slot >= 0 && exit < t.Size && t.Program[exit] == OpBranch;
        step.Kind = marked ? TStepKind::Back : TStepKind::Nothing;
        step.Number = slot;
        if (marked) targets.Alt = t.NodeFollow[exit];
        return;
    }
    step.Kind = TStepKind::Loop;
    step.Greedy = node[0] == OpLoop;
    step.Min = LoopMin(node);
    step.Max = LoopMax(node);
    targets.Alt = LoopBody(node) - t.Program;
}

// The step of the node at `offset` as the walk reads it there.
TStep Decode(std::ptrdiff_t offset, const TStepTables& t, TTargets& targets) {
    TStep step;
    step.Number = offset == 0 ? ErrorCorruptPointers : ErrorMemoryCorruption;
    const std::uint8_t* const node = t.Program + offset;
    if (offset == 0 || NodeSize(node, t.Program + t.Size) == 0) return step;
    const std::uint8_t op = node[0];
    const std::int32_t slot = t.NodeSlot[offset];
    targets.Next = t.NodeFollow[offset];
    if (PlainKind(op, step.Kind) || DecodeOperands(node, slot, t, step)) return step;
    if (op == OpBranch) DecodeBranch(offset, slot, t, step, targets);
    else if (IsSimpleRepeatOp(op)) DecodeRepeat(node, slot, t, step);
    else if (op == OpBack || op == OpLoop || op == OpLoopLazy) DecodeLoop(offset, slot, t, step, targets);
    if (step.Kind == TStepKind::Raise) targets = {};
    return step;
}

}  // namespace

void TSteps::Clear() {
    Steps.clear();
    StepAt.clear();
    Offsets.clear();
}

// Offset 0 (the magic byte, where the walk goes when nothing follows a node)
// and a place outside the program come first; then every node laid out
// before `nodesEnd`, and whatever they lead to.
void TSteps::Build(const TStepTables& tables, std::int32_t nodesEnd) {
    Clear();
    const std::int32_t size = tables.Size;
    StepAt.assign(std::size_t(size), -1);
    Require(0, size);
    Steps.emplace_back().Number = ErrorMemoryCorruption;
    Offsets.push_back(NoTarget);
    const std::uint8_t* const end = tables.Program + size;
    for (const std::uint8_t* node = tables.Program + 1; node < tables.Program + nodesEnd; node += NodeSize(node, end))
        Require(node - tables.Program, size);
    std::vector<TTargets> targets;
    for (std::size_t i = 0; i < Steps.size(); ++i) {
        TTargets& made = targets.emplace_back();
        if (Offsets[i] == NoTarget) continue;  // the place outside the program
        const TStep step = Decode(Offsets[i], tables, made);
        for (const std::ptrdiff_t target : {made.Next, made.Alt, made.NextBranch})
            if (target != NoTarget) Require(target, size);
        Steps[i] = step;
    }
    auto resolve = [this](std::ptrdiff_t target) { return target == NoTarget ? nullptr : At(target); };
    for (std::size_t i = 0; i < Steps.size(); ++i) {
        Steps[i].Next = resolve(targets[i].Next);
        Steps[i].Alt = resolve(targets[i].Alt);
        Steps[i].NextBranch = resolve(targets[i].NextBranch);
    }
    Offsets.clear();
}

// The step of the node at `offset`, made (to be decoded later) the first
// time it is asked for.
std::int32_t TSteps::Require(std::ptrdiff_t offset, std::int32_t size) {
    if (offset < 0 || offset >= size) return std::int32_t(OutsideStep);
    std::int32_t& index = StepAt[std::size_t(offset)];
    if (index < 0) {
        index = std::int32_t(Steps.size());
        Steps.emplace_back();
        Offsets.push_back(offset);
    }
    return index;
}
