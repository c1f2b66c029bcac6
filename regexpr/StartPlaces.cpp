// The first places of a match: a walk over the program's first nodes with
// the set of distances from the start it may be at (one bit each), so an
// optional char or an alternation of differing widths widens the set
// instead of ending the walk. The walk ends at the first node of a width
// that varies without bound; the places from the nearest distance it may
// then be at on are unknown.

#include "StartPlaces.h"
#include "OneChar.h"
#include "Program.h"

#include <algorithm>
#include <bit>

namespace regexpr {

namespace {

using TOffsets = std::uint64_t;  // bit k: the walk may be k chars past the start
constexpr TOffsets Beyond = TOffsets(1) << MaxStartPlaces;  // past every place kept
constexpr int DeepestNesting = 32;

class TPlaceWalk {
public:
    TPlaceWalk(TStartPlaces& places, TFlipCaseFunc flip, void* context) : Places(places), Flip(flip), Context(context) {}

    // From `node` to `stop`: the offsets there, or 0 when the walk ended.
    TOffsets Walk(const std::uint8_t* node, const std::uint8_t* stop, TOffsets offsets, int depth) {
        while (node != stop) {
            if (!node || depth > DeepestNesting || offsets == Beyond) return End(offsets);
            offsets = Step(node, offsets, depth);
            if (!offsets) return 0;
        }
        return offsets;
    }

    int Known = MaxStartPlaces;  // places before this are known for every match

    // The walk ends where the offsets stand: the nearest bounds what is known.
    TOffsets End(TOffsets offsets) {
        Known = std::min(Known, std::countr_zero(offsets));
        return 0;
    }

private:
    static TOffsets Shift(TOffsets offsets, std::size_t count) {
        const TOffsets beyond = offsets & Beyond;
        if (count > MaxStartPlaces) return offsets ? Beyond : 0;
        const TOffsets shifted = (offsets & (Beyond - 1)) << count;
        return (shifted & (Beyond - 1)) | (shifted >= Beyond || beyond ? Beyond : 0);
    }

    // `set` at each place the offsets stand at, then one char on.
    TOffsets Place(const TCharSet& set, TOffsets offsets) {
        for (TOffsets at = offsets & (Beyond - 1); at; at &= at - 1) {
            TCharSet& place = Places.Sets[std::countr_zero(at)];
            for (int i = 0; i < 32; ++i) place.Bits[i] |= set.Bits[i];
        }
        return Shift(offsets, 1);
    }

    TOffsets Literal(const std::uint8_t* node, bool fold, TOffsets offsets) {
        const std::uint8_t* const chars = LiteralChars(node);
        for (std::size_t i = 0, length = LiteralLength(node); i < length && (offsets & (Beyond - 1)); ++i) {
            TCharSet set;
            set.Add(chars[i]);
            if (fold && Flip) set.Add(Flip(chars[i], Context));
            if (fold && !Flip) set.Fill();  // the other case follows the hook in force at the search
            offsets = Place(set, offsets);
        }
        return offsets;
    }

    // `min` to `max` copies of the one-char node `operand`.
    TOffsets Copies(const std::uint8_t* operand, std::int64_t min, std::int64_t max, TOffsets offsets) {
        TCharSet set;
        const std::uint8_t op = operand[0];
        if (op == OpAnyChar || op == OpAnyCharLine || (op == OpLiteralFold && !Flip)) set.Fill();
        else if (!AddNodeChars(operand, set, Flip, Context)) return End(offsets);
        for (std::int64_t i = 0; i < min && (offsets & (Beyond - 1)); ++i) offsets = Place(set, offsets);
        if (max == NoMaximum) return End(offsets);
        // Each optional copy adds the places one char on; once it adds none,
        // every further copy would place the same set at the same places:
        // a count of millions ends within the 33 places there are.
        for (std::int64_t i = min; i < max && (offsets & (Beyond - 1)); ++i) {
            const TOffsets more = offsets | Place(set, offsets);
            if (more == offsets) break;
            offsets = more;
        }
        return offsets;
    }

    // The alternation whose first branch is `node`: each branch to where they join.
    TOffsets Alternation(const std::uint8_t*& node, TOffsets offsets, int depth) {
        const std::uint8_t* last = node;
        while (NodeNext(last) && NodeNext(last)[0] == OpBranch) last = NodeNext(last);
        const std::uint8_t* const join = NodeNext(last);
        TOffsets joined = 0;
        bool ended = false;  // a branch ended the walk: the others end where they join
        for (const std::uint8_t* branch = node;; branch = NodeNext(branch)) {
            const TOffsets after = Walk(NodeOperand(branch), join, offsets, depth + 1);
            ended = ended || !after;
            joined |= after;
            if (branch == last) break;
        }
        node = join;
        return ended && joined ? End(joined) : ended ? 0 : joined;
    }

    TOffsets Step(const std::uint8_t*& node, TOffsets offsets, int depth) {
        const std::uint8_t* const next = NodeNext(node);
        switch (const std::uint8_t op = node[0]) {
        case OpBranch: return Alternation(node, offsets, depth);
        case OpLiteral:
        case OpLiteralFold: offsets = Literal(node, op == OpLiteralFold, offsets); break;
        case OpBraces:
        case OpBracesLazy: offsets = Copies(BracesOperand(node), BracesMin(node), BracesMax(node), offsets); break;
        case OpPlus:
        case OpPlusLazy: offsets = Copies(RepeatOperand(node), 1, NoMaximum, offsets); break;
        default:
            if (IsOneCharOp(op)) offsets = Copies(node, 1, 1, offsets);
            else if (!ConsumesNothing(op)) return End(offsets);  // a width that varies, or the end
            break;
        }
        node = next;
        return offsets;
    }

    TStartPlaces& Places;
    TFlipCaseFunc Flip;
    void* Context;
};

}  // namespace

void StartPlacesOf(const std::uint8_t* program, TFlipCaseFunc flip, void* flipContext, TStartPlaces& places) {
    places = TStartPlaces{};
    TPlaceWalk walk(places, flip, flipContext);
    if (const TOffsets left = walk.Walk(program + 1, nullptr, 1, 0)) walk.End(left);
    places.Count = walk.Known;
}

void LiteralPlaces(const std::uint8_t* text, std::size_t length, TFlipCaseFunc flip, void* flipContext,
                   TStartPlaces& places) {
    places = TStartPlaces{};
    places.Count = int(std::min<std::size_t>(length, MaxStartPlaces));
    for (int i = 0; i < places.Count; ++i) {
        places.Sets[i].Add(text[i]);
        if (flip) places.Sets[i].Add(flip(text[i], flipContext));
    }
}

}  // namespace regexpr
