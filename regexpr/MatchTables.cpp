// The matcher's per-program tables, built once after compilation by one walk
// over the program's bytes. They change no match: each lets the walk skip
// work whose outcome is already known from the program alone.
//
// By program offset (NodeSlot, -1 = none): the run table of an OpCharSet
// (256 entries, 1 = member), the mark of an OpBack, the table of an
// OpBranch's alternative (the chars it may begin with, and those at which it
// then cannot fail), the index of a simple repeat's facts.
//
// By program offset (NodeFollow): where the walk goes on after a node, and
// after an OpBranch where its alternative begins, as an offset past the
// nodes that do nothing (empty exits of optional parts, lone alternatives);
// 0 when nothing follows, so that the walk meets the magic byte there.

#include "Matcher.h"
#include "OneChar.h"
#include "Program.h"

#include <algorithm>
#include <array>
#include <map>

using namespace regexpr;

namespace {

// Sets beyond this many distinct ones are tested bit by bit: a run table
// costs 256 bytes, and a program with thousands of sets is no hot loop.
constexpr std::size_t MaxRunTables = 64;
// Likewise for the alternatives' tables (256 bytes each): beyond these, an
// alternative is tried at every char and never taken to settle.
constexpr std::size_t MaxBranchTables = 512;
// Nodes one alternative's first-char walk may visit.
constexpr int StartWalkBudget = 48;

// Whether a match that has got to `node` succeeds whatever follows in the
// subject: some way from `node` to OpEnd passes only nodes that test nothing
// (group marks, empty alternatives, comments) or may be passed without a
// copy (simple repeats with no minimum, whose fewer counts stay as choices).
// Looks at no more than `budget` nodes; false when unsure.
bool ReachesEndFreely(const std::uint8_t* node, int& budget) {
    while (node && --budget >= 0) {
        const std::uint8_t op = node[0];
        const std::uint8_t* const next = NodeNext(node);
        if (op == OpEnd) return true;
        if (op == OpBranch && next && next[0] == OpBranch) {
            for (const std::uint8_t* branch = node; branch && branch[0] == OpBranch; branch = NodeNext(branch))
                if (ReachesEndFreely(NodeOperand(branch), budget)) return true;
            return false;
        }
        if (op == OpBranch) node = NodeOperand(node);
        else if (op == OpEmpty || op == OpComment || IsOpenOp(op) || IsCloseOp(op)) node = next;
        else if (op == OpStar || op == OpStarLazy || ((op == OpBraces || op == OpBracesLazy) && BracesMin(node) <= 0))
            node = next;  // may take no copy at all
        else return false;
    }
    return false;
}

// The char an alternative settles on: AnyCharSettles when some way from
// `node` reaches the end freely; when the alternative passes only group
// marks, comments and lone alternatives, then a one-char literal after which
// some way does, that char; -1 otherwise. Once settled, the alternative
// cannot fail, so no later one is ever needed.
std::int16_t SettlingChar(const std::uint8_t* node) {
    if (int budget = StartWalkBudget; ReachesEndFreely(node, budget)) return AnyCharSettles;
    for (int budget = StartWalkBudget; node && --budget >= 0;) {
        const std::uint8_t* const next = NodeNext(node);
        if (node[0] == OpComment || IsOpenOp(node[0]) || IsCloseOp(node[0])) node = next;
        else if (node[0] == OpBranch && !(next && next[0] == OpBranch)) node = NodeOperand(node);
        else break;
    }
    if (!node || node[0] != OpLiteral || LiteralChars(node)[0] == 0 || LiteralChars(node)[1] != 0) return -1;
    int budget = StartWalkBudget;
    return ReachesEndFreely(NodeNext(node), budget) ? LiteralChars(node)[0] : -1;
}

// The offset of the node where a walk sent to `target` has its first work:
// past nodes that do nothing (OpEmpty, OpComment) and into a lone
// alternative. 0 (the magic byte, never a node) when there is none. A target
// outside the program is left as it is, for the matcher to meet.
std::int32_t WorkingNode(const std::uint8_t* program, const std::uint8_t* end, const std::uint8_t* target) {
    auto inside = [&](const std::uint8_t* node) { return node > program && end - node >= NodeHeadSize; };
    for (int budget = StartWalkBudget; target && inside(target) && --budget >= 0;) {
        const std::uint8_t* const next = NodeNext(target);
        if (target[0] == OpEmpty || target[0] == OpComment) target = next;
        else if (target[0] == OpBranch && !(next && inside(next) && next[0] == OpBranch)) target = NodeOperand(target);
        else break;
    }
    return target ? std::int32_t(target - program) : 0;
}

}  // namespace

TRepeatFacts TMatcher::RepeatFactsOf(const std::uint8_t* node) const {
    const std::uint8_t* const program = Program;
    TRepeatFacts facts;
    const std::uint8_t op = node[0];
    facts.Max = NoMaximum;
    if (op == OpPlus || op == OpPlusLazy) facts.Min = 1;
    if (op == OpBraces || op == OpBracesLazy) {
        facts.Min = BracesMin(node);
        facts.Max = BracesMax(node) < 0 ? 0 : BracesMax(node);
    }
    facts.Greedy = op == OpStar || op == OpPlus || op == OpBraces;
    const std::int32_t follow = NodeFollow[std::size_t(node - program)];
    if (follow > 0 && follow < ProgramSize - NodeHeadSize && program[follow] == OpLiteral)
        facts.Peek = LiteralChars(program + follow)[0];
    const std::uint8_t* const operand = RepeatOperand(node);
    if (const std::int32_t table = NodeSlot[std::size_t(operand - program)]; operand[0] == OpCharSet && table >= 0)
        facts.RunTable = table * 256;
    int budget = StartWalkBudget;
    facts.Free = ReachesEndFreely(NodeNext(node), budget);
    return facts;
}

// Numbers the loop-backs (each gets a mark), gives every OpCharSet a
// 256-entry run table and every OpBranch the set of chars its alternative can
// begin with, and every simple repeat its facts (bounds, the char its
// continuation begins with, whether that continuation cannot fail), by one
// walk over the program's bytes.
void TMatcher::UseProgram(const TProgram& program, TFlipCaseFunc flip, void* flipContext) {
    Program = program.Code.get();
    ProgramSize = program.Size;
    BuildSteps(BuildMatchTables(flip, flipContext));
}

void TMatcher::DropProgram() {
    Program = nullptr;
    NodeSlot.clear();
    NodeFollow.clear();
    Walk.Clear();
    FirstStep = StepBase = nullptr;
}

// The steps the walk runs, from the program and the tables just built.
void TMatcher::BuildSteps(std::int32_t nodesEnd) {
    const TStepTables tables{Program,        ProgramSize,          NodeSlot.data(),      NodeFollow.data(),
                             RunTables.data(), BranchTables.data(), RepeatFacts.data()};
    Walk.Build(tables, nodesEnd);
    FirstStep = Walk.At(1);
    StepBase = Walk.Base();
}

// Returns where the nodes laid out in the program end: its size, or the
// first node that is not one.
std::int32_t TMatcher::BuildMatchTables(TFlipCaseFunc flip, void* flipContext) {
    NodeSlot.assign(std::size_t(ProgramSize), -1);
    NodeFollow.assign(std::size_t(ProgramSize), 0);
    RunTables.clear();
    BackMarks.clear();
    BranchTables.clear();
    RepeatFacts.clear();
    UsesWordSet = UsesLineSeparators = false;
    const std::uint8_t* const program = Program;
    const std::uint8_t* const end = program + ProgramSize;
    auto addRunTable = [&](const std::uint8_t* set) {
        const std::uint8_t* const bits = NodeOperand(set);
        const std::size_t tables = RunTables.size() / 256;
        for (std::size_t t = 0; t < tables; ++t) {
            bool same = true;
            for (int c = 0; c < 256 && same; ++c) same = RunTables[t * 256 + std::size_t(c)] == OneCharHas<OpCharSet>(bits, 0, std::uint8_t(c));
            if (same) return std::int32_t(t);
        }
        if (tables == MaxRunTables) return std::int32_t(-1);
        for (int c = 0; c < 256; ++c) RunTables.push_back(OneCharHas<OpCharSet>(bits, 0, std::uint8_t(c)));
        return std::int32_t(tables);
    };
    // Alternatives alike share a table.
    std::map<std::pair<std::array<std::uint8_t, 32>, std::int16_t>, std::int32_t> branchTables;
    auto addBranchTable = [&](const TCharSet& starts, std::int16_t settles) {
        std::pair<std::array<std::uint8_t, 32>, std::int16_t> key{{}, settles};
        std::copy(std::begin(starts.Bits), std::end(starts.Bits), key.first.begin());
        if (const auto known = branchTables.find(key); known != branchTables.end()) return known->second;
        const std::size_t tables = BranchTables.size() / 256;
        if (tables == MaxBranchTables) return std::int32_t(-1);
        for (int c = 0; c < 256; ++c) {
            const bool settlesHere = settles == c || settles == AnyCharSettles;
            BranchTables.push_back(!starts.Has(std::uint8_t(c)) ? AltNotHere : settlesHere ? AltCannotFail : AltMayMatch);
        }
        branchTables.emplace(key, std::int32_t(tables));
        return std::int32_t(tables);
    };
    const std::uint8_t* node = program + 1;
    while (node < end) {
        const std::ptrdiff_t size = NodeSize(node, end);
        if (size == 0) break;  // corrupt: the matcher raises 1001 when it gets there
        NodeFollow[std::size_t(node - program)] =
            WorkingNode(program, end, node[0] == OpBranch ? NodeOperand(node) : NodeNext(node));
        const std::uint8_t* const set = IsSimpleRepeatOp(node[0]) ? RepeatOperand(node) : node;
        if (set[0] == OpCharSet) NodeSlot[std::size_t(set - program)] = addRunTable(set);
        if (node[0] == OpBack) {
            NodeSlot[std::size_t(node - program)] = std::int32_t(BackMarks.size());
            BackMarks.push_back(TBackMark{});
        }
        if (IsSimpleRepeatOp(node[0])) {
            NodeSlot[std::size_t(node - program)] = std::int32_t(RepeatFacts.size());
            RepeatFacts.push_back(RepeatFactsOf(node));
        }
        if (node[0] == OpWordBoundary || node[0] == OpNotWordBoundary) UsesWordSet = true;
        if (node[0] == OpLineStartMulti || node[0] == OpLineEndMulti || node[0] == OpAnyCharLine)
            UsesLineSeparators = true;
        if (node[0] == OpBranch) {
            TCharSet starts;
            int budget = StartWalkBudget;
            AddStartChars(NodeOperand(node), starts, budget, flip, flipContext);
            NodeSlot[std::size_t(node - program)] = addBranchTable(starts, SettlingChar(NodeOperand(node)));
        }
        node += size;
    }
    return std::int32_t(std::min(node, end) - program);
}


// Adds every char at which a match from `node` on can begin: the first
// chars of what it must consume first, past nodes that consume nothing and
// through every way round an optional part. Reaching the end adds every char
// (the match may end before any). Walks at most `budget` nodes, then adds
// every char too: the set may hold too many chars, never too few.
void TMatcher::AddStartChars(const std::uint8_t* node, TCharSet& set, int& budget, TFlipCaseFunc flip,
                             void* flipContext) const {
    for (const std::uint8_t* next = nullptr; node; node = next) {
        if (--budget < 0) {
            set.Fill();
            return;
        }
        if (AddNodeChars(node, set, flip, flipContext)) return;
        next = NodeNext(node);
        const std::uint8_t op = node[0];
        switch (op) {
            case OpBranch:
                if (next && next[0] == OpBranch) {
                    for (const std::uint8_t* branch = node; branch && branch[0] == OpBranch; branch = NodeNext(branch))
                        AddStartChars(NodeOperand(branch), set, budget, flip, flipContext);
                    return;
                }
                next = NodeOperand(node);  // a lone alternative: walk into it
                continue;
            case OpPlus:
            case OpPlusLazy:
                AddStartChars(RepeatOperand(node), set, budget, flip, flipContext);
                return;
            case OpStar:
            case OpStarLazy:
                AddStartChars(RepeatOperand(node), set, budget, flip, flipContext);
                continue;  // no copy at all: what follows may begin the match
            case OpBraces:
            case OpBracesLazy:
                AddStartChars(RepeatOperand(node), set, budget, flip, flipContext);
                if (BracesMin(node) > 0) return;
                continue;
            case OpEmpty:
            case OpComment:
            case OpBack:
            case OpLineStart:
            case OpLineEnd:
            case OpLineStartMulti:
            case OpLineEndMulti:
            case OpWordBoundary:
            case OpNotWordBoundary:
                continue;  // consumes nothing
            default:
                if (IsOpenOp(op) || IsCloseOp(op)) continue;
                set.Fill();  // the end, the dot, back-references, counted loops
                return;
        }
    }
    set.Fill();
}
