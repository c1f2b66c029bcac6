// The lazy DFA (design in LazyDfa.h). Its cache is sized once when it is
// built, so a search allocates nothing: a full cache is cleared and refilled.

#include "LazyDfa.h"

#include <algorithm>
#include <bit>

namespace regexpr {

namespace {

constexpr std::uint8_t MatchFlag = 1;    // a match ended (forward) or began (backward) at the place
constexpr std::uint8_t StoppedFlag = 2;  // no new thread starts
constexpr std::uint8_t DeadFlag = 4;     // no thread left and none to start
constexpr std::uint8_t IdleFlag = 8;     // no thread left, new ones may start
constexpr std::uint8_t SpecialFlags = MatchFlag | DeadFlag | IdleFlag;

// Clears of a search's cache after which a search that made more than one
// state per this many chars read gives up.
constexpr std::size_t ClearsBeforeGivingUp = 3;
constexpr std::size_t CharsPerState = 10;
// A side's cache must hold at least this many states to be worth having.
constexpr std::size_t FewestStates = 16;
// Skips to the next candidate shorter than this many chars do not pay for
// the call; after SkipsJudged of them, mostly short, the forward pass reads
// on through idle places instead.
constexpr std::ptrdiff_t ShortSkip = 16;
constexpr std::uint32_t SkipsJudged = 64;

}  // namespace

bool TLazyDfa::Build(const std::uint8_t* program, std::size_t size, const TDfaSettings& settings,
                     std::size_t memoryLimit) {
    MemoryLimit = memoryLimit;
    SkipIdle = true;
    ShortSkips = LongSkips = 0;
    if (!BuildNfa(program, size, settings.Flip, settings.FlipContext, settings.LineSeparators, Ahead.Nfa))
        return false;
    // The line tests read one char on each side of a place, which holds
    // only when both chars of the pair are separators themselves (CR LF).
    if (Ahead.Nfa.UsesLines && settings.Paired &&
        !(settings.LineSeparators.Has(settings.PairHead) && settings.LineSeparators.Has(settings.PairTail)))
        return false;
    Back.Nfa = ReverseNfa(Ahead.Nfa);
    Ahead.Forward = true;
    Back.Forward = false;

    // Byte classes: chars no set, assertion or candidate test tells apart.
    std::vector<TCharSet> splits = Ahead.Nfa.Sets;
    splits.push_back(settings.WordChars);
    splits.push_back(settings.LineSeparators);
    splits.push_back(settings.Candidates);
    if (settings.Paired) {
        TCharSet head, tail;
        head.Add(settings.PairHead);
        tail.Add(settings.PairTail);
        splits.push_back(head);
        splits.push_back(tail);
    }
    std::fill(std::begin(ClassOf), std::end(ClassOf), std::uint8_t(0));
    int classes = 1;
    std::vector<int> renumber;
    for (const TCharSet& set : splits) {
        renumber.assign(std::size_t(classes) * 2, -1);
        int made = 0;
        for (int c = 0; c < 256; ++c) {
            int& id = renumber[std::size_t(ClassOf[c]) * 2 + set.Has((unsigned char)c)];
            if (id < 0) id = made++;
            ClassOf[c] = std::uint8_t(id);
        }
        classes = made;
    }
    Boundary = std::uint16_t(classes);
    // Rows a power of two wide: a row's state is a shift away.
    StrideShift = std::bit_width(unsigned(classes));
    Stride = 1 << StrideShift;
    Example.assign(std::size_t(Stride), 0);
    for (int c = 255; c >= 0; --c) Example[ClassOf[c]] = (unsigned char)c;
    auto table = [&](auto test) {
        std::vector<std::uint8_t> flags(std::size_t(Stride), 0);
        for (int k = 0; k < classes; ++k) flags[std::size_t(k)] = test(Example[std::size_t(k)]);
        return flags;
    };
    IsWord = table([&](unsigned char c) { return settings.WordChars.Has(c); });
    IsSeparator = table([&](unsigned char c) { return settings.LineSeparators.Has(c); });
    IsHead = table([&](unsigned char c) { return settings.Paired && c == settings.PairHead; });
    IsTail = table([&](unsigned char c) { return settings.Paired && c == settings.PairTail; });
    IsCandidate = table([&](unsigned char c) { return settings.Candidates.Has(c); });
    IsCandidate[Boundary] = settings.Candidates.Has(0);

    for (TSide* side : {&Ahead, &Back}) {
        const std::size_t budget = MemoryLimit / 2;
        const std::size_t perState = sizeof(TState) + std::size_t(Stride) * 4 + 8 * 4 + 2 * 4;
        const std::size_t states = budget / perState;
        if (states < FewestStates) return false;
        side->Table.assign(std::bit_ceil(states * 2), -1);
        side->States.clear();
        side->Next.clear();
        side->Lists.clear();
        side->States.reserve(states + 1);
        side->Next.reserve((states + 1) * std::size_t(Stride));
        side->Lists.reserve(budget / 4);
        side->Seen.assign(side->Nfa.StateCount(), 0);
        side->Added.assign(side->Nfa.StateCount(), 0);
        side->InitialOf.assign(std::size_t(Stride), -1);
        side->Stack.reserve(side->Nfa.Edges.size() + side->Nfa.StateCount() + 1);
        side->Scratch.reserve(side->Nfa.StateCount() + 1);
        side->Stamp = 0;
    }
    return true;
}

bool TLazyDfa::Holds(const TSide& side, std::int32_t set, std::uint16_t cls) const {
    return cls != Boundary && side.Nfa.Sets[std::size_t(set)].Has(Example[cls]);
}

// The assertions, by the classes of the chars left and right of the place.
bool TLazyDfa::AssertionHolds(TAssert what, std::uint16_t left, std::uint16_t right) const {
    switch (what) {
    case TAssert::TextStart: return left == Boundary;
    case TAssert::TextEnd: return right == Boundary;
    case TAssert::LineStart: return left == Boundary || (IsSeparator[left] && !(IsHead[left] && IsTail[right]));
    case TAssert::LineEnd: return right == Boundary || (IsSeparator[right] && !(IsHead[left] && IsTail[right]));
    case TAssert::Boundary: return IsWord[left] != IsWord[right];
    case TAssert::NotBoundary: return IsWord[left] == IsWord[right];
    }
    return false;
}

void TLazyDfa::Clear(TSide& side) {
    std::fill(side.Table.begin(), side.Table.end(), -1);
    side.States.clear();
    side.Next.clear();
    side.Lists.clear();
    std::fill(side.InitialOf.begin(), side.InitialOf.end(), -1);
    ++side.Clears;
    const auto read = std::size_t(ScanAt > ScanFrom ? ScanAt - ScanFrom : 0);
    if (Ahead.Clears + Back.Clears > ClearsBeforeGivingUp && read < CharsPerState * StatesMade) GaveUp = true;
}

// The state with this list and these flags, made when new; -1 when the
// cache had to be cleared and the search gave up.
std::int32_t TLazyDfa::Intern(TSide& side, const std::int32_t* list, std::int32_t length, std::uint16_t before,
                              std::uint8_t flags) {
    if (length == 0) flags |= flags & StoppedFlag ? DeadFlag : IdleFlag;
    std::uint64_t hash = 1469598103934665603ull ^ (std::uint64_t(before) << 8 | flags);
    for (std::int32_t i = 0; i < length; ++i) hash = (hash ^ std::uint32_t(list[i])) * 1099511628211ull;
    const std::size_t mask = side.Table.size() - 1;
    std::size_t slot = std::size_t(hash ^ (hash >> 29)) & mask;
    for (;; slot = (slot + 1) & mask) {
        const std::int32_t id = side.Table[slot];
        if (id < 0) break;
        const TState& state = side.States[std::size_t(id)];
        if (state.Before == before && state.Flags == flags && state.ListLength == length &&
            std::equal(list, list + length, side.Lists.begin() + state.ListAt))
            return id;
    }
    const std::size_t used = side.States.size() * sizeof(TState) + side.Next.size() * 4 + side.Lists.size() * 4 +
                             side.Table.size() * 4;
    const std::size_t needed = sizeof(TState) + std::size_t(Stride) * 4 + std::size_t(length) * 4;
    if (used + needed > MemoryLimit / 2 || side.States.size() + 1 >= side.States.capacity() ||
        side.States.size() * 2 >= side.Table.size() || side.Lists.size() + std::size_t(length) > side.Lists.capacity()) {
        // The list may live in the cache being cleared: keep a copy.
        if (list != side.Scratch.data()) side.Scratch.assign(list, list + length);
        Clear(side);
        if (GaveUp) return -1;
        return Intern(side, side.Scratch.data(), length, before, flags & (MatchFlag | StoppedFlag));
    }
    const auto id = std::int32_t(side.States.size());
    side.States.push_back(TState{std::int32_t(side.Lists.size()), length, before, flags});
    side.Lists.insert(side.Lists.end(), list, list + length);
    side.Next.insert(side.Next.end(), std::size_t(Stride), -1);
    side.Table[slot] = id;
    ++StatesMade;
    return id;
}

std::int32_t TLazyDfa::Initial(TSide& side, std::uint16_t before, const std::int32_t* list, std::int32_t length) {
    std::int32_t& known = side.InitialOf[before];
    if (known < 0) known = Intern(side, list, length, before, side.Forward ? 0 : StoppedFlag);
    return known;
}

// The state after the char of class `cls` (Boundary: the closure at the
// end, which only tells whether a match is there); -1 after giving up.
std::int32_t TLazyDfa::Transition(TSide& side, std::int32_t id, std::uint16_t cls) {
    const TState from = side.States[std::size_t(id)];
    const TNfa& nfa = side.Nfa;
    const std::uint16_t left = side.Forward ? from.Before : cls, right = side.Forward ? cls : from.Before;
    if (++side.Stamp == 0) {
        std::fill(side.Seen.begin(), side.Seen.end(), 0);
        std::fill(side.Added.begin(), side.Added.end(), 0);
        side.Stamp = 1;
    }
    const std::uint32_t stamp = side.Stamp;
    side.Scratch.clear();
    bool matched = false;
    const bool restart = side.Forward && !(from.Flags & StoppedFlag) && IsCandidate[cls];
    // A match found backward counts only at a place where the search would try one.
    const bool acceptHere = side.Forward || IsCandidate[from.Before];

    const std::int32_t seeds = from.ListLength + (restart ? std::int32_t(nfa.Starts.size()) : 0);
    for (std::int32_t k = 0; k < seeds && !(matched && side.Forward); ++k) {
        const std::int32_t seed = k < from.ListLength ? side.Lists[std::size_t(from.ListAt + k)]
                                                      : nfa.Starts[std::size_t(k - from.ListLength)];
        side.Stack.clear();
        side.Stack.push_back(seed);
        while (!side.Stack.empty()) {
            const std::int32_t u = side.Stack.back();
            side.Stack.pop_back();
            if (side.Seen[std::size_t(u)] == stamp) continue;
            side.Seen[std::size_t(u)] = stamp;
            if (nfa.Accepting[std::size_t(u)] && acceptHere) {
                matched = true;
                // Every thread after this one began later: drop them.
                if (side.Forward) break;
            }
            const std::int32_t first = nfa.EdgeStart[std::size_t(u)], last = nfa.EdgeStart[std::size_t(u) + 1];
            for (std::int32_t e = first; e < last; ++e) {
                const TNfaEdge& edge = nfa.Edges[std::size_t(e)];
                if (edge.Kind != TEdgeKind::Consume || !Holds(side, edge.Set, cls)) continue;
                if (side.Added[std::size_t(edge.Target)] == stamp) continue;
                side.Added[std::size_t(edge.Target)] = stamp;
                side.Scratch.push_back(edge.Target);
            }
            // Pushed last first, so that the first edge is followed first.
            for (std::int32_t e = last - 1; e >= first; --e) {
                const TNfaEdge& edge = nfa.Edges[std::size_t(e)];
                if (edge.Kind == TEdgeKind::Empty ||
                    (edge.Kind == TEdgeKind::Assert && AssertionHolds(edge.Assertion, left, right)))
                    side.Stack.push_back(edge.Target);
            }
        }
    }
    std::uint8_t flags = side.Forward ? std::uint8_t(from.Flags & StoppedFlag) : StoppedFlag;
    if (matched) flags |= MatchFlag | StoppedFlag;
    const std::size_t clears = side.Clears;
    const std::int32_t to = Intern(side, side.Scratch.data(), std::int32_t(side.Scratch.size()), cls, flags);
    if (to < 0) return -1;
    // After a clear the state `id` is gone; only a kept one learns the way.
    if (side.Clears == clears) side.Next[std::size_t(id) * std::size_t(Stride) + cls] = Tagged(side, to);
    return to;
}

// How a transition to `id` is kept in Next: its row, or for a state the
// passes must look at (a match, no thread left) -2 - its row, so that the
// hot loop follows known transitions with one load and one sign test.
std::int32_t TLazyDfa::Tagged(const TSide& side, std::int32_t id) const {
    const std::int32_t row = id << StrideShift;
    const std::uint8_t special = SkipIdle ? SpecialFlags : SpecialFlags & ~IdleFlag;
    return side.States[std::size_t(id)].Flags & special ? -2 - row : row;
}

std::uint16_t TLazyDfa::ClassBefore(const char* inputStart, const char* at) const {
    return at == inputStart ? Boundary : ClassOf[(unsigned char)at[-1]];
}

const char* TLazyDfa::ForwardPass(const char* inputStart, const char* inputEnd, const char* from,
                                  TCandidateFinder candidates) {
    TSide& side = Ahead;
    const char* p = from;
    const char* end = nullptr;  // of the last match seen
    std::int32_t state = -1;
    for (;;) {
        if (state < 0 || ((side.States[std::size_t(state)].Flags & IdleFlag) && SkipIdle)) {
            // No thread alive: go straight to the next candidate, while the
            // candidates lie far enough apart for that to pay.
            const char* const candidate = candidates.Next(candidates.Context, p);
            if (SkipIdle && candidate - p >= ShortSkip) {
                ++LongSkips;
            } else if (SkipIdle && ++ShortSkips > SkipsJudged && ShortSkips > 4 * LongSkips) {
                // Idle states are tagged for the skip: made again untagged.
                SkipIdle = false;
                for (TSide* each : {&Ahead, &Back}) {
                    Clear(*each);
                    --each->Clears;
                }
            }
            p = candidate;
            if (p == inputEnd && !IsCandidate[Boundary]) return end;
            ScanAt = p;
            state = Initial(side, ClassBefore(inputStart, p), nullptr, 0);
            if (state < 0) return nullptr;
        }
        // The hot loop: known transitions to states that need no look.
        const std::int32_t* const next = side.Next.data();
        std::int32_t row = state << StrideShift;
        std::int32_t tagged = 0;
        const auto* q = reinterpret_cast<const unsigned char*>(p);
        const auto* const last = reinterpret_cast<const unsigned char*>(inputEnd);
        // Four chars a round while no special state comes up; the rest one by one.
        while (last - q >= 4) {
            const std::int32_t t0 = next[row + ClassOf[q[0]]];
            if (t0 < 0) break;
            const std::int32_t t1 = next[t0 + ClassOf[q[1]]];
            if (t1 < 0) {
                row = t0, q += 1;
                break;
            }
            const std::int32_t t2 = next[t1 + ClassOf[q[2]]];
            if (t2 < 0) {
                row = t1, q += 2;
                break;
            }
            const std::int32_t t3 = next[t2 + ClassOf[q[3]]];
            if (t3 < 0) {
                row = t2, q += 3;
                break;
            }
            row = t3, q += 4;
        }
        while (q < last && (tagged = next[row + ClassOf[*q]]) >= 0) {
            row = tagged;
            ++q;
        }
        p = reinterpret_cast<const char*>(q);
        state = row >> StrideShift;
        const std::uint16_t cls = p == inputEnd ? Boundary : ClassOf[(unsigned char)*p];
        std::int32_t to;
        if (p < inputEnd && tagged < -1) {
            to = (-2 - tagged) >> StrideShift;
        } else {
            ScanAt = p;
            to = Transition(side, state, cls);
            if (to < 0) return nullptr;
        }
        const std::uint8_t flags = side.States[std::size_t(to)].Flags;
        // At the end of the subject the closure only tells whether a match ends there.
        if (p == inputEnd) return flags & MatchFlag ? inputEnd : end;
        ++p;
        state = to;
        if (flags & MatchFlag) end = p - 1;
        if (flags & DeadFlag) return end;
    }
}

const char* TLazyDfa::BackwardPass(const char* inputStart, const char* from, const char* end, const char* inputEnd) {
    TSide& side = Back;
    const std::uint16_t atEnd = end == inputEnd ? Boundary : ClassOf[(unsigned char)*end];
    std::int32_t state = Initial(side, atEnd, side.Nfa.Starts.data(), std::int32_t(side.Nfa.Starts.size()));
    if (state < 0) return nullptr;
    const char* best = nullptr;
    for (const char* p = end;; --p) {
        const std::uint16_t cls = ClassBefore(inputStart, p);
        const std::int32_t tagged = side.Next[std::size_t(state) * std::size_t(Stride) + cls];
        const std::int32_t to = tagged >= 0  ? tagged >> StrideShift
                                : tagged < -1 ? (-2 - tagged) >> StrideShift
                                              : Transition(side, state, cls);
        if (to < 0) return nullptr;
        const std::uint8_t flags = side.States[std::size_t(to)].Flags;
        if (flags & MatchFlag) best = p;
        if (p == from || (flags & DeadFlag)) return best;
        state = to;
    }
}

TLazyDfa::TResult TLazyDfa::FindStart(const char* inputStart, const char* inputEnd, const char* from,
                                      TCandidateFinder candidates, const char*& start) {
    GaveUp = false;
    ScanFrom = ScanAt = from;
    StatesMade = 0;
    Ahead.Clears = Back.Clears = 0;
    const char* const end = ForwardPass(inputStart, inputEnd, from, candidates);
    if (GaveUp) return TResult::GaveUp;
    if (!end) return TResult::None;
    start = BackwardPass(inputStart, from, end, inputEnd);
    if (GaveUp || !start) return TResult::GaveUp;
    return TResult::Found;
}

}  // namespace regexpr
