// The compiler's upper levels: the two passes, alternations, sequences and
// quantified pieces, and the start analysis that lets a search skip start
// positions. Atoms are in Atom.cpp.
//
// Every parse routine returns its first node (the sink's address while
// sizing) and reports ParseFlags through its out-parameter; an error raises.

#include "Compiler.h"
#include "Program.h"

#include <stdexcept>

using namespace regexpr;
using enum TRegExpr::TErrorCode;

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

void TCompiler::Compile(const char* text, TProgram& program) {
    ParsePos = nullptr;
    ExpressionStart = text;
    program.Discard();
    if (!text) Raise(ErrorNullArgument);
    std::uint32_t flags = 0;

    // Sizing pass.
    CompileModifiers = Settings.Modifiers;
    ParsePos = text;
    GroupCounter = 1;
    ProgramSize = 0;
    EmitPos = &SizingSink;
    EmitByte(ProgramMagic);
    ParseReg(false, flags);

    Code = std::make_unique<std::uint8_t[]>(std::size_t(ProgramSize));

    // Emitting pass: the same decisions, now written.
    CompileModifiers = Settings.Modifiers;
    ParsePos = text;
    GroupCounter = 1;
    EmitPos = Code.get();
    EmitByte(ProgramMagic);
    ParseReg(false, flags);
    if (EmitPos != Code.get() + ProgramSize)
        throw std::logic_error("TRegExpr.CompileProgram: emitted size differs from the counted size");

    TCharSet firstChars;
    FirstCharsWalked.assign(std::size_t(ProgramSize), false);
    CollectFirstChars(Code.get() + 1, firstChars);
    FirstCharsWalked.clear();

    // Only a whole program replaces the last one's start analysis.
    program.FirstChars = firstChars;
    AnalyseStart(flags, program);
    program.Size = ProgramSize;
    program.Code = std::move(Code);
}

void TCompiler::AnalyseStart(std::uint32_t flags, TProgram& program) {
    program.StartChar = 0;
    program.Anchored = 0;
    program.MustText = nullptr;
    program.MustLength = 0;

    std::uint8_t* const branch = Code.get() + 1;
    const std::uint8_t* const after = NextNode(branch);
    if (!after || after[0] != OpEnd) return;  // two or more alternatives

    std::uint8_t* const first = NodeOperand(branch);
    if (first[0] == OpLiteral)
        program.StartChar = LiteralChars(first)[0];
    else if (first[0] == OpLineStart)
        program.Anchored = 1;

    // A pattern that begins with a repeat gives no start char; a literal it
    // must contain still rules out subjects cheaply. Longest wins, a later one
    // of equal length replaces an earlier one.
    if (!(flags & StartsWithRepeat)) return;
    for (std::uint8_t* node = first; node; node = NextNode(node)) {
        if (node[0] != OpLiteral) continue;
        const auto length = std::int32_t(LiteralLength(node));
        if (length >= program.MustLength) {
            program.MustText = LiteralChars(node);
            program.MustLength = length;
        }
    }
}

std::uint8_t* TCompiler::ParseReg(bool parenthesised, std::uint32_t& flags) {
    flags = HasWidth;
    const std::uint32_t savedModifiers = CompileModifiers;
    std::uint8_t* open = nullptr;
    int group = 0;
    if (parenthesised) {
        if (GroupCounter >= TRegExpr::GroupCount) Raise(ErrorTooManyGroups);
        group = GroupCounter++;
        open = EmitOp(std::uint8_t(OpOpen + group));
    }

    std::uint32_t branchFlags = 0;
    std::uint8_t* branch = ParseSequence(branchFlags);
    std::uint8_t* first = branch;
    if (open) {
        LinkTail(open, branch);
        first = open;
    }
    auto merge = [&flags](std::uint32_t alternative) {
        if (!(alternative & HasWidth)) flags &= ~HasWidth;
        flags |= alternative & StartsWithRepeat;
    };
    merge(branchFlags);

    // Each alternative is linked from the one before it, never by walking the
    // chain from its head: that keeps long alternations linear.
    while (*ParsePos == '|') {
        ++ParsePos;
        std::uint8_t* const next = ParseSequence(branchFlags);
        LinkTail(branch, next);
        branch = next;
        merge(branchFlags);
    }

    std::uint8_t* const close = EmitOp(parenthesised ? std::uint8_t(OpClose + group) : std::uint8_t(OpEnd));
    LinkTail(branch, close);
    // Every alternative's last node leads to the closing node.
    for (std::uint8_t* node = first; node; node = NextNode(node)) LinkBranchTail(node, close);

    if (parenthesised) {
        if (*ParsePos != ')') Raise(ErrorUnmatchedParen);
        ++ParsePos;
    } else if (*ParsePos != '\0') {
        Raise(*ParsePos == ')' ? ErrorUnmatchedCloseParen : ErrorJunkOnEnd);
    }
    CompileModifiers = savedModifiers;
    return first;
}

std::uint8_t* TCompiler::ParseSequence(std::uint32_t& flags) {
    flags = 0;
    std::uint8_t* const branch = EmitOp(OpBranch);
    std::uint8_t* previous = nullptr;
    while (*ParsePos != '\0' && *ParsePos != '|' && *ParsePos != ')') {
        std::uint32_t pieceFlags = 0;
        std::uint8_t* const piece = ParseQuantified(pieceFlags);
        flags |= pieceFlags & HasWidth;
        if (!previous)
            flags |= pieceFlags & StartsWithRepeat;  // the first piece follows the branch head directly
        else
            LinkTail(previous, piece);
        previous = piece;
    }
    if (!previous) EmitOp(OpEmpty);
    return branch;
}

std::uint8_t* TCompiler::ParseQuantified(std::uint32_t& flags) {
    std::uint32_t atomFlags = 0;
    std::uint8_t* const operand = ParseAtom(atomFlags);
    flags = atomFlags;
    const char op = *ParsePos;
    if (!IsQuantifierChar(op)) return operand;
    if (!(atomFlags & HasWidth) && op != '?') Raise(ErrorEmptyOperand);

    std::int32_t min = 0;
    std::int32_t max = 0;
    if (op == '{') {
        const char* const brace = ParsePos;
        const char* const firstRun = ++ParsePos;
        while (IsDigit(*ParsePos)) ++ParsePos;
        if (ParsePos == firstRun || (*ParsePos != '}' && *ParsePos != ',')) {
            ParsePos = brace;  // no quantifier: the "{" begins the next atom
            return operand;
        }
        min = ParseNumber(firstRun, ParsePos - 1);
        max = min;
        if (*ParsePos == ',') {
            const char* const secondRun = ++ParsePos;
            while (IsDigit(*ParsePos)) ++ParsePos;
            if (*ParsePos != '}') {
                ParsePos = brace;
                return operand;
            }
            max = ParsePos == secondRun ? NoMaximum : ParseNumber(secondRun, ParsePos - 1);
        }
        if (max < min) Raise(ErrorBracesMinOverMax);
    }

    const bool lazy = ParsePos[1] == '?' || !(CompileModifiers & TRegExpr::ModG);
    const bool simple = (atomFlags & Simple) != 0;
    switch (op) {
        case '*':
            flags = StartsWithRepeat;
            if (simple)
                InsertOp(lazy ? OpStarLazy : OpStar, operand, NodeHeadSize);
            else if (lazy)
                EmitLoop(operand, 0, NoMaximum, true);
            else
                EmitComplexStar(operand);
            break;
        case '+':
            flags = HasWidth | StartsWithRepeat;
            if (simple)
                InsertOp(lazy ? OpPlusLazy : OpPlus, operand, NodeHeadSize);
            else if (lazy)
                EmitLoop(operand, 1, NoMaximum, true);
            else
                EmitComplexPlus(operand);
            break;
        case '?':
            flags = 0;
            if (!lazy)
                EmitOptional(operand);
            else if (simple)
                EmitBracesNode(operand, 0, 1, true);
            else
                EmitLoop(operand, 0, 1, true);
            break;
        default:  // braces
            flags = min > 0 ? HasWidth | StartsWithRepeat : max > 0 ? StartsWithRepeat : 0;
            if (simple)
                EmitBracesNode(operand, min, max, lazy);
            else
                EmitLoop(operand, min, max, lazy);
            break;
    }

    ++ParsePos;                          // the quantifier's last char
    if (*ParsePos == '?') ++ParsePos;    // its lazy mark
    if (IsQuantifierChar(*ParsePos)) Raise(ErrorNestedQuantifier);
    return operand;
}

std::int32_t TCompiler::ParseNumber(const char* first, const char* last) {
    if (last - first + 1 > 8) Raise(ErrorBracesTooBig);
    std::int32_t value = 0;
    for (const char* p = first; p <= last; ++p) value = value * 10 + (*p - '0');
    return value;
}

// X{min,max} on a complex operand: OpLoopEntry, X, then the loop node, whose
// body-offset leads back to X.
void TCompiler::EmitLoop(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy) {
    InsertOp(OpLoopEntry, operand, NodeHeadSize);
    std::uint8_t* const body = Inside(operand, NodeHeadSize);
    std::uint8_t* const loop = EmitOp(lazy ? OpLoopLazy : OpLoop);
    EmitInt32(min);
    EmitInt32(max);
    EmitInt32(Sizing() ? 0 : std::int32_t(body - loop));
    LinkTail(operand, loop);
    LinkTail(body, loop);
}

// X{min,max} on a simple operand: one braces node holding X at offset 13.
void TCompiler::EmitBracesNode(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy) {
    InsertOp(lazy ? OpBracesLazy : OpBraces, operand, BracesHeadSize);
    if (Sizing()) return;
    SetBracesBounds(operand, min, max);
}

// Greedy X* on a complex operand: B1 (X, then K back to B1) | B2 (E).
void TCompiler::EmitComplexStar(std::uint8_t* operand) {
    InsertOp(OpBranch, operand, NodeHeadSize);
    std::uint8_t* const body = Inside(operand, NodeHeadSize);
    std::uint8_t* const back = EmitOp(OpBack);
    LinkTail(body, back);
    LinkTail(back, operand);
    std::uint8_t* const skip = EmitOp(OpBranch);
    LinkTail(operand, skip);
    std::uint8_t* const empty = EmitOp(OpEmpty);
    LinkTail(skip, empty);
}

// Greedy X+ on a complex operand: X, then B1 (K back to X) | B2 (E).
void TCompiler::EmitComplexPlus(std::uint8_t* operand) {
    std::uint8_t* const again = EmitOp(OpBranch);
    LinkTail(operand, again);
    std::uint8_t* const back = EmitOp(OpBack);
    LinkTail(back, operand);
    std::uint8_t* const skip = EmitOp(OpBranch);
    LinkTail(again, skip);
    std::uint8_t* const empty = EmitOp(OpEmpty);
    LinkTail(skip, empty);
}

// Greedy X?: B1 (X) | B2 (E), both leading to E.
void TCompiler::EmitOptional(std::uint8_t* operand) {
    InsertOp(OpBranch, operand, NodeHeadSize);
    std::uint8_t* const body = Inside(operand, NodeHeadSize);
    std::uint8_t* const skip = EmitOp(OpBranch);
    LinkTail(operand, skip);
    std::uint8_t* const empty = EmitOp(OpEmpty);
    LinkTail(body, empty);
    LinkTail(skip, empty);
}
