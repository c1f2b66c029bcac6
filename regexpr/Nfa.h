// The program as a plain automaton for the lazy DFA: states joined by edges
// that move on without consuming (empty edges), test the place between two
// chars (assertions) or consume one char of a set. Internal to the engine.
//
// The automaton matches every text the backtracker can match, and maybe more:
// a counted loop on a complex operand becomes a "*", a count above
// NfaMaxCopies of a simple repeat becomes "at least NfaMaxCopies". So it may
// offer a start the backtracker then refuses, never miss one it would take.
#pragma once

#include "RegExpr.h"

#include <cstdint>
#include <vector>

namespace regexpr {

// Copies of a simple repeat's operand spelt out; beyond, a loop.
constexpr std::int32_t NfaMaxCopies = 64;
// Programs needing more states run on the backtracker alone.
constexpr std::size_t NfaMaxStates = 20000;

enum class TAssert : std::uint8_t {
    TextStart,   // "^" without m
    TextEnd,     // "$" without m
    LineStart,   // "^" under m
    LineEnd,     // "$" under m
    Boundary,    // "\b"
    NotBoundary, // "\B"
};

enum class TEdgeKind : std::uint8_t { Empty, Assert, Consume };

struct TNfaEdge {
    TEdgeKind Kind = TEdgeKind::Empty;
    TAssert Assertion = TAssert::TextStart;
    std::int32_t Set = -1;      // Consume: index into TNfa::Sets
    std::int32_t Target = 0;
};

struct TNfa {
    std::vector<std::int32_t> EdgeStart;   // state s's edges: Edges[EdgeStart[s] .. EdgeStart[s + 1])
    std::vector<TNfaEdge> Edges;
    std::vector<TCharSet> Sets;
    std::vector<std::int32_t> Starts;      // where a match begins
    std::vector<std::uint8_t> Accepting;   // by state: a match ends here
    bool UsesLines = false;                // line anchors or the line-bound dot
    std::size_t StateCount() const { return Accepting.size(); }
};

// The automaton of `program` (ProgramMagic first, `size` bytes), case folds
// by `flip`; false (and `nfa` unusable) when it holds what an automaton
// cannot express (a back-reference), is damaged, or is too large.
bool BuildNfa(const std::uint8_t* program, std::size_t size, TFlipCaseFunc flip, void* flipContext,
              const TCharSet& lineSeparators, TNfa& nfa);

// The same automaton read from the end of a match to its start.
TNfa ReverseNfa(const TNfa& forward);

}  // namespace regexpr
