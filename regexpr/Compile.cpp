// Compilation on demand: every search first makes sure a program built from
// the stored pattern under the current modifiers is ready.

#include "RegExpr.h"
#include "Program.h"

using namespace regexpr;

bool TRegExpr::PrepareProgram() {
    if (ModifierBits != ProgramModifiers) DiscardProgram();
    if (!ProgramCode) CompileExpression();
    if (!ProgramCode) return false;
    if (ProgramCode[0] != ProgramMagic) {
        RaiseError(ErrorCorruptProgram);
        return false;
    }
    return true;
}

void TRegExpr::CompileExpression() {
    if (!ExpressionCopy) {
        RaiseError(ErrorNoExpression);
        return;
    }
    CompileProgram(ExpressionCopy->c_str());
}

void TRegExpr::Compile() { PrepareProgram(); }

std::string_view TRegExpr::ProgramBytes() const {
    if (!ProgramCode) return {};
    return std::string_view(reinterpret_cast<const char*>(ProgramCode.get()), std::size_t(ProgramSize));
}

std::string_view TRegExpr::MustTextOf() const {
    if (!ProgramCode || !MustText) return {};
    return std::string_view(reinterpret_cast<const char*>(MustText), std::size_t(MustLength));
}
