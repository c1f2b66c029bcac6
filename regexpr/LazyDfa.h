// The lazy DFA: finds where the leftmost match begins in one pass forward
// (to the end of a match from the leftmost start) and one pass back (from
// that end to the start), its states made from the automaton (Nfa.h) as the
// text needs them and kept in a cache of fixed size. Internal to the engine.
//
// A DFA state is an ordered list of automaton states (the threads alive at a
// place, those from earlier starts first) with the class of the char before
// the place (assertions look at it) and two flags: a match ended at the place
// (Match), no new thread starts (Stopped). The forward pass starts a thread
// at each candidate place until a match is seen, then drops every thread
// after the one that matched (all of them began later) and runs on until no
// thread is left: the last match it saw began at the leftmost start. The
// backward pass, from that match's end, finds the leftmost candidate place at
// which a match to that end begins, which is that start.
#pragma once

#include "Nfa.h"

#include <cstdint>
#include <vector>

namespace regexpr {

// What the DFA's states depend on besides the program.
struct TDfaSettings {
    TFlipCaseFunc Flip = nullptr;
    void* FlipContext = nullptr;
    TCharSet WordChars;
    TCharSet LineSeparators;
    bool Paired = false;
    unsigned char PairHead = 0, PairTail = 0;
    TCharSet Candidates;   // the chars a match may begin with (NUL: at the end)
};

// Where the next candidate place at or after a place is (the search
// driver's start strategy); the subject's end when none is left.
struct TCandidateFinder {
    const char* (*Next)(void* context, const char* from) = nullptr;
    void* Context = nullptr;
};

class TLazyDfa {
public:
    // False when the program cannot be run by a DFA with these settings.
    bool Build(const std::uint8_t* program, std::size_t size, const TDfaSettings& settings, std::size_t memoryLimit);

    enum class TResult { Found, None, GaveUp };
    // The leftmost candidate place at or after `from` where a match of the
    // automaton begins (`start`). GaveUp: the cache was cleared too often for
    // the text read; nothing is known.
    TResult FindStart(const char* inputStart, const char* inputEnd, const char* from, TCandidateFinder candidates,
                      const char*& start);

private:
    struct TState {
        std::int32_t ListAt = 0;      // in Lists
        std::int32_t ListLength = 0;
        std::uint16_t Before = 0;     // the class of the char before the place
        std::uint8_t Flags = 0;
    };
    // Per direction: the automaton and its cache of states.
    struct TSide {
        TNfa Nfa;
        bool Forward = true;
        std::vector<TState> States;
        std::vector<std::int32_t> Next;      // by state * Stride + class; -1 = not made yet
        std::vector<std::int32_t> Lists;
        std::vector<std::int32_t> Table;     // hash of the states, -1 = empty slot
        std::vector<std::uint32_t> Seen;     // by automaton state, == Stamp: in the closure being made
        std::vector<std::uint32_t> Added;    // ... == Stamp: in the next state's list
        std::vector<std::int32_t> Stack, Scratch;
        std::vector<std::int32_t> InitialOf;  // by the class before the place: the state with no thread, -1: not made
        std::uint32_t Stamp = 0;
        std::size_t Clears = 0;
    };

    std::int32_t Transition(TSide& side, std::int32_t state, std::uint16_t cls);
    std::int32_t Intern(TSide& side, const std::int32_t* list, std::int32_t length, std::uint16_t before,
                        std::uint8_t flags);
    void Clear(TSide& side);
    bool Holds(const TSide& side, std::int32_t set, std::uint16_t cls) const;
    bool AssertionHolds(TAssert what, std::uint16_t left, std::uint16_t right) const;
    std::uint16_t ClassBefore(const char* inputStart, const char* at) const;
    std::int32_t Tagged(const TSide& side, std::int32_t id) const;
    std::int32_t Initial(TSide& side, std::uint16_t before, const std::int32_t* list, std::int32_t length);
    // Ends: the end of a match from the leftmost start, or nullptr.
    const char* ForwardPass(const char* inputStart, const char* inputEnd, const char* from,
                            TCandidateFinder candidates);
    const char* BackwardPass(const char* inputStart, const char* from, const char* end, const char* inputEnd);

    std::size_t MemoryLimit = 0;
    std::uint8_t ClassOf[256] = {};
    std::uint16_t Boundary = 0;              // the class of the subject's start and end; also the class count
    std::int32_t Stride = 0;                 // classes and the boundary, rounded up to a power of two
    int StrideShift = 0;
    std::vector<unsigned char> Example;      // a char of each class
    std::vector<std::uint8_t> IsWord, IsSeparator, IsHead, IsTail, IsCandidate;
    TSide Ahead, Back;
    bool GaveUp = false;
    const char* ScanFrom = nullptr;          // for the give-up rule: where this search began
    const char* ScanAt = nullptr;            // ... and how far it has read
    std::size_t StatesMade = 0;
    // Whether the forward pass skips idle stretches with the candidate
    // finder: on until most skips turn out short.
    bool SkipIdle = true;
    std::uint32_t ShortSkips = 0, LongSkips = 0;
};

}  // namespace regexpr
