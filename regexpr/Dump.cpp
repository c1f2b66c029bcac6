// A readable listing of the compiled program, one node a line:
//
//   offset  name  -> where its link leads  operands
//
// The operand node of a simple repeat is listed under its repeat, indented.

#include "RegExpr.h"
#include "Engine.h"
#include "Program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace regexpr;

namespace {

// Returns nullptr for a byte that is no opcode; Dump then prints the raw number and ends the
// listing there.
const char* OpName(std::uint8_t op) {
    switch (op) {
        case OpEnd: return "OpEnd";
        case OpLineStart: return "OpLineStart";
        case OpLineEnd: return "OpLineEnd";
        case OpAnyChar: return "OpAnyChar";
        case OpBranch: return "OpBranch";
        case OpBack: return "OpBack";
        case OpLiteral: return "OpLiteral";
        case OpEmpty: return "OpEmpty";
        case OpStar: return "OpStar";
        case OpPlus: return "OpPlus";
        case OpDigit: return "OpDigit";
        case OpNonDigit: return "OpNonDigit";
        case OpBraces: return "OpBraces";
        case OpComment: return "OpComment";
        case OpLiteralFold: return "OpLiteralFold";
        case OpLoopEntry: return "OpLoopEntry";
        case OpLoop: return "OpLoop";
        case OpTinySet: return "OpTinySet";
        case OpTinySetNot: return "OpTinySetNot";
        case OpCharSet: return "OpCharSet";
        case OpBackRef: return "OpBackRef";
        case OpBackRefFold: return "OpBackRefFold";
        case OpStarLazy: return "OpStarLazy";
        case OpPlusLazy: return "OpPlusLazy";
        case OpBracesLazy: return "OpBracesLazy";
        case OpLoopLazy: return "OpLoopLazy";
        case OpLineStartMulti: return "OpLineStartMulti";
        case OpLineEndMulti: return "OpLineEndMulti";
        case OpAnyCharLine: return "OpAnyCharLine";
        case OpWordBoundary: return "OpWordBoundary";
        case OpNotWordBoundary: return "OpNotWordBoundary";
        default: break;
    }
    // Group opens and closes each take a range of opcodes, one per group, so they have no case
    // label above. All of a range share one name, and Dump adds the group number.
    if (IsOpenOp(op)) return "OpOpen";
    if (IsCloseOp(op)) return "OpClose";
    return nullptr;
}

// A char outside printable ASCII, or one listed in `special`, comes out as a hex escape: a line
// feed as \x0A, a quote inside a literal as \x22. The longest result is four chars and its NUL, so
// the buffer suffices.
std::string ShowChar(unsigned char ch, const char* special) {
    if (ch >= 32 && ch < 127 && !std::strchr(special, ch)) return std::string(1, char(ch));
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", ch);
    return buffer;
}

// Members as a bracket set, runs of three or more shown as ranges.
std::string ShowSet(const TCharSet& set, bool negated) {
    std::string text = negated ? "[^" : "[";
    // An int, because an unsigned char could never reach 256 and the loop would not end.
    for (int ch = 0; ch < 256;) {
        if (!set.Has(static_cast<unsigned char>(ch))) {
            ++ch;
            continue;
        }
        // The run from `ch` to `last` is taken whole. Stopping at 255 keeps last + 1 from wrapping
        // to 0 in the cast.
        int last = ch;
        while (last < 255 && set.Has(static_cast<unsigned char>(last + 1))) ++last;
        // With members a, b, c the text is a-c; with only a and b it is ab, and a alone stays a. A
        // member that is itself a dash is escaped, so a bare dash always means a range.
        text += ShowChar(static_cast<unsigned char>(ch), "\\]-^");
        if (last - ch >= 2) text += "-";
        if (last > ch) text += ShowChar(static_cast<unsigned char>(last), "\\]-^");
        ch = last + 1;
    }
    return text + "]";
}

// No upper limit gives an empty text, so a minimum of 2 without a maximum reads {2,}.
std::string ShowCount(std::int32_t count) { return count == NoMaximum ? std::string() : std::to_string(count); }

}  // namespace

// Lists whatever program was built last: it neither compiles nor compares the modifiers, unlike a
// search, which goes through PrepareProgram.
std::string TRegExpr::Dump() const {
    const TProgram& program = Engine->Program;
    if (!program.Code) return "no program\n";
    const std::uint8_t* const start = program.Code.get();
    const std::uint8_t* const end = start + program.Size;
    std::string out = "   0  magic " + std::to_string(start[0]) + "\n";

    // Lists the node at `node` (and a repeat's operand under it); returns the
    // node's whole size, or 0 when it cannot be read.
    auto list = [&](auto& self, const std::uint8_t* node, int indent) -> std::ptrdiff_t {
        // Opcode and link must fit before the end, or reading them would run past the program.
        if (end - node < NodeHeadSize) return 0;
        const std::uint8_t op = node[0];
        const char* const name = OpName(op);
        char head[64];
        std::snprintf(head, sizeof head, "%4td  %*s%-18s", node - start, indent, "",
                      name ? name : "corrupt opcode");
        std::string line = head;
        // Without a known opcode the node's size is unknown too, so there is no telling where the
        // next node begins.
        if (!name) {
            out += line + " " + std::to_string(op) + "\n";
            return 0;
        }
        if (const std::uint8_t* const next = NodeNext(node)) line += " -> " + std::to_string(next - start);

        const std::uint8_t* const operand = NodeOperand(node);
        switch (op) {
            case OpLiteral:
            case OpLiteralFold: {
                const auto* chars = reinterpret_cast<const char*>(LiteralChars(node));
                const std::size_t length = strnlen(chars, std::size_t(end - operand));
                line += "  \"";
                for (std::size_t i = 0; i < length; ++i) line += ShowChar(std::uint8_t(chars[i]), "\"\\");
                line += "\"";
                break;
            }
            case OpTinySet:
            case OpTinySetNot: {
                // Going through a set sorts the three chars and merges equal ones: c, a, b is
                // shown as [a-c].
                TCharSet members;
                for (int i = 0; i < 3; ++i) members.Add(operand[i]);
                line += "  " + ShowSet(members, op == OpTinySetNot);
                break;
            }
            case OpCharSet: {
                TCharSet members;
                std::copy_n(operand, CharSetBytes, members.Bits);
                int count = 0;
                for (int ch = 0; ch < 256; ++ch) count += members.Has(static_cast<unsigned char>(ch));
                // With 200 members the bits are flipped and the other 56 are shown after [^;
                // exactly 128 members are still listed as they are.
                if (count > 128) {  // the excluded chars are fewer: show those
                    for (auto& byte : members.Bits) byte = static_cast<std::uint8_t>(~byte);
                    line += "  " + ShowSet(members, true);
                } else {
                    line += "  " + ShowSet(members, false);
                }
                break;
            }
            case OpBackRef:
            case OpBackRefFold:
                line += "  group " + std::to_string(operand[0]);
                break;
            case OpBraces:
            case OpBracesLazy:
                line += "  {" + ShowCount(BracesMin(node)) + "," + ShowCount(BracesMax(node)) + "}";
                break;
            case OpLoop:
            case OpLoopLazy:
                line += "  {" + ShowCount(LoopMin(node)) + "," + ShowCount(LoopMax(node)) + "}  body " +
                        std::to_string(LoopBody(node) - start);
                break;
            default:
                // The group number is the distance from the range's first opcode: OpOpen + 3 opens
                // group 3.
                if (IsOpenOp(op)) line += "  group " + std::to_string(op - OpOpen);
                if (IsCloseOp(op)) line += "  group " + std::to_string(op - OpClose);
                break;
        }
        // The name is padded to 18 columns, which leaves trailing blanks on a node without link or
        // operands.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
        // The repeat's own line is already out, so its operand follows it. The operand's size is
        // only checked for failure, not added, since the size returned below covers the whole
        // node.
        if (IsSimpleRepeatOp(op) && self(self, RepeatOperand(node), indent + 2) == 0) return 0;
        return NodeSize(node, end);
    };

    // Steps by node size from just after the magic byte, not along the links, so the nodes inside
    // alternatives and loops are listed too, in program order. A size of 0 must end the walk, as
    // it would otherwise stay on the same node forever.
    for (const std::uint8_t* node = start + 1; node < end;) {
        const std::ptrdiff_t size = list(list, node, 0);
        if (size == 0) break;
        node += size;
    }
    return out;
}
