// TRegExpr: a backtracking regular-expression engine.
//
// A pattern is compiled, on demand, into a compact byte program in two passes
// (a sizing pass that only counts bytes, then an emitting pass into a buffer of
// exactly that size). After compilation a start analysis records facts that let
// a search reject hopeless start positions cheaply. The matcher walks the
// program node by node, backtracking on failure. The program's format and the
// engine's other internals are in Program.h, which callers never need.
//
// Texts are byte strings. The engine keeps private NUL-terminated copies of the
// pattern and the subject, so a NUL inside either ends it.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Scan.h"

namespace regexpr {
class TLazyDfa;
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

// Every engine failure: Code is one of TRegExpr::TErrorCode.
class ERegExpr : public std::runtime_error {
public:
    ERegExpr(const std::string& message, std::int32_t code, std::int32_t errorPos)
        : std::runtime_error(message), Code(code), ErrorPos(errorPos) {}
    std::int32_t Code;
    std::int32_t ErrorPos;
};

class TRegExpr {
public:
    // Group positions: entry 0 is the whole match, 1..14 the groups.
    static constexpr int GroupCount = 15;

    // Every engine failure. Code < 1000: compilation error; the message ends in
    // " (pos N)" and ErrorPos is N. Code >= 1000: run-time or usage error.
    enum TErrorCode : std::int32_t {
        ErrorNone = 0,
        ErrorNullArgument = 100,
        ErrorTooBig = 101,                   // never raised
        ErrorTooManyGroups = 102,
        ErrorUnmatchedParen = 103,           // "(" without ")"
        ErrorUnmatchedCloseParen = 104,      // ")" without "("
        ErrorJunkOnEnd = 105,                // never raised: 104 covers it
        ErrorEmptyOperand = 106,
        ErrorNestedQuantifier = 107,
        ErrorBadHexDigit = 108,
        ErrorBadRange = 109,
        ErrorSetTrailingBackslash = 110,
        ErrorNoHexCode = 111,
        ErrorHexCodeTooBig = 112,
        ErrorUnmatchedBracket = 113,
        ErrorInternalUrp = 114,
        ErrorQuantifierFollowsNothing = 115,
        ErrorTrailingBackslash = 116,
        ErrorAtomDisaster = 119,
        ErrorBracesTooBig = 122,
        ErrorBracesMinOverMax = 124,
        ErrorUnclosedComment = 125,
        ErrorComplexBraces = 126,            // never raised
        ErrorUnknownModifier = 127,
        ErrorBadPairedSeparator = 128,
        ErrorRepeatMisuse = 1000,
        ErrorMemoryCorruption = 1001,
        ErrorCorruptPointers = 1002,
        ErrorNoExpression = 1003,
        ErrorCorruptProgram = 1004,
        ErrorNoInputString = 1005,
        ErrorBadOffset = 1006,
        ErrorExecNextWithoutExec = 1007,
        ErrorInputStringUnset = 1008,        // never raised
        ErrorDumpCorruptOpcode = 1011,       // never raised
        ErrorBadModifierIndex = 1013,        // has no message of its own
        ErrorLoopStackExceeded = 1014,
        ErrorLoopWithoutEntry = 1015,
        // A match that needs more backtracking memory than BacktrackMemoryLimit
        // (a greedy complex repetition over tens of MB of subject) is abandoned
        // with this code rather than exhausting memory.
        ErrorBacktrackLimit = 1016,
        // A match attempt that takes more than MatchLimit steps (a pattern that
        // backtracks exponentially) is abandoned with this code.
        ErrorMatchLimit = 1017,
        ErrorBadProgramImport = 2000,        // never raised
    };

    // Modifier bits (Modifiers, and the letters i r s g m x in this order).
    static constexpr std::uint32_t ModI = 1;   // case-insensitive
    static constexpr std::uint32_t ModR = 2;   // Cyrillic ranges in bracket sets
    static constexpr std::uint32_t ModS = 4;   // dot matches line separators too
    static constexpr std::uint32_t ModG = 8;   // greedy quantifiers
    static constexpr std::uint32_t ModM = 16;  // multi-line anchors
    static constexpr std::uint32_t ModX = 32;  // extended syntax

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
    // abandoned with ErrorBacktrackLimit. The default is enough for a greedy
    // complex repetition such as "(a|b)+" over about twenty megabytes.
    std::size_t BacktrackMemoryLimit = std::size_t(768) << 20;
    // Backtracking steps (returns to a choice point: another alternative,
    // another count of a repeat, another way through a loop) one match attempt
    // (one start position) may take before the search is abandoned with
    // ErrorMatchLimit; 0 = no limit. A walk without backtracking is linear in
    // the subject, so only backtracking is counted: a pattern that backtracks
    // exponentially meets the limit within a fraction of a second, while a
    // link scan takes a few steps per link.
    std::uint64_t MatchLimit = 10'000'000;
    // Bytes the lazy DFA's cache may take. The DFA finds where the leftmost
    // match lies in one pass over the text, so the backtracker runs once, at
    // that match, instead of at every start that fails; the cache holds the
    // DFA states made so far and is cleared when full (a search whose cache
    // is cleared too often for the text it reads goes on with the backtracker
    // alone). 0 = no DFA: the backtracker alone, as for programs the DFA
    // cannot express (back-references). Matches are the same either way.
    std::size_t DfaMemoryLimit = std::size_t(2) << 20;
    // Failed backtracker attempts (over the searches of one subject, less two
    // for each match found) after which the searches hand their candidates to
    // the lazy DFA: a scan whose candidates nearly all match, such as the
    // link scan, stays with the backtracker, which is then quicker.
    // 0 = the DFA from the first candidate on.
    std::uint32_t DfaAfterFailures = 8;

    // --- Searching -----------------------------------------------------------
    bool Exec(std::string_view subject);   // search from the first char
    // Exec without the private copy: the search reads `subject` where it
    // lies, and the match positions point into it, so it must stay alive and
    // unchanged until InputString is assigned again or the engine is gone.
    // The text still ends at its first NUL. For a large page this saves a
    // copy of the whole page per Exec. A temporary would not outlive the call.
    bool ExecInPlace(const std::string& subject);
    bool ExecInPlace(std::string&&) = delete;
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
    static constexpr int LoopStackSize = 10;        // nesting limit of counted loops

    // --- Object, settings, errors ----------------------------------------------
    void DiscardProgram();
    void UseSubjectInPlace(const std::string& text);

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
    bool AddNodeChars(const std::uint8_t* node, TCharSet& set) const;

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
    bool TryMatchAt(const char* position, std::uint8_t* node, std::size_t checked);
    void ClearMatches();
    static void RefreshCharSet(TCharSet& set, std::string& builtFrom, const std::string& chars);
    bool SearchLeadingLiteral(const char* p);
    bool SearchCandidates(const char* p);
    void ChooseStartStrategy();
    bool SearchFirstCharSet(const char* p);
    const char* NextCandidate(const char* p);
    bool FailedAttempt(const char* p, bool& found);
    bool SearchByDfa(const char* p);
    bool SearchWithBacktracker(const char* p);
    bool DfaReady();
    bool DfaPreferred() const;
    bool MatchPrim(std::uint8_t* node);
    std::int32_t RegRepeat(const std::uint8_t* operand, std::int32_t max);
    std::int32_t CountRun(const std::uint8_t* member, std::int32_t max);

    // --- State -----------------------------------------------------------------------
    // Positions in the subject; nullptr = none.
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
    // How a search finds its candidate start positions, chosen per program.
    enum class TStartStrategy : std::uint8_t {
        AnchoredStart,    // only the search's first position
        LeadingLiteral,   // where the literal every match begins with occurs
        FoldLiteral,      // where the case-insensitive literal it begins with may occur
        FewFirstChars,    // where a byte of FewStart occurs
        FirstCharSet,     // any char StartScan holds
    };
    TStartStrategy Start = TStartStrategy::FirstCharSet;
    regexpr::TLiteralScan StartLiteral;              // LeadingLiteral, FoldLiteral: the literal
    std::int32_t StartPastLiteral = 0;               // ... and where the walk goes on after a plain one
    const std::uint8_t* StartFoldNode = nullptr;     // FoldLiteral: its node, prepared for this FlipCase:
    TFlipCaseFunc StartFoldFlip = nullptr;
    void* StartFoldContext = nullptr;
    regexpr::TByteScan FewStart;                     // FewFirstChars: up to four bytes or one range
    regexpr::TLiteralScan MustScan;                  // MustText, prepared
    std::uint8_t StartScan[256] = {};               // FirstCharSet as a table, and NUL

    // What the searches of the current subject and program learnt, for the
    // next ExecNext: where MustText occurs, and how often the backtracker's
    // attempts failed (many failures hand the search to the lazy DFA).
    struct TLearnt {
        const char* MustAt = nullptr;                // an occurrence of MustText; nullptr: not looked for
        std::uint32_t Failures = 0;
        std::uint32_t Matches = 0;
    };
    TLearnt Learnt;
    std::unique_ptr<regexpr::TLazyDfa> Dfa;          // built on first use, per program
    bool DfaUsable = false;                          // Dfa runs this program with its settings
    std::size_t DfaBuiltLimit = 0;                   // the DfaMemoryLimit it was built for
    bool DfaGaveUp = false;                          // in this search: the backtracker alone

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
    // The subject searched: InputCopy's text, or the caller's after
    // ExecInPlace; nullptr = none. Its length stops at the first NUL.
    const char* Subject = nullptr;
    std::int64_t SubjectLength = 0;

    std::int32_t LastError = 0;
    std::uint32_t ModifierBits = 0;                  // Modifiers
    std::uint32_t CompileModifiers = 0;
    std::uint32_t ProgramModifiers = 0;

    bool PairedSeparatorSet = false;
    unsigned char PairedSeparatorHead = 0;
    unsigned char PairedSeparatorTail = 0;
    TCharSet LineSeparatorSet;
    std::string LineSeparatorSource;                 // the text LineSeparatorSet was built from

    // Matcher state (backtracking stack and the like) goes below this line.
    // The backtracking stack: choice points and undo records as raw bytes,
    // newest on top, each ending in its kind byte (layouts in Matcher.cpp),
    // in blocks that never move. Kept across searches so that steady-state
    // matching allocates nothing.
    std::vector<std::unique_ptr<std::uint8_t[]>> BacktrackBlocks;
    std::vector<std::size_t> BacktrackUsed;          // bytes used in each block below the top one
    std::size_t BacktrackBlock = 0;                  // the block holding the top
    std::size_t BacktrackTop = 0;                    // bytes used in that block
    std::uint8_t* BacktrackTopBlock = nullptr;       // that block's bytes
    std::size_t BacktrackRoom = 0;                   // and its size
    // Subject offset at which the current iteration of each live counted loop
    // began: an iteration that consumed nothing is not repeated.
    std::int32_t LoopIterStart[LoopStackSize + 1] = {};
    // Per program (built in MatchTables.cpp): by program offset, the run
    // table of an OpCharSet, the mark of an OpBack, the first-char set of an
    // OpBranch's alternative, or the facts of a simple repeat (-1: none); the
    // run tables, 256 entries each (1 = member); each loop-back's mark: the
    // subject offset at which it last went back, and the attempt that set it
    // (marks of other attempts lapse).
    struct TBackMark {
        std::uint32_t Attempt = 0;
        std::int32_t Offset = -1;
    };
    std::vector<std::int32_t> NodeSlot;
    std::vector<std::int32_t> NodeFollow;            // where the walk goes on, past nodes that do nothing
    std::vector<std::uint8_t> RunTables;
    std::vector<TBackMark> BackMarks;
    std::vector<TCharSet> BranchStarts;             // the chars an alternative can begin with
    std::vector<std::int16_t> BranchSettles;        // the char after which it cannot fail, -1: none
    // What the tables know of a simple repeat, by its NodeSlot.
    struct TRepeatFacts {
        std::int32_t Min = 0;
        std::int32_t Max = 0;
        std::int32_t Peek = -1;                      // the char its continuation begins with, -1: any
        std::int32_t RunTable = -1;                  // its operand's run table (offset in RunTables), -1: none
        bool Greedy = true;
        bool Free = false;                           // its continuation reaches the end freely
    };
    std::vector<TRepeatFacts> RepeatFacts;
    bool UsesWordSet = false;                        // the program tests word boundaries
    bool UsesLineSeparators = false;                 // ... or line separators
    std::uint32_t Attempt = 0;                       // counts MatchPrim calls
    std::uint32_t AttemptGroups = 0;                 // group slots this attempt wrote (bit per slot)
    std::size_t ChoiceCount = 0;                     // choice points on the stack
    std::uint64_t BacktracksLeft = 0;                // of MatchLimit, in this attempt
    bool MatchAborted = false;                       // a run-time error ended the search
    TCharSet WordSet;                                // WordCharSet, per search
    std::string WordSetSource;                       // the text WordSet was built from

    std::uint8_t* PushRecord(std::size_t size);      // nullptr: limit reached
    std::uint8_t* PushRecordInNextBlock(std::size_t size);
    void EnterBacktrackBlock(std::size_t block, std::size_t used);
    std::uint8_t* PushChoice(std::size_t payload, std::uint8_t kind);
    void ReleaseBacktrack(std::size_t keepBlocks);
    void ClearBacktrack();
    void EnterFirstBacktrackBlock();
    bool Backtracking(std::uint8_t*& node);          // false: no choice left
    bool MatchFailure(int code);                     // raises; false if RaiseError returns
    void BuildMatchTables();
    TRepeatFacts RepeatFactsOf(const std::uint8_t* program, const std::uint8_t* node) const;
    bool WriteGroup(int slot, const char* value);    // slot: 0..14 starts, 15..29 ends
    void ForgetAttemptGroups();
    void AddStartChars(const std::uint8_t* node, TCharSet& set, int& budget) const;
    std::uint8_t* ViableBranch(std::uint8_t* branch, unsigned char at) const;
    bool Settles(const std::uint8_t* branch, unsigned char at) const;
    bool LineStartHere() const;
    bool LineEndHere() const;
    bool WordBoundaryHere() const;
    std::int32_t RepeatBackRef(const std::uint8_t* operand, std::int32_t max);
    int SimpleRepeat(std::uint8_t*& node, std::uint8_t* next);  // StepGo/Fail/Abort
    std::int32_t CountCopies(const TRepeatFacts& facts, const std::uint8_t* operand);
    int LoopEnd(std::uint8_t*& node, std::uint8_t* next);
    int LoopBack(std::uint8_t*& node, std::uint8_t* next);
};
