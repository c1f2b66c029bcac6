// The first-character set: every char with which a match can begin, collected
// once per compilation so that a search can reject a start position with one
// bit test. Holding too many chars only costs attempts; holding too few would
// lose matches, so every doubtful case makes the set full.

#include "Compiler.h"
#include "OneChar.h"
#include "Program.h"

using namespace regexpr;
using enum TRegExpr::TErrorCode;

void TCompiler::CollectFirstChars(std::uint8_t* node, TCharSet& set) {
    while (node) {
        // What a walk adds from a node does not depend on how it got there, so
        // a node walked once in this compilation need not be walked again. This
        // also walks every loop body at most once: a body that can be passed
        // without consuming a char would otherwise lead back into itself.
        const auto offset = std::size_t(node - Code.get());
        if (offset < FirstCharsWalked.size()) {
            if (FirstCharsWalked[offset]) return;
            FirstCharsWalked[offset] = true;
        }

        if (AddNodeChars(node, set, Settings.Flip, Settings.FlipContext)) return;
        std::uint8_t* const next = NextNode(node);
        const std::uint8_t op = node[0];
        switch (op) {
            case OpEnd:
            case OpAnyChar:
            case OpAnyCharLine:
            case OpBackRef:
            case OpBackRefFold:
                set.Fill();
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
                set.Add(0);
                // The engine's m, not the inline modifiers in force at the anchor.
                if (Settings.Modifiers & TRegExpr::ModM)
                    for (const char ch : Settings.LineSeparators) set.Add(static_cast<unsigned char>(ch));
                return;
            case OpBranch:
                if (!next || next[0] != OpBranch) {
                    node = NodeOperand(node);  // a lone alternative
                    continue;
                }
                for (std::uint8_t* branch = node; branch && branch[0] == OpBranch; branch = NextNode(branch))
                    CollectFirstChars(NodeOperand(branch), set);
                return;
            case OpStar:
            case OpStarLazy:
                CollectFirstChars(NodeOperand(node), set);
                break;  // zero repetitions: what follows can begin the match too
            case OpPlus:
            case OpPlusLazy:
                CollectFirstChars(NodeOperand(node), set);
                return;
            case OpBraces:
            case OpBracesLazy:
                CollectFirstChars(BracesOperand(node), set);
                if (BracesMin(node) > 0) return;
                break;
            case OpLoopEntry:
                CollectFirstChars(next, set);
                return;
            case OpLoop:
            case OpLoopLazy:
                CollectFirstChars(LoopBody(node), set);
                if (LoopMin(node) == 0) CollectFirstChars(next, set);
                return;
            default:
                if (IsOpenOp(op) || IsCloseOp(op)) {
                    CollectFirstChars(next, set);
                    return;
                }
                Raise(ErrorMemoryCorruption);  // not an opcode: the program is corrupt
        }
        node = next;
    }
}
