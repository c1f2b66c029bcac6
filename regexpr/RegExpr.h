// TRegExpr: a backtracking regular-expression engine.
//
// A pattern is compiled, on demand, into a compact byte program in two passes
// (a sizing pass that only counts bytes, then an emitting pass into a buffer of
// exactly that size). After compilation a start analysis records facts that let
// a search reject hopeless start positions cheaply. The matcher walks the
// program node by node, backtracking on failure. The program's format is in
// Program.h; it and the engine's other internals (the compiler, the matcher,
// the search) stay behind this API and are never needed by callers.
//
// Texts are byte strings. The engine keeps private NUL-terminated copies of the
// pattern and the subject, so a NUL inside either ends it.

#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace regexpr {
class TEngine;
}

// A 256-bit character set: char c is a member when bit (c % 8) of byte (c / 8) is set.
struct TCharSet {
    std::uint8_t Bits[32] = {};
    // Whether c is in the 32-byte bitmap at `bits`: a set's Bits, or a set
    // stored in a program.
    static bool Has(const std::uint8_t* bits, unsigned char c) { return (bits[c >> 3] >> (c & 7)) & 1; }
    bool Has(unsigned char c) const { return Has(Bits, c); }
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
    std::uint32_t Modifiers() const;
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
    // Throws ERegExpr. An override may return instead: the call that met the
    // error (a search, Compile) then ends at once as after any error.
    virtual void RaiseError(int code);
    std::int32_t LastErrorCode() const;
    std::int32_t ErrorPos() const;

    // --- For tests and tools (read-only) ---------------------------------------
    void Compile();                              // compile now, as a search would
    std::string_view ProgramBytes() const;       // empty when there is no program
    unsigned char StartCharOf() const;
    bool IsAnchored() const;
    std::string_view MustTextOf() const;         // empty when none
    const TCharSet& FirstCharSetOf() const;
    std::string Dump() const;                    // one node a line

private:
    // Everything else: the stored texts, the program, the search, the matcher.
    std::unique_ptr<regexpr::TEngine> Engine;
};
