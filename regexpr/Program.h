// The engine's program format and the vocabulary to read and write it: the
// opcodes, the parse flags, the program's integers and one accessor for every
// field a node holds. Internal to the engine (and its white-box tests); callers
// of TRegExpr need only RegExpr.h.
//
// ---------------------------------------------------------------------------
// The program format
// ---------------------------------------------------------------------------
//
// One contiguous byte buffer, nothing else: no length field, no trailer.
//
//   offset 0   ProgramMagic (216)
//   offset 1   the first node, always an OpBranch (first top-level alternative)
//
// Every node starts with a 5-byte head:
//
//   +0  opcode            1 byte, unsigned
//   +1  next-offset       4 bytes, signed, little-endian, unaligned: address of
//                         the following node minus the address of this node's
//                         opcode byte; 0 = no node follows. Only OpBack has a
//                         negative one.
//
// Operands follow the head directly (all integers signed 32-bit little-endian,
// unaligned). "Simple" nodes match exactly one character (or one copy of a
// group's text for a back-reference) and may be the operand of a simple repeat.
//
//       no  name               operand after the head                      simple   size
//   ------  -----------------  ------------------------------------------  -------  ------------
//        0  OpEnd              -                                                    5
//        1  OpLineStart        - ("^" without m, "\A")                              5
//        2  OpLineEnd          - ("$" without m, "\Z")                              5
//        3  OpAnyChar          - ("." under s)                             simple   5
//        6  OpBranch           - the alternative starts at +5                       5
//        7  OpBack             - negative next-offset (loop-back)                   5
//        8  OpLiteral          chars, then NUL                             simple*  6 + length
//        9  OpEmpty            -                                                    5
//       10  OpStar             operand node at +5                                   5 + operand
//       11  OpPlus             operand node at +5                                   5 + operand
//       12  OpDigit            -                                           simple   5
//       13  OpNonDigit         -                                           simple   5
//       18  OpBraces           min at +5, max at +9, operand node at +13            13 + operand
//       19  OpComment          - (comments, modifier groups, x blanks)              5
//       20  OpLiteralFold      chars as written, then NUL                  simple*  6 + length
//       23  OpLoopEntry        - next-offset leads to its loop node                 5
//       24  OpLoop             min at +5, max at +9, body-offset at +13             17
//       25  OpTinySet          3 members ascending, largest repeated       simple   8
//       26  OpTinySetNot       3 excluded chars, laid out as OpTinySet     simple   8
//       27  OpCharSet          32-byte bitmap: bit c%8 of byte c/8         simple   37
//       28  OpBackRef          group number 1..9 (1 byte)                  simple   6
//       29  OpBackRefFold      group number 1..9 (1 byte)                  simple   6
//       30  OpStarLazy         operand node at +5                                   5 + operand
//       31  OpPlusLazy         operand node at +5                                   5 + operand
//       32  OpBracesLazy       as OpBraces (lazy "?" is {0,1})                      13 + operand
//       33  OpLoopLazy         as OpLoop                                            17
//       34  OpLineStartMulti   - ("^" under m with separators)                      5
//       35  OpLineEndMulti     - ("$" under m with separators)                      5
//       36  OpAnyCharLine      - ("." without s; not simple)                        5
//       37  OpWordBoundary     -                                                    5
//       38  OpNotWordBoundary  -                                                    5
//   40..53  OpOpen + n         - group n = opcode - 39, n = 1..14                   5
//   55..68  OpClose + n        - group n = opcode - 54                              5
//
//   (* a literal is simple when it holds one char.)
//
// The numbers 4, 5, 14-17, 21, 22, 39, 54 and everything above 68 never stand
// in a program; meeting one means the program is corrupt (error 1001).
//
// The operand of a simple repeat is one whole simple node whose own
// next-offset stays 0 and is never followed. A counted loop on a complex
// operand is laid out as
//
//   OpLoopEntry (next -> loop node), body..., (body's last node -> loop node),
//   OpLoop/OpLoopLazy (body-offset = body's first node - loop node, negative;
//                      next -> what follows the loop)
//
// Maximum counts use NoMaximum (0x7FFFFFFE) for "no maximum".
// ---------------------------------------------------------------------------

#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace regexpr {

// Opcode numbers are part of the program format and never change.
enum TOpCode : std::uint8_t {
    OpEnd = 0,
    OpLineStart = 1,
    OpLineEnd = 2,
    OpAnyChar = 3,
    OpBranch = 6,
    OpBack = 7,
    OpLiteral = 8,
    OpEmpty = 9,
    OpStar = 10,
    OpPlus = 11,
    OpDigit = 12,
    OpNonDigit = 13,
    OpBraces = 18,
    OpComment = 19,
    OpLiteralFold = 20,
    OpLoopEntry = 23,
    OpLoop = 24,
    OpTinySet = 25,
    OpTinySetNot = 26,
    OpCharSet = 27,
    OpBackRef = 28,
    OpBackRefFold = 29,
    OpStarLazy = 30,
    OpPlusLazy = 31,
    OpBracesLazy = 32,
    OpLoopLazy = 33,
    OpLineStartMulti = 34,
    OpLineEndMulti = 35,
    OpAnyCharLine = 36,
    OpWordBoundary = 37,
    OpNotWordBoundary = 38,
    OpOpen = 39,   // OpOpen + n opens group n (1..14); 39 itself is never emitted
    OpClose = 54,  // OpClose + n closes group n (1..14); 54 itself is never emitted
};

inline constexpr std::uint8_t ProgramMagic = 216;
inline constexpr int NodeHeadSize = 5;          // opcode + next-offset
inline constexpr int BracesHeadSize = 13;       // head + minimum + maximum
inline constexpr int LoopNodeSize = 17;         // head + minimum + maximum + body-offset
inline constexpr int CharSetBytes = 32;         // an OpCharSet's bitmap
// "No maximum": in a program's counts, and wherever the engine bounds a
// repeat that states none.
inline constexpr std::int32_t NoMaximum = 0x7FFFFFFE;
inline constexpr int LastGroup = 14;            // groups are numbered 1..14

// ParseFlags reported by the parse routines.
inline constexpr std::uint32_t HasWidth = 1;
inline constexpr std::uint32_t Simple = 2;
inline constexpr std::uint32_t StartsWithRepeat = 4;

// The chars that end a literal run.
inline constexpr char MetaChars[] = "^$.[()|?+*\\{";

// Program integers: signed 32-bit, little-endian, unaligned. A little-endian
// host copies them as they are (one load or store on the matcher's hot path);
// any other host assembles them byte by byte.
inline std::int32_t ReadInt32(const std::uint8_t* at) {
    if constexpr (std::endian::native == std::endian::little) {
        std::int32_t value;
        std::memcpy(&value, at, 4);
        return value;
    } else {
        return std::int32_t(std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 |
                            std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24);
    }
}
inline void WriteInt32(std::uint8_t* at, std::int32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, 4);
    } else {
        const auto bits = std::uint32_t(value);
        for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(bits >> (8 * i));
    }
}

// --- Node accessors: the only code that knows where a field sits -------------
// Templates over the byte type, so that a const program gives const nodes.

template <typename Byte>
concept ProgramByte = std::is_same_v<std::remove_const_t<Byte>, std::uint8_t>;

// The following node, or nullptr when the next-offset is 0.
template <ProgramByte Byte>
Byte* NodeNext(Byte* node) {
    const std::int32_t offset = ReadInt32(node + 1);
    return offset ? node + offset : nullptr;
}
inline void SetNodeNext(std::uint8_t* node, std::uint8_t* target) {
    WriteInt32(node + 1, target ? std::int32_t(target - node) : 0);
}

// What follows the head: an alternative (OpBranch), a literal's chars, a set,
// a back-reference's group number, a star's or plus's operand node.
template <ProgramByte Byte>
Byte* NodeOperand(Byte* node) { return node + NodeHeadSize; }

// OpLiteral / OpLiteralFold: the NUL-terminated chars.
inline const std::uint8_t* LiteralChars(const std::uint8_t* node) { return node + NodeHeadSize; }
inline std::size_t LiteralLength(const std::uint8_t* node) {
    return std::strlen(reinterpret_cast<const char*>(node + NodeHeadSize));
}

// OpBraces / OpBracesLazy: the bounds and the repeated simple node.
inline std::int32_t BracesMin(const std::uint8_t* node) { return ReadInt32(node + NodeHeadSize); }
inline std::int32_t BracesMax(const std::uint8_t* node) { return ReadInt32(node + NodeHeadSize + 4); }
inline void SetBracesBounds(std::uint8_t* node, std::int32_t min, std::int32_t max) {
    WriteInt32(node + NodeHeadSize, min);
    WriteInt32(node + NodeHeadSize + 4, max);
}
template <ProgramByte Byte>
Byte* BracesOperand(Byte* node) { return node + BracesHeadSize; }

// OpLoop / OpLoopLazy: the bounds (laid out as a braces node's) and the body.
inline std::int32_t LoopMin(const std::uint8_t* node) { return ReadInt32(node + NodeHeadSize); }
inline std::int32_t LoopMax(const std::uint8_t* node) { return ReadInt32(node + NodeHeadSize + 4); }
template <ProgramByte Byte>
Byte* LoopBody(Byte* node) { return node + ReadInt32(node + NodeHeadSize + 8); }

// The node a simple repeat (star, plus, braces, lazy or not) repeats.
template <ProgramByte Byte>
Byte* RepeatOperand(Byte* node) {
    return node[0] == OpBraces || node[0] == OpBracesLazy ? BracesOperand(node) : NodeOperand(node);
}

inline bool IsOpenOp(std::uint8_t op) { return op > OpOpen && op < OpClose; }
inline bool IsCloseOp(std::uint8_t op) { return op > OpClose && op <= OpClose + LastGroup; }
// A node that matches one char of a set (the dot included).
inline bool IsOneCharOp(std::uint8_t op) {
    return op == OpAnyChar || op == OpAnyCharLine || op == OpDigit || op == OpNonDigit || op == OpTinySet ||
           op == OpTinySetNot || op == OpCharSet;
}

// A node that consumes nothing and always goes on to its next: a group's
// bounds, an empty node, a comment, an assertion.
inline bool ConsumesNothing(std::uint8_t op) {
    switch (op) {
    case OpEmpty:
    case OpComment:
    case OpLineStart:
    case OpLineStartMulti:
    case OpLineEnd:
    case OpLineEndMulti:
    case OpWordBoundary:
    case OpNotWordBoundary: return true;
    default: return IsOpenOp(op) || IsCloseOp(op);
    }
}
inline bool IsSimpleRepeatOp(std::uint8_t op) {
    return op == OpStar || op == OpPlus || op == OpBraces || op == OpStarLazy || op == OpPlusLazy ||
           op == OpBracesLazy;
}

// The whole size of the node that starts at `node`, a simple repeat's operand
// included, reading no byte at or past `end`; 0 when it does not fit or its
// opcode is not one of the program's.
std::ptrdiff_t NodeSize(const std::uint8_t* node, const std::uint8_t* end);

}  // namespace regexpr
