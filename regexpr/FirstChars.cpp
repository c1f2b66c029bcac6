// The first-character set: every char with which a match can begin, collected
// once per compilation so that a search can reject a start position with one
// bit test. Holding too many chars only costs attempts; holding too few would
// lose matches, so every doubtful case makes the set full.

#include "RegExpr.h"
#include "Program.h"

using namespace regexpr;

namespace {

void AddDigits(TCharSet& set, bool digits) {
    for (int ch = 0; ch < 256; ++ch)
        if ((ch >= '0' && ch <= '9') == digits) set.Add(static_cast<unsigned char>(ch));
}

}  // namespace

void TRegExpr::CollectFirstChars(std::uint8_t* node) {
    while (node) {
        // What a walk adds from a node does not depend on how it got there, so
        // a node walked once in this compilation need not be walked again. This
        // also walks every loop body at most once: a body that can be passed
        // without consuming a char would otherwise lead back into itself.
        const auto offset = std::size_t(node - ProgramCode.get());
        if (offset < FirstCharsWalked.size()) {
            if (FirstCharsWalked[offset]) return;
            FirstCharsWalked[offset] = true;
        }

        std::uint8_t* const next = NextNode(node);
        const std::uint8_t op = node[0];
        const std::uint8_t* const operand = NodeOperand(node);
        switch (op) {
            case OpEnd:
            case OpAnyChar:
            case OpAnyCharLine:
            case OpBackRef:
            case OpBackRefFold:
                FirstCharSet.Fill();
                return;
            case OpLineStart:
            case OpLineStartMulti:
            case OpBack:
            case OpEmpty:
            case OpComment:
            case OpWordBoundary:
            case OpNotWordBoundary:
                break;  // consumes nothing: walk on
            case OpLineEnd:
            case OpLineEndMulti:
                FirstCharSet.Add(0);
                // The engine's m, not the inline modifiers in force at the anchor.
                if (ProgramModifiers & ModM)
                    for (const char ch : LineSeparatorChars) FirstCharSet.Add(static_cast<unsigned char>(ch));
                return;
            case OpLiteral:
                FirstCharSet.Add(operand[0]);
                return;
            case OpLiteralFold:
                FirstCharSet.Add(operand[0]);
                FirstCharSet.Add(FlipCase(operand[0], FlipCaseContext));
                return;
            case OpDigit:
            case OpNonDigit:
                AddDigits(FirstCharSet, op == OpDigit);
                return;
            case OpTinySet:
                for (int i = 0; i < 3; ++i) FirstCharSet.Add(operand[i]);
                return;
            case OpTinySetNot:
                for (int ch = 0; ch < 256; ++ch)
                    if (ch != operand[0] && ch != operand[1] && ch != operand[2])
                        FirstCharSet.Add(static_cast<unsigned char>(ch));
                return;
            case OpCharSet:
                for (int i = 0; i < CharSetBytes; ++i) FirstCharSet.Bits[i] |= operand[i];
                return;
            case OpBranch:
                if (!next || next[0] != OpBranch) {
                    node = NodeOperand(node);  // a lone alternative
                    continue;
                }
                for (std::uint8_t* branch = node; branch && branch[0] == OpBranch; branch = NextNode(branch))
                    CollectFirstChars(NodeOperand(branch));
                return;
            case OpStar:
            case OpStarLazy:
                CollectFirstChars(NodeOperand(node));
                break;  // zero repetitions: what follows can begin the match too
            case OpPlus:
            case OpPlusLazy:
                CollectFirstChars(NodeOperand(node));
                return;
            case OpBraces:
            case OpBracesLazy:
                CollectFirstChars(BracesOperand(node));
                if (BracesMin(node) > 0) return;
                break;
            case OpLoopEntry:
                CollectFirstChars(next);
                return;
            case OpLoop:
            case OpLoopLazy:
                CollectFirstChars(LoopBody(node));
                if (LoopMin(node) == 0) CollectFirstChars(next);
                return;
            default:
                if (IsOpenOp(op) || IsCloseOp(op)) {
                    CollectFirstChars(next);
                    return;
                }
                // Not an opcode: the program is corrupt. A full set stays
                // correct should an overridden RaiseError return.
                FirstCharSet.Fill();
                RaiseError(ErrorMemoryCorruption);
                return;
        }
        node = next;
    }
}
