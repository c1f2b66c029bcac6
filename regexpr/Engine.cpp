// Preparation on demand: every search (and Compile) first makes sure a
// program built from the stored pattern under the current modifiers is
// ready; the read-only views of the program for tests and tools.

#include "Engine.h"
#include "Program.h"

using namespace regexpr;
using enum TRegExpr::TErrorCode;

void TEngine::RebuildProgram() {
    if (ModifierBits != ProgramModifiers) DiscardProgram();
    if (!Program.Code) Compile();
    if (Program.Code[0] != ProgramMagic) Raise(ErrorCorruptProgram);
}

// Whatever ends a compilation (success, an error, no memory) leaves either a
// whole program, its tables and start strategy, or none.
void TEngine::Compile() {
    if (!ExpressionCopy) Raise(ErrorNoExpression);
    DiscardProgram();
    ProgramModifiers = ModifierBits;
    const TCompileSettings settings{ModifierBits,       Owner.SpaceCharSet, Owner.WordCharSet,
                                    Owner.LineSeparatorChars, PairedSeparatorSet, Owner.FlipCase,
                                    Owner.FlipCaseContext};
    TCompiler compiler(settings, Raise);
    struct TCleanup {
        TEngine& Engine;
        ~TCleanup() { Engine.Compiling = nullptr; }
    } cleanup{*this};
    Compiling = &compiler;
    compiler.Compile(ExpressionCopy->c_str(), Program);
    try {
        Search.UseProgram(Program, Owner.FlipCase, Owner.FlipCaseContext);
    } catch (...) {
        DiscardProgram();
        throw;
    }
}

void TEngine::DiscardProgram() {
    Program.Discard();
    Search.DropProgram();
}

void TRegExpr::Compile() {
    try {
        Engine->PrepareProgram();
    } catch (const TAbandoned&) {
        // The error was reported; Compile ends as after any error.
    }
}

std::string_view TRegExpr::ProgramBytes() const {
    const TProgram& program = Engine->Program;
    if (!program.Code) return {};
    return std::string_view(reinterpret_cast<const char*>(program.Code.get()), std::size_t(program.Size));
}

unsigned char TRegExpr::StartCharOf() const { return Engine->Program.StartChar; }

bool TRegExpr::IsAnchored() const { return Engine->Program.Anchored != 0; }

std::string_view TRegExpr::MustTextOf() const {
    const TProgram& program = Engine->Program;
    if (!program.Code || !program.MustText) return {};
    return std::string_view(reinterpret_cast<const char*>(program.MustText), std::size_t(program.MustLength));
}

const TCharSet& TRegExpr::FirstCharSetOf() const { return Engine->Program.FirstChars; }
