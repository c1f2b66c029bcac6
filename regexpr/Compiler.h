// The compiler: a pattern into a program, in two passes (a sizing pass that
// only counts bytes, then an emitting pass into a buffer of exactly that
// size), then the start analysis of the program. One TCompiler lives for one
// compilation. Internal to the engine.
#pragma once

#include "Raise.h"
#include "RegExpr.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace regexpr {

// What a compilation reads from the engine's settings.
struct TCompileSettings {
    std::uint32_t Modifiers = 0;
    std::string_view SpaceChars;
    std::string_view WordChars;
    std::string_view LineSeparators;
    bool PairedSeparator = false;                // a line pair is set
    TFlipCaseFunc Flip = nullptr;
    void* FlipContext = nullptr;
};

// A compiled program and what its start analysis found.
struct TProgram {
    std::unique_ptr<std::uint8_t[]> Code;        // nullptr: no program
    std::int32_t Size = 0;
    unsigned char StartChar = 0;                 // the char every match begins with; 0: none known
    std::uint8_t Anchored = 0;                   // every match begins at the search's first place
    const std::uint8_t* MustText = nullptr;      // a literal every match holds, inside Code
    std::int32_t MustLength = 0;
    TCharSet FirstChars;                         // every char a match can begin with

    // The start analysis outlives the program until the next one replaces it.
    void Discard() {
        Code.reset();
        MustText = nullptr;
        MustLength = 0;
    }
};

class TCompiler {
public:
    TCompiler(const TCompileSettings& settings, TRaise raise) : Settings(settings), Raise(raise) {}
    TCompiler(const TCompiler&) = delete;
    TCompiler& operator=(const TCompiler&) = delete;

    // Compiles the NUL-terminated pattern `text` into `program`: its code,
    // size and start analysis. A fault raises, and `program` keeps no code.
    void Compile(const char* text, TProgram& program);
    // How far into the pattern the parse has read: where an error lies.
    std::int32_t Position() const { return ParsePos ? std::int32_t(ParsePos - ExpressionStart) : 0; }

private:
    // --- Emission (Emit.cpp) ---------------------------------------------------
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

    // --- Alternations, sequences, quantifiers, start analysis (Compiler.cpp) ---
    std::uint8_t* ParseReg(bool parenthesised, std::uint32_t& flags);
    std::uint8_t* ParseSequence(std::uint32_t& flags);
    std::uint8_t* ParseQuantified(std::uint32_t& flags);
    std::int32_t ParseNumber(const char* first, const char* last);
    static bool IsQuantifierChar(char ch) { return ch == '*' || ch == '+' || ch == '?' || ch == '{'; }
    void EmitLoop(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy);
    void EmitBracesNode(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy);
    void EmitComplexStar(std::uint8_t* operand);
    void EmitComplexPlus(std::uint8_t* operand);
    void EmitOptional(std::uint8_t* operand);
    void AnalyseStart(std::uint32_t flags, TProgram& program);
    void CollectFirstChars(std::uint8_t* node, TCharSet& set);   // FirstChars.cpp

    // --- Atoms (Atom.cpp) ---------------------------------------------------------
    std::uint8_t* ParseAtom(std::uint32_t& flags);
    std::uint8_t* ParseParenthesised(std::uint32_t& flags);
    std::uint8_t* ParseEscape(std::uint32_t& flags);
    std::uint8_t* ParseSet(std::uint32_t& flags);
    std::uint8_t* EmitClassSet(bool negated, std::string_view members);
    std::uint8_t* ParseLiteralRun(std::uint32_t& flags);
    std::uint8_t* ParseBlankAtom();
    std::uint8_t* EmitLiteralChar(unsigned char ch);
    unsigned char DecodeEscapeChar();
    int HexDigitValue(char ch);                  // 0..15
    void AddSetRange(unsigned char last);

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
    std::uint8_t* BeginSet(bool negated, bool foldCase);
    void AddSetMember(unsigned char ch);
    void AddSetChar(unsigned char ch);           // ch and, when folding, its other case
    void AddSingleSetChar(unsigned char ch);     // ... and remember it as a range start
    void AddSetChars(std::string_view chars);
    void FinishSet();

    const TCompileSettings Settings;
    const TRaise Raise;
    const char* ParsePos = nullptr;              // in the pattern
    const char* ExpressionStart = nullptr;
    std::uint32_t CompileModifiers = 0;          // the modifiers in force at ParsePos
    std::int32_t GroupCounter = 1;
    std::uint8_t SizingSink = 0;                 // only its address is used
    std::uint8_t* EmitPos = nullptr;
    std::int32_t ProgramSize = 0;
    std::unique_ptr<std::uint8_t[]> Code;        // the emitting pass's buffer
    TSetBuilder SetBuilder;
    // Nodes CollectFirstChars has walked (by offset): a walk reaching one
    // again stops, which keeps loops finite and the work linear.
    std::vector<bool> FirstCharsWalked;
};

}  // namespace regexpr
