// The compiler's upper levels: the two passes, alternations, sequences and
// quantified pieces, and the start analysis that lets a search skip start
// positions. Atoms are in Atom.cpp.
//
// Every parse routine returns its first node (the sink's address while
// sizing) or nullptr when an error was raised, and reports ParseFlags through
// its out-parameter.

#include "RegExpr.h"
#include "Program.h"

using namespace regexpr;

namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

bool TRegExpr::CompileProgram(const char* text) {
    bool built = false;
    ParsePos = nullptr;
    ExpressionStart = text;
    DiscardProgram();
    // Whatever ends the compilation (success, an error, no memory) leaves
    // either a whole program or none.
    struct TCleanup {
        TRegExpr& Engine;
        bool& Built;
        ~TCleanup() {
            if (!Built) Engine.DiscardProgram();
            Engine.ExpressionStart = nullptr;
            Engine.Compiled = Built;
        }
    } cleanup{*this, built};

    if (!text) {
        RaiseError(ErrorNullArgument);
        return false;
    }
    ProgramModifiers = ModifierBits;
    std::uint32_t flags = 0;

    // Sizing pass.
    CompileModifiers = ModifierBits;
    ParsePos = text;
    GroupCounter = 1;
    ProgramSize = 0;
    EmitPos = &SizingSink;
    EmitByte(ProgramMagic);
    if (!ParseReg(false, flags)) return false;

    ProgramCode = std::make_unique<std::uint8_t[]>(std::size_t(ProgramSize));

    // Emitting pass: the same decisions, now written.
    CompileModifiers = ModifierBits;
    ParsePos = text;
    GroupCounter = 1;
    EmitPos = ProgramCode.get();
    EmitByte(ProgramMagic);
    if (!ParseReg(false, flags)) return false;
    if (EmitPos != ProgramCode.get() + ProgramSize)
        throw std::logic_error("TRegExpr.CompileProgram: emitted size differs from the counted size");

    FirstCharSet.Clear();
    FirstCharsWalked.assign(std::size_t(ProgramSize), false);
    CollectFirstChars(ProgramCode.get() + 1);
    FirstCharsWalked.clear();

    AnalyseStart(flags);
    BuildMatchTables();
    ChooseStartStrategy();
    built = true;
    return true;
}

void TRegExpr::AnalyseStart(std::uint32_t flags) {
    StartChar = 0;
    Anchored = 0;
    MustText = nullptr;
    MustLength = 0;

    std::uint8_t* const branch = ProgramCode.get() + 1;
    const std::uint8_t* const after = NextNode(branch);
    if (!after || after[0] != OpEnd) return;  // two or more alternatives

    std::uint8_t* const first = NodeOperand(branch);
    if (first[0] == OpLiteral)
        StartChar = LiteralChars(first)[0];
    else if (first[0] == OpLineStart)
        Anchored = 1;

    // A pattern that begins with a repeat gives no start char; a literal it
    // must contain still rules out subjects cheaply. Longest wins, a later one
    // of equal length replaces an earlier one.
    if (!(flags & StartsWithRepeat)) return;
    for (std::uint8_t* node = first; node; node = NextNode(node)) {
        if (node[0] != OpLiteral) continue;
        const auto length = std::int32_t(LiteralLength(node));
        if (length >= MustLength) {
            MustText = LiteralChars(node);
            MustLength = length;
        }
    }
}

std::uint8_t* TRegExpr::ParseReg(bool parenthesised, std::uint32_t& flags) {
    flags = HasWidth;
    const std::uint32_t savedModifiers = CompileModifiers;
    std::uint8_t* open = nullptr;
    int group = 0;
    if (parenthesised) {
        if (GroupCounter >= GroupCount) {
            RaiseError(ErrorTooManyGroups);
            return nullptr;
        }
        group = GroupCounter++;
        open = EmitOp(std::uint8_t(OpOpen + group));
    }

    std::uint32_t branchFlags = 0;
    std::uint8_t* branch = ParseSequence(branchFlags);
    if (!branch) return nullptr;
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
        if (!next) return nullptr;
        LinkTail(branch, next);
        branch = next;
        merge(branchFlags);
    }

    std::uint8_t* const close = EmitOp(parenthesised ? std::uint8_t(OpClose + group) : std::uint8_t(OpEnd));
    LinkTail(branch, close);
    // Every alternative's last node leads to the closing node.
    for (std::uint8_t* node = first; node; node = NextNode(node)) LinkBranchTail(node, close);

    if (parenthesised) {
        if (*ParsePos != ')') {
            RaiseError(ErrorUnmatchedParen);
            return nullptr;
        }
        ++ParsePos;
    } else if (*ParsePos != '\0') {
        RaiseError(*ParsePos == ')' ? ErrorUnmatchedCloseParen : ErrorJunkOnEnd);
        return nullptr;
    }
    CompileModifiers = savedModifiers;
    return first;
}

std::uint8_t* TRegExpr::ParseSequence(std::uint32_t& flags) {
    flags = 0;
    std::uint8_t* const branch = EmitOp(OpBranch);
    std::uint8_t* previous = nullptr;
    while (*ParsePos != '\0' && *ParsePos != '|' && *ParsePos != ')') {
        std::uint32_t pieceFlags = 0;
        std::uint8_t* const piece = ParseQuantified(pieceFlags);
        if (!piece) return nullptr;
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

std::uint8_t* TRegExpr::ParseQuantified(std::uint32_t& flags) {
    std::uint32_t atomFlags = 0;
    std::uint8_t* const operand = ParseAtom(atomFlags);
    if (!operand) return nullptr;
    flags = atomFlags;
    const char op = *ParsePos;
    if (!IsQuantifierChar(op)) return operand;
    if (!(atomFlags & HasWidth) && op != '?') {
        RaiseError(ErrorEmptyOperand);
        return nullptr;
    }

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
        if (min < 0) return nullptr;
        max = min;
        if (*ParsePos == ',') {
            const char* const secondRun = ++ParsePos;
            while (IsDigit(*ParsePos)) ++ParsePos;
            if (*ParsePos != '}') {
                ParsePos = brace;
                return operand;
            }
            max = ParsePos == secondRun ? UnlimitedCount : ParseNumber(secondRun, ParsePos - 1);
            if (max < 0) return nullptr;
        }
        if (max < min) {
            RaiseError(ErrorBracesMinOverMax);
            return nullptr;
        }
    }

    const bool lazy = ParsePos[1] == '?' || !(CompileModifiers & ModG);
    const bool simple = (atomFlags & Simple) != 0;
    switch (op) {
        case '*':
            flags = StartsWithRepeat;
            if (simple)
                InsertOp(lazy ? OpStarLazy : OpStar, operand, NodeHeadSize);
            else if (lazy)
                EmitLoop(operand, 0, UnlimitedCount, true);
            else
                EmitComplexStar(operand);
            break;
        case '+':
            flags = HasWidth | StartsWithRepeat;
            if (simple)
                InsertOp(lazy ? OpPlusLazy : OpPlus, operand, NodeHeadSize);
            else if (lazy)
                EmitLoop(operand, 1, UnlimitedCount, true);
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
    if (IsQuantifierChar(*ParsePos)) {
        RaiseError(ErrorNestedQuantifier);
        return nullptr;
    }
    return operand;
}

// Returns the count, or -1 after an error.
std::int32_t TRegExpr::ParseNumber(const char* first, const char* last) {
    if (last - first + 1 > 8) {
        RaiseError(ErrorBracesTooBig);
        return -1;
    }
    std::int32_t value = 0;
    for (const char* p = first; p <= last; ++p) value = value * 10 + (*p - '0');
    return value;
}

// X{min,max} on a complex operand: OpLoopEntry, X, then the loop node, whose
// body-offset leads back to X.
void TRegExpr::EmitLoop(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy) {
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
void TRegExpr::EmitBracesNode(std::uint8_t* operand, std::int32_t min, std::int32_t max, bool lazy) {
    InsertOp(lazy ? OpBracesLazy : OpBraces, operand, BracesHeadSize);
    if (Sizing()) return;
    SetBracesBounds(operand, min, max);
}

// Greedy X* on a complex operand: B1 (X, then K back to B1) | B2 (E).
void TRegExpr::EmitComplexStar(std::uint8_t* operand) {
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
void TRegExpr::EmitComplexPlus(std::uint8_t* operand) {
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
void TRegExpr::EmitOptional(std::uint8_t* operand) {
    InsertOp(OpBranch, operand, NodeHeadSize);
    std::uint8_t* const body = Inside(operand, NodeHeadSize);
    std::uint8_t* const skip = EmitOp(OpBranch);
    LinkTail(operand, skip);
    std::uint8_t* const empty = EmitOp(OpEmpty);
    LinkTail(body, empty);
    LinkTail(skip, empty);
}
