// What stands behind a TRegExpr: its own copies of the pattern and the
// subject, the settings it keeps privately, the compiled program and the
// search (with its matcher). Internal to the engine.
#pragma once

#include "Compiler.h"
#include "Program.h"
#include "Raise.h"
#include "RegExpr.h"
#include "Search.h"

#include <cstdint>
#include <optional>
#include <string>

namespace regexpr {

class TEngine {
public:
    explicit TEngine(TRegExpr& owner) : Owner(owner), Raise(owner), Search(Raise, SearchSettings) {
        SearchSettings.WordChars = &owner.WordCharSet;
        SearchSettings.LineSeparators = &owner.LineSeparatorChars;
    }
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Makes sure a program built from the stored pattern under the current
    // modifiers is ready, compiling it when there is none; raises otherwise.
    // Every search begins here, so the usual case, a program ready, is inline.
    void PrepareProgram() {
        if (!ProgramReady()) RebuildProgram();
    }
    // Whether the program built last still stands for the pattern and modifiers.
    bool ProgramReady() const {
        return ModifierBits == ProgramModifiers && Program.Code && Program.Code[0] == ProgramMagic;
    }
    void DiscardProgram();
    void UseSubjectInPlace(const std::string& text);
    // Where in the pattern the compilation now running stands; 0 outside one.
    std::int32_t ErrorPos() const { return Compiling ? Compiling->Position() : 0; }

    TRegExpr& Owner;
    const TRaise Raise;

    // Owned copies; nullopt = none. Each holds the text up to its first NUL.
    std::optional<std::string> ExpressionCopy;
    std::optional<std::string> InputCopy;
    // The subject searched: InputCopy's text, or the caller's after
    // ExecInPlace; nullptr = none. Its length stops at the first NUL, once
    // known: until then (ExecInPlace) it is the buffer's.
    const char* Subject = nullptr;
    std::int64_t SubjectLength = 0;
    bool SubjectEndKnown = true;
    // Cuts SubjectLength at the first NUL, when not yet known.
    void FindSubjectEnd();

    std::int32_t LastError = 0;
    std::uint32_t ModifierBits = 0;              // Modifiers
    std::uint32_t ProgramModifiers = 0;          // the Modifiers of the last compilation
    bool PairedSeparatorSet = false;
    unsigned char PairedSeparatorHead = 0;
    unsigned char PairedSeparatorTail = 0;

    TProgram Program;
    const TCompiler* Compiling = nullptr;        // the compilation now running
    TSearchSettings SearchSettings;              // the settings, as the last search found them
    TSearch Search;

private:
    void RebuildProgram();
    void Compile();
};

}  // namespace regexpr
