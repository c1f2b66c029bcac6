// Translates a compiled program into the lazy DFA's automaton, one program
// node at a time (a worklist, so deep programs need no deep recursion).

#include "Nfa.h"
#include "OneChar.h"
#include "Program.h"

namespace regexpr {

namespace {

// Turns compiled program nodes into states and edges, which Build then packs into a TNfa. StateOf
// gives each program offset one state and queues it. Build pops the queue, and Translate adds that
// node's outgoing edges, asking StateOf for their targets, so shared tails and loops meet in
// existing states. Any failure clears Ok, which ends the loop and discards the partial result. A
// builder serves one Build, since that moves its tables out. ReverseNfa works on the finished
// automaton alone.
class TNfaBuilder {
public:
    // The program and the line separators are referred to, not copied, so both must outlive the
    // builder. In StateAt, -1 means no state yet.
    TNfaBuilder(const std::uint8_t* program, std::size_t size, TFlipCaseFunc flip, void* flipContext,
                const TCharSet& lineSeparators)
        : Program(program), Size(size), Flip(flip), FlipContext(flipContext), LineSeparators(lineSeparators),
          StateAt(size, -1) {}

    bool Build(TNfa& nfa) {
        // Offset 0 holds the magic byte, so the first node is at 1. It always receives state 0.
        const std::int32_t start = StateOf(Program + 1);
        while (Ok && !Work.empty()) {
            // The pair is copied out before the pop, because Translate may push onto Work and move
            // its storage.
            const auto [offset, state] = Work.back();
            Work.pop_back();
            Translate(Program + offset, state);
            // The limit is tested between nodes, so one long literal can pass it for a moment, but
            // no automaton above it is returned. Exactly NfaMaxStates is still accepted.
            if (Out.size() > NfaMaxStates) Ok = false;
        }
        if (!Ok) return false;
        nfa = TNfa{};
        nfa.Starts.push_back(start);
        nfa.Accepting = std::move(Accepting);
        nfa.Sets = std::move(Sets);
        nfa.UsesLines = UsesLines;
        // One entry more than there are states: edge counts 2, 0, 1 give 0, 2, 2, 3, so state 1
        // has the empty range 2..2.
        nfa.EdgeStart.reserve(Out.size() + 1);
        for (const auto& edges : Out) {
            nfa.EdgeStart.push_back(std::int32_t(nfa.Edges.size()));
            nfa.Edges.insert(nfa.Edges.end(), edges.begin(), edges.end());
        }
        nfa.EdgeStart.push_back(std::int32_t(nfa.Edges.size()));
        return true;
    }

private:
    // Out and Accepting grow together, since a state number indexes both. Growth may move Out's
    // storage, so callers keep state numbers, not references.
    std::int32_t NewState() {
        Out.emplace_back();
        Accepting.push_back(0);
        return std::int32_t(Out.size() - 1);
    }

    // The state standing for `node`, made (and queued for translation) the
    // first time it is asked for.
    std::int32_t StateOf(const std::uint8_t* node) {
        // A null node means a next-offset of 0 where a successor is required. The returned 0 is
        // only a valid index to let the caller finish its step; Build then drops everything.
        if (!node || node <= Program || node >= Program + Size) {
            Ok = false;
            return 0;
        }
        const auto offset = std::size_t(node - Program);
        // The number is recorded as the offset is queued, so an offset is queued at most once and
        // a cyclic program still ends.
        if (StateAt[offset] < 0) {
            StateAt[offset] = NewState();
            Work.emplace_back(offset, StateAt[offset]);
        }
        return StateAt[offset];
    }

    void Empty(std::int32_t from, std::int32_t to) { Out[std::size_t(from)].push_back({TEdgeKind::Empty, {}, -1, to}); }
    void Assert(std::int32_t from, TAssert what, std::int32_t to) {
        Out[std::size_t(from)].push_back({TEdgeKind::Assert, what, -1, to});
    }
    void Consume(std::int32_t from, std::int32_t set, std::int32_t to) {
        Out[std::size_t(from)].push_back({TEdgeKind::Consume, {}, set, to});
    }
    std::int32_t AddSet(const TCharSet& set) {
        Sets.push_back(set);
        return std::int32_t(Sets.size() - 1);
    }

    // The set of chars a one-char node matches; -1 when it is none of them.
    std::int32_t CharSetOf(const std::uint8_t* node) {
        TCharSet set;
        switch (node[0]) {
        case OpAnyChar: set.Fill(); break;
        case OpAnyCharLine:
            UsesLines = true;
            set.Fill();
            for (int i = 0; i < 32; ++i) set.Bits[i] &= std::uint8_t(~LineSeparators.Bits[i]);
            break;
        default:
            // For a literal this yields its first char only. That suits a repeat's one-char
            // operand; Translate sends whole literals to Literal instead.
            if (!AddNodeChars(node, set, Flip, FlipContext)) return -1;
        }
        set.Bits[0] &= 0xFE;  // the subject's closing NUL is never a char
        return AddSet(set);
    }

    // A literal: one state per char but the first.
    void Literal(const std::uint8_t* node, std::int32_t state, std::int32_t next) {
        // "abc" from state s becomes s -a-> t1 -b-> t2 -c-> next, with t1 and t2 new. They have no
        // program offset and are never queued, as their edges are complete here.
        const std::uint8_t* const text = LiteralChars(node);
        std::int32_t from = state;
        for (std::size_t i = 0; text[i]; ++i) {
            TCharSet set;
            set.Add(text[i]);
            // The other case is fixed at this moment, so the automaton holds only for the flip
            // function and context it was built with.
            if (node[0] == OpLiteralFold) set.Add(Flip(text[i], FlipContext));
            const std::int32_t to = text[i + 1] ? NewState() : next;
            Consume(from, AddSet(set), to);
            from = to;
        }
    }

    // A simple repeat: its minimum spelt out, then its optional copies or a loop.
    void Repeat(const std::uint8_t* node, std::int32_t state, std::int32_t next) {
        const std::uint8_t op = node[0];
        std::int32_t min = 0, max = NoMaximum;
        if (op == OpPlus || op == OpPlusLazy) min = 1;
        // Lazy and greedy forms get the same edges: the automaton tells which texts match, not
        // which length is preferred.
        if (op == OpBraces || op == OpBracesLazy) {
            min = BracesMin(node);
            max = BracesMax(node);
        }
        // Asked for once, so that all copies share one entry in Sets. A back-reference operand
        // gives -1 and fails the build.
        const std::int32_t set = CharSetOf(RepeatOperand(node));
        if (set < 0 || min < 0 || max < min) {
            Ok = false;
            return;
        }
        // The minimum is capped first, and the distance to the maximum is measured from the capped
        // value. {100,200} becomes 64 or more, as 136 exceeds the cap; {100,120} becomes 64 to
        // 120, with 56 optional copies.
        if (min > NfaMaxCopies) min = NfaMaxCopies;
        if (max - min > NfaMaxCopies) max = NoMaximum;
        std::int32_t at = state;
        for (std::int32_t i = 0; i < min; ++i) {
            const std::int32_t to = NewState();
            Consume(at, set, to);
            at = to;
        }
        // The last required state loops on itself. With a minimum of 0 that is the repeat node's
        // own state, so leaving at once is possible.
        if (max >= NoMaximum) {
            Consume(at, set, at);
            Empty(at, next);
            return;
        }
        // {2,4} makes t1 and t2 required, then t3 and t4 optional, with empty edges to next from
        // t2, t3 and t4. {3,3} skips this loop and leaves only from t3.
        for (std::int32_t i = min; i < max; ++i) {
            const std::int32_t to = NewState();
            Empty(at, next);
            Consume(at, set, to);
            at = to;
        }
        Empty(at, next);
    }

    void Translate(const std::uint8_t* node, std::int32_t state) {
        const std::uint8_t op = node[0];
        // Handled before the successor is needed, since the end node has none.
        if (op == OpEnd) {
            Accepting[std::size_t(state)] = 1;
            return;
        }
        const std::uint8_t* const next = NodeNext(node);
        switch (op) {
        case OpBranch:
            Empty(state, StateOf(NodeOperand(node)));
            // Alternatives are chained through their branch nodes. The last one's next is what
            // follows the alternation; an edge there would let a match skip every alternative.
            if (next && next[0] == OpBranch) Empty(state, StateOf(next));
            return;
        case OpBack:
            Empty(state, StateOf(next));
            // A loop-back whose iteration consumed nothing leaves through the
            // exit alternative right after it.
            if (NodeOperand(node)[0] == OpBranch) Empty(state, StateOf(NodeOperand(node)));
            return;
        case OpEmpty:
        case OpComment:
        // A loop entry leads to the loop node, not into the body, so zero iterations remain
        // possible.
        case OpLoopEntry: Empty(state, StateOf(next)); return;
        case OpLiteral:
        case OpLiteralFold: Literal(node, state, StateOf(next)); return;
        case OpLineStart: Assert(state, TAssert::TextStart, StateOf(next)); return;
        case OpLineEnd: Assert(state, TAssert::TextEnd, StateOf(next)); return;
        case OpLineStartMulti:
            UsesLines = true;
            Assert(state, TAssert::LineStart, StateOf(next));
            return;
        case OpLineEndMulti:
            UsesLines = true;
            Assert(state, TAssert::LineEnd, StateOf(next));
            return;
        case OpWordBoundary: Assert(state, TAssert::Boundary, StateOf(next)); return;
        case OpNotWordBoundary: Assert(state, TAssert::NotBoundary, StateOf(next)); return;
        case OpLoop:
        case OpLoopLazy:
            // Any number of iterations: the bounds only narrow it.
            Empty(state, StateOf(LoopBody(node)));
            // The body's last node leads back to this loop node, whose state already exists, and
            // that closes the cycle.
            Empty(state, StateOf(next));
            return;
        default: break;
        }
        // The operand never gets a state through StateOf: its own next-offset is 0, so translating
        // it as an ordinary node would fail the build.
        if (IsSimpleRepeatOp(op)) {
            Repeat(node, state, StateOf(next));
            return;
        }
        // Group bounds become plain empty edges, so the automaton does not record what a group
        // captured.
        if (IsOpenOp(op) || IsCloseOp(op)) {
            Empty(state, StateOf(next));
            return;
        }
        if (const std::int32_t set = CharSetOf(node); set >= 0) {
            Consume(state, set, StateOf(next));
            return;
        }
        Ok = false;  // a back-reference, or a damaged program
    }

    const std::uint8_t* Program;
    std::size_t Size;
    TFlipCaseFunc Flip;
    void* FlipContext;
    const TCharSet& LineSeparators;
    std::vector<std::int32_t> StateAt;   // by program offset
    // Program offset and state of nodes whose edges are still to be added.
    std::vector<std::pair<std::size_t, std::int32_t>> Work;
    std::vector<std::vector<TNfaEdge>> Out;
    std::vector<std::uint8_t> Accepting;
    std::vector<TCharSet> Sets;
    bool UsesLines = false;
    bool Ok = true;
};

}  // namespace

bool BuildNfa(const std::uint8_t* program, std::size_t size, TFlipCaseFunc flip, void* flipContext,
              const TCharSet& lineSeparators, TNfa& nfa) {
    // The magic byte and at least one byte of a first node must be there, as Build starts at
    // offset 1.
    if (size < 2 || program[0] != ProgramMagic) return false;
    return TNfaBuilder(program, size, flip, flipContext, lineSeparators).Build(nfa);
}

// State numbers are kept, so state s is the same place in both automata. An edge 3 -> 5 on set 2
// becomes 5 -> 3 on set 2, and starts and accepting states change roles. Assertions are copied
// unchanged, since they test a place between chars, whichever way it is reached.
TNfa ReverseNfa(const TNfa& forward) {
    const std::size_t count = forward.StateCount();
    std::vector<std::vector<TNfaEdge>> out(count);
    for (std::size_t from = 0; from < count; ++from)
        for (std::int32_t e = forward.EdgeStart[from]; e < forward.EdgeStart[from + 1]; ++e) {
            TNfaEdge edge = forward.Edges[std::size_t(e)];
            const std::int32_t to = edge.Target;
            edge.Target = std::int32_t(from);
            out[std::size_t(to)].push_back(edge);
        }
    TNfa reverse;
    reverse.Sets = forward.Sets;
    reverse.UsesLines = forward.UsesLines;
    reverse.Accepting.assign(count, 0);
    for (const std::int32_t start : forward.Starts) reverse.Accepting[std::size_t(start)] = 1;
    for (std::size_t s = 0; s < count; ++s)
        if (forward.Accepting[s]) reverse.Starts.push_back(std::int32_t(s));
    for (const auto& edges : out) {
        reverse.EdgeStart.push_back(std::int32_t(reverse.Edges.size()));
        reverse.Edges.insert(reverse.Edges.end(), edges.begin(), edges.end());
    }
    reverse.EdgeStart.push_back(std::int32_t(reverse.Edges.size()));
    return reverse;
}

}  // namespace regexpr
