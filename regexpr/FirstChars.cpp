// The first-character set: every char with which a match can begin, collected
// once per compilation so that a search can reject a start position with one
// bit test. Holding too many chars only costs attempts; holding too few would
// lose matches, so every doubtful case makes the set full.

#include "RegExpr.h"
#include "Program.h"

using namespace regexpr;

// Adds the chars a one-char node (a literal's first char, a class, a set) can
// match; false, adding nothing, for any other node. Shared by this walk and
// the matcher's per-alternative walk.
bool TRegExpr::AddNodeChars(const std::uint8_t* node, TCharSet& set) const {
    const std::uint8_t* const operand = NodeOperand(node);
    switch (node[0]) {
        case OpLiteral:
            set.Add(operand[0]);
            return true;
        case OpLiteralFold:
            set.Add(operand[0]);
            set.Add(FlipCase(operand[0], FlipCaseContext));
            return true;
        case OpDigit:
        case OpNonDigit:
            for (int ch = 0; ch < 256; ++ch)
                if ((ch >= '0' && ch <= '9') == (node[0] == OpDigit)) set.Add(static_cast<unsigned char>(ch));
            return true;
        case OpTinySet:
            for (int i = 0; i < 3; ++i) set.Add(operand[i]);
            return true;
        case OpTinySetNot:
            for (int ch = 0; ch < 256; ++ch)
                if (ch != operand[0] && ch != operand[1] && ch != operand[2]) set.Add(static_cast<unsigned char>(ch));
            return true;
        case OpCharSet:
            for (int i = 0; i < CharSetBytes; ++i) set.Bits[i] |= operand[i];
            return true;
        default:
            return false;
    }
}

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

        if (AddNodeChars(node, FirstCharSet)) return;
        std::uint8_t* const next = NextNode(node);
        const std::uint8_t op = node[0];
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
