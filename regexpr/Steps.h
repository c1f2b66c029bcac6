// The program as the walk runs it: one step per node the walk can reach,
// each with its operands decoded and the step the walk goes on to in the
// step itself, so that running a node costs its own test and a jump.
// Translated once per program from the byte program and the matcher's
// tables (MatchTables.cpp). Internal to the engine.
#pragma once

#include "RegExpr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace regexpr {

// What the tables know of a simple repeat.
struct TRepeatFacts {
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t Peek = -1;                  // the char its continuation begins with, -1: any
    std::int32_t RunTable = -1;              // its operand's run table (offset in the run tables), -1: none
    bool Greedy = true;
    bool Free = false;                       // its continuation reaches the end freely
};

enum class TStepKind : std::uint8_t {
    End,
    Raise,             // a node the walk cannot run: raises Number when reached
    Nothing,           // goes on at Next (an empty node, a lone alternative, an inert loop-back)
    Char,              // a one-char literal: Arg
    Literal,           // Data: the chars, NUL-terminated; Number: how many
    LiteralFold,
    AnyChar,
    Digit,
    NonDigit,
    TinySet,           // Data: the three members
    TinySetNot,
    SetTable,          // Data: the set's run table (256 entries, 1 = member)
    SetBits,           // Data: the set's 32-byte bitmap
    BackRef,           // Data: the node
    LineStart,
    LineEnd,
    LineStartMulti,
    LineEndMulti,
    AnyCharLine,
    WordBoundary,
    NotWordBoundary,
    Group,             // Arg: the slot, 0..14 starts, 15..29 ends
    Branch,            // a chain's alternative: Table (nullptr: may match anywhere), Alt, NextBranch
    Repeat,            // a simple repeat: Min, Max, Peek, Greedy, Free, Table (run table) or Data (operand node)
    RepeatFree,        // a greedy simple repeat whose continuation cannot fail
    Back,              // a loop-back with an exit: Number its mark, Alt the exit's work
    Loop,              // a counted loop's end: Min, Max, Greedy, Alt the body
    LoopEntry,
};

struct TStep {
    TStepKind Kind = TStepKind::Raise;
    std::uint8_t Arg = 0;
    bool Greedy = false;
    bool Free = false;
    std::int32_t Number = 0;
    std::int32_t Min = 0;
    std::int32_t Max = 0;
    std::int32_t Peek = -1;
    const TStep* Next = nullptr;             // where the walk goes on after this step succeeds
    const TStep* Alt = nullptr;
    const TStep* NextBranch = nullptr;       // nullptr: the chain's last alternative
    const std::uint8_t* Data = nullptr;
    const std::uint8_t* Table = nullptr;
};

// The matcher's tables the translation reads, by program offset as the
// matcher keeps them.
struct TStepTables {
    const std::uint8_t* Program = nullptr;
    std::int32_t Size = 0;
    const std::int32_t* NodeSlot = nullptr;
    const std::int32_t* NodeFollow = nullptr;
    const std::uint8_t* RunTables = nullptr;
    const std::uint8_t* BranchTables = nullptr;
    const TRepeatFacts* RepeatFacts = nullptr;
};

class TSteps {
public:
    // Translates every node a walk can reach from the nodes laid out in the
    // program, and those nodes themselves. The steps point into the program,
    // the run tables and the first-char sets, which must outlive them.
    void Build(const TStepTables& tables, std::int32_t nodesEnd);
    void Clear();

    // The step of the node at `offset`; a place outside the program raises.
    const TStep* At(std::ptrdiff_t offset) const {
        if (offset < 0 || offset >= std::ptrdiff_t(StepAt.size()) || StepAt[std::size_t(offset)] < 0)
            return &Steps[OutsideStep];
        return &Steps[std::size_t(StepAt[std::size_t(offset)])];
    }
    // Steps by index, for the backtracking stack.
    const TStep* Base() const { return Steps.data(); }
    std::int32_t IndexOf(const TStep* step) const { return std::int32_t(step - Steps.data()); }

private:
    static constexpr std::size_t OutsideStep = 1;

    std::int32_t Require(std::ptrdiff_t offset, std::int32_t size);

    std::vector<TStep> Steps;                    // 0: offset 0 (nothing follows), 1: outside the program
    std::vector<std::int32_t> StepAt;            // by program offset, -1: none
    std::vector<std::ptrdiff_t> Offsets;         // by step: its node, while the steps are made
};

}  // namespace regexpr
