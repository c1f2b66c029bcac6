// TRegExpr: a backtracking regular-expression engine.
//
// A pattern is compiled, on demand, into a compact byte program in two passes
// (a sizing pass that only counts bytes, then an emitting pass into a buffer of
// exactly that size). After compilation a start analysis records facts that let
// a search reject hopeless start positions cheaply. The matcher walks the
// program node by node, backtracking on failure.
//
// Texts are byte strings. The engine keeps private NUL-terminated copies of the
// pattern and the subject, so a NUL inside either ends it.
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
// Maximum counts use UnlimitedCount (0x7FFFFFFE) for "no maximum".
// ---------------------------------------------------------------------------

#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr std::int32_t UnlimitedCount = 0x7FFFFFFE;
inline constexpr int GroupCount = 15;           // entry 0 = whole match, 1..14 = groups
inline constexpr int LoopStackSize = 10;        // nesting limit of counted loops

// Modifier bits (Modifiers, CompileModifiers, ProgramModifiers).
inline constexpr std::uint32_t ModI = 1;   // case-insensitive
inline constexpr std::uint32_t ModR = 2;   // Cyrillic ranges in bracket sets
inline constexpr std::uint32_t ModS = 4;   // dot matches line separators too
inline constexpr std::uint32_t ModG = 8;   // greedy quantifiers
inline constexpr std::uint32_t ModM = 16;  // multi-line anchors
inline constexpr std::uint32_t ModX = 32;  // extended syntax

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

// A 256-bit character set: char c is a member when bit (c % 8) of byte (c / 8) is set.
struct TCharSet {
    std::uint8_t Bits[32] = {};
    bool Has(unsigned char c) const { return (Bits[c >> 3] >> (c & 7)) & 1; }
    void Add(unsigned char c) { Bits[c >> 3] |= std::uint8_t(1u << (c & 7)); }
    void Clear() { *this = TCharSet{}; }
    void Fill() { for (auto& b : Bits) b = 0xFF; }
};

// The case-flip hook: the same letter in the other case. The context value is
// handed back unchanged.
using TFlipCaseFunc = unsigned char (*)(unsigned char ch, void* context);

// Flips the ASCII letters a-z and A-Z and leaves every other byte alone.
// Subjects here are UTF-8 web pages: flipping single bytes above 127 by some
// 8-bit code page would break multi-byte characters.
unsigned char DefaultFlipCase(unsigned char ch, void* context);

// Every engine failure. Code < 1000: compilation error; the message ends in
// " (pos N)" and ErrorPos is N. Code >= 1000: run-time or usage error.
// A match that needs more backtracking memory than the matcher allows (some
// hundreds of MB, a greedy complex repetition over tens of MB of subject) is
// abandoned with this run-time code rather than exhausting memory.
inline constexpr int BacktrackLimitError = 1016;
class ERegExpr : public std::runtime_error {
public:
    ERegExpr(const std::string& message, std::int32_t code, std::int32_t errorPos)
        : std::runtime_error(message), Code(code), ErrorPos(errorPos) {}
    std::int32_t Code;
    std::int32_t ErrorPos;
};

class TRegExpr {
public:
    TRegExpr();
    virtual ~TRegExpr();
    TRegExpr(const TRegExpr&) = delete;
    TRegExpr& operator=(const TRegExpr&) = delete;

    // --- The pattern, the subject and the settings -------------------------
    void SetExpression(std::string_view text);
    std::string Expression() const;            // empty when none is stored
    void SetInputString(std::string_view text);
    std::string InputString() const;           // empty when none is stored
    void SetLinePairedSeparator(std::string_view text);  // 0 or 2 distinct chars
    std::string LinePairedSeparator() const;   // empty when no pair is set

    // Not const: a bad index raises error 1013, which records LastErrorCode.
    bool ModifierFlag(int index);              // 1..6 = i r s g m x; else error 1013
    void SetModifierFlag(int index, bool on);
    std::uint32_t Modifiers() const { return ModifierBits; }
    static bool ParseModifierString(std::string_view letters, std::uint32_t& modifiers);

    // Read and write directly; writing them keeps a compiled program (they take
    // effect at the next compilation, or at the next search for the word test).
    std::string SpaceCharSet;
    std::string WordCharSet;
    std::string LineSeparatorChars;
    TFlipCaseFunc FlipCase;
    void* FlipCaseContext = nullptr;
    // Bytes the matcher's backtracking stack may take before a match is
    // abandoned with BacktrackLimitError. The default is enough for a greedy
    // complex repetition such as "(a|b)+" over about twenty megabytes.
    std::size_t BacktrackMemoryLimit = std::size_t(768) << 20;

    // --- Searching -----------------------------------------------------------
    bool Exec(std::string_view subject);   // search from the first char
    bool ExecNext();                       // search on after the last match
    bool ExecFrom(std::int32_t offset);    // search from a 1-based offset

    // Whole match (0) or group 1..14; empty when it did not take part.
    std::string GroupText(int n) const;
    // 0-based byte offset / length in the subject; -1 when n did not take part.
    std::int32_t GroupOffset(int n) const;
    std::int32_t GroupLength(int n) const;

    // --- Errors ----------------------------------------------------------------
    virtual std::string ErrorText(int code) const;
    // Throws ERegExpr; an override may return instead, and every caller copes.
    virtual void RaiseError(int code);
    std::int32_t LastErrorCode() const { return LastError; }
    std::int32_t ErrorPos() const;

    // --- For tests and tools (read-only) ---------------------------------------
    void Compile();                              // compile now, as a search would
    std::string_view ProgramBytes() const;       // empty when there is no program
    unsigned char StartCharOf() const { return StartChar; }
    bool IsAnchored() const { return Anchored != 0; }
    std::string_view MustTextOf() const;         // empty when none
    const TCharSet& FirstCharSetOf() const { return FirstCharSet; }
    std::string Dump() const;                    // one node a line

private:
    // --- Object, settings, errors ----------------------------------------------
    void DiscardProgram();

    // --- Emission (two passes) ---------------------------------------------------
    std::uint8_t* EmitOp(std::uint8_t op);
    void EmitByte(std::uint8_t b);
    void EmitInt32(std::int32_t value);          // 4 operand bytes, counted while sizing
    void InsertOp(std::uint8_t op, std::uint8_t* operand, int size);
    void LinkTail(std::uint8_t* node, std::uint8_t* target);
    void LinkBranchTail(std::uint8_t* node, std::uint8_t* target);
    std::uint8_t* NextNode(std::uint8_t* node) const;
    static int SpanExcluding(const char* text, const char* list);
    bool Sizing() const { return EmitPos == &SizingSink; }
    // The node that starts `offset` bytes into `node`; while sizing there is
    // no real node, so the sink's address is handed on instead.
    std::uint8_t* Inside(std::uint8_t* node, int offset) { return Sizing() ? node : node + offset; }

    // --- Compiler ------------------------------------------------------------------
    bool CompileProgram(const char* text);
    std::uint8_t* ParseReg(bool parenthesised, std::uint32_t& flags);
    std::uint8_t* ParseSequence(std::uint32_t& flags);
    std::uint8_t* ParseQuantified(std::uint32_t& flags);
    std::uint8_t* ParseAtom(std::uint32_t& flags);
    std::int32_t ParseNumber(const char* first, const char* last);  // -1 after an error
    static bool IsQuantifierChar(char ch) { return ch == '*' || ch == '+' || ch == '?' || ch == '{'; }
    void EmitLoop(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy);
    void EmitBracesNode(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy);
    void EmitComplexStar(std::uint8_t* operand);
    void EmitComplexPlus(std::uint8_t* operand);
    void EmitOptional(std::uint8_t* operand);
    void AnalyseStart(std::uint32_t flags);
    void CollectFirstChars(std::uint8_t* node);

    // --- Atoms (ParseAtom and its steps) -------------------------------------------
    std::uint8_t* ParseParenthesised(std::uint32_t& flags);
    std::uint8_t* ParseEscape(std::uint32_t& flags);
    std::uint8_t* ParseSet(std::uint32_t& flags);
    std::uint8_t* EmitClassSet(bool negated, std::string_view members);
    std::uint8_t* ParseLiteralRun(std::uint32_t& flags);
    std::uint8_t* ParseBlankAtom();
    std::uint8_t* EmitLiteralChar(unsigned char ch);
    int DecodeEscapeChar();                      // the char, or -1 after an error
    int HexDigitValue(char ch);                  // 0..15, or -1 after an error
    bool AddSetRange(unsigned char last);       // false after an error

    // The one character set being built; members gather here and are written
    // once, when the set is finished.
    struct TSetBuilder {
        std::uint8_t* Node = nullptr;            // the set's node (the sink while sizing)
        bool FoldCase = false;
        int MemberCount = 0;
        TCharSet Bits;
        unsigned char RangeChMin = 255;
        unsigned char RangeChMax = 0;
        unsigned char RangeStartCh = 0;
        bool CanBeRangeStart = false;
    };
    TSetBuilder SetBuilder;
    std::uint8_t* BeginSet(bool negated, bool foldCase);
    void AddSetMember(unsigned char ch);
    void AddSetChar(unsigned char ch);           // ch and, when folding, its other case
    void AddSingleSetChar(unsigned char ch);     // ... and remember it as a range start
    void AddSetChars(std::string_view chars);
    void FinishSet();

    // Nodes CollectFirstChars has walked in this compilation (by offset): a
    // walk reaching one again stops, which keeps loops finite and the work linear.
    std::vector<bool> FirstCharsWalked;

    // --- Search driver and matcher ---------------------------------------------
    bool PrepareProgram();
    void CompileExpression();
    bool TryMatchAt(const char* position);
    void ClearMatches();
    bool MatchPrim(std::uint8_t* node);
    std::int32_t RegRepeat(const std::uint8_t* operand, std::int32_t max);

    // --- State -----------------------------------------------------------------------
    // Positions in the subject copy; nullptr = none.
    const char* GroupStart[GroupCount] = {};
    const char* GroupEnd[GroupCount] = {};
    std::int32_t LoopStack[LoopStackSize + 1] = {};  // entries 1..10 used
    std::int32_t LoopDepth = 0;

    // Start analysis of the current program.
    unsigned char StartChar = 0;
    std::uint8_t Anchored = 0;
    const std::uint8_t* MustText = nullptr;          // inside ProgramCode
    std::int32_t MustLength = 0;
    TCharSet FirstCharSet;

    const char* Cursor = nullptr;
    const char* InputStart = nullptr;
    const char* InputEnd = nullptr;

    // Compilation.
    const char* ParsePos = nullptr;                  // in the Expression copy
    const char* ExpressionStart = nullptr;           // set only while compiling
    std::int32_t GroupCounter = 1;
    std::uint8_t SizingSink = 0;                     // only its address is used
    std::uint8_t* EmitPos = nullptr;
    std::int32_t ProgramSize = 0;
    bool Compiled = false;
    std::unique_ptr<std::uint8_t[]> ProgramCode;

    // Owned copies; nullopt = none. Each holds the text up to its first NUL.
    std::optional<std::string> ExpressionCopy;
    std::optional<std::string> InputCopy;

    std::int32_t LastError = 0;
    std::uint32_t ModifierBits = 0;                  // Modifiers
    std::uint32_t CompileModifiers = 0;
    std::uint32_t ProgramModifiers = 0;

    bool PairedSeparatorSet = false;
    unsigned char PairedSeparatorHead = 0;
    unsigned char PairedSeparatorTail = 0;
    TCharSet LineSeparatorSet;

    // Matcher state (backtracking stack and the like) goes below this line.
    // The backtracking stack: choice points and undo records as raw bytes,
    // newest on top, each ending in its kind byte (layouts in Matcher.cpp),
    // in blocks that never move. Kept across searches so that steady-state
    // matching allocates nothing.
    std::vector<std::unique_ptr<std::uint8_t[]>> BacktrackBlocks;
    std::vector<std::size_t> BacktrackUsed;          // bytes used in each block below the top one
    std::size_t BacktrackBlock = 0;                  // the block holding the top
    std::size_t BacktrackTop = 0;                    // bytes used in that block
    // Subject offset at which the current iteration of each live counted loop
    // began: an iteration that consumed nothing is not repeated.
    std::int32_t LoopIterStart[LoopStackSize + 1] = {};
    // Greedy complex "*"/"+" loop-backs met in this search, and the subject
    // offset at which each last went back (-1: not yet on this path).
    std::vector<const std::uint8_t*> BackNodes;
    std::vector<std::int32_t> BackMarks;
    TCharSet WordSet;                                // WordCharSet, per search
    std::string WordSetSource;                       // the text WordSet was built from

    std::uint8_t* PushRecord(std::size_t size);      // nullptr: limit reached
    std::uint8_t* PushChoice(std::size_t payload, std::uint8_t kind);
    bool PushUndo(std::uint8_t kind, std::int32_t oldValue);
    void ReleaseBacktrack(std::size_t keepBlocks);
    void ClearBacktrack();
    bool Backtracking(std::uint8_t*& node);          // false: no choice left
    bool MatchFailure(int code);
    bool LineStartHere() const;
    bool LineEndHere() const;
    bool WordBoundaryHere() const;
    std::int32_t RepeatBackRef(const std::uint8_t* operand, std::int32_t max);
    int SimpleRepeat(std::uint8_t*& node, std::uint8_t* next);  // StepGo/Fail/Abort
    int LoopEnd(std::uint8_t*& node, std::uint8_t* next);
};
