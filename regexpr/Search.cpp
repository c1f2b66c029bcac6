// The search driver: Exec, ExecNext and ExecFrom try the matcher at candidate
// start positions from left to right, skipping those the compiler's start
// analysis rules out, and record the leftmost match.

#include "RegExpr.h"
#include "Program.h"

#include <algorithm>
#include <cstring>

using namespace regexpr;

namespace {

// Blocks of backtracking stack kept after a search (about 16 MB); those a
// deep match needed beyond them are released, so that one deep match does
// not pin its memory for the engine's lifetime.
constexpr std::size_t BacktrackKeepBlocks = 24;

// Whether the required text occurs in [from, end).
bool ContainsText(const char* from, const char* end, const std::uint8_t* text, std::int32_t length) {
    const char first = char(text[0]);
    while (end - from >= length) {
        const void* hit = std::memchr(from, first, std::size_t(end - from) - std::size_t(length) + 1);
        if (!hit) return false;
        const char* const at = static_cast<const char*>(hit);
        if (std::memcmp(at, text, std::size_t(length)) == 0) return true;
        from = at + 1;
    }
    return false;
}

// The literal every match begins with: the operand of an OpLiteral that is
// the program's first node (past a lone branch), or nullptr. Comparing it at
// a candidate position is much cheaper than a matcher call that fails.
const std::uint8_t* LeadingLiteral(const std::uint8_t* program) {
    const std::uint8_t* node = program + 1;
    if (node[0] == OpBranch) {
        const std::uint8_t* const next = NodeNext(node);
        if (next && next[0] == OpBranch) return nullptr;  // an alternation
        node = NodeOperand(node);
    }
    return node[0] == OpLiteral ? LiteralChars(node) : nullptr;
}

// The one or two chars every match begins with, when the set holds no more
// and not the end's NUL: candidates are then found with memchr, not by a bit
// test per byte (a case-insensitive word is the common case). 0 otherwise.
int FewFirstChars(const TCharSet& set, unsigned char (&chars)[2]) {
    if (set.Has(0)) return 0;
    int count = 0;
    for (int byte = 0; byte < 32; ++byte) {
        for (unsigned bits = set.Bits[byte]; bits; bits &= bits - 1) {
            if (count == 2) return 0;
            chars[count++] = (unsigned char)(byte * 8 + __builtin_ctz(bits));
        }
    }
    return count;
}

// The first c in [from, end), or end.
const char* FindByte(const char* from, const char* end, unsigned char c) {
    const void* hit = std::memchr(from, c, std::size_t(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

}  // namespace

void TRegExpr::ClearMatches() {
    for (int i = 0; i < GroupCount; ++i) {
        GroupStart[i] = nullptr;
        GroupEnd[i] = nullptr;
    }
}

bool TRegExpr::TryMatchAt(const char* position) {
    Cursor = position;
    if (!MatchPrim(ProgramCode.get() + 1)) return false;
    GroupStart[0] = position;
    GroupEnd[0] = Cursor;
    return true;
}

bool TRegExpr::Exec(std::string_view subject) {
    SetInputString(subject);
    return ExecFrom(1);
}

bool TRegExpr::ExecNext() {
    if (!GroupStart[0] || !GroupEnd[0]) {
        RaiseError(ErrorExecNextWithoutExec);
        return false;
    }
    std::int32_t offset = std::int32_t(GroupEnd[0] - InputCopy->c_str()) + 1;
    if (GroupEnd[0] == GroupStart[0]) ++offset;  // never the same empty match twice
    return ExecFrom(offset);
}

bool TRegExpr::ExecFrom(std::int32_t offset) {
    ClearMatches();
    ReleaseBacktrack(BacktrackKeepBlocks);
    if (!PrepareProgram()) return false;
    if (!InputCopy) {
        RaiseError(ErrorNoInputString);
        return false;
    }
    const std::int64_t length = std::int64_t(InputCopy->size());
    if (offset < 1) {
        RaiseError(ErrorBadOffset);
        return false;
    }
    if (offset > length + 1) return false;

    const char* const subject = InputCopy->c_str();
    const char* const end = subject + length;
    const char* p = subject + (offset - 1);
    if (MustText && MustLength > 0 && !ContainsText(p, end, MustText, MustLength)) return false;

    InputStart = subject;
    InputEnd = end;
    LoopDepth = 0;
    if (WordSetSource != WordCharSet) {  // rebuilt only when the text changed
        WordSetSource = WordCharSet;
        WordSet.Clear();
        for (const char c : WordCharSet) WordSet.Add((unsigned char)c);
    }
    BackNodes.clear();
    BackMarks.clear();

    bool found = false;
    if (Anchored) {
        found = TryMatchAt(p);
    } else if (StartChar) {
        const std::uint8_t* literal = LeadingLiteral(ProgramCode.get());
        const std::size_t literalLength = literal ? std::strlen(reinterpret_cast<const char*>(literal)) : 0;
        while (!found && p < end) {
            p = static_cast<const char*>(std::memchr(p, StartChar, std::size_t(end - p)));
            if (!p) break;
            if (literal && (std::size_t(end - p) < literalLength || std::memcmp(p, literal, literalLength) != 0)) {
                ++p;
                continue;
            }
            found = TryMatchAt(p);
            if (!found) {
                ClearMatches();
                ++p;
            }
        }
    } else if (unsigned char few[2] = {}; const int fewCount = FewFirstChars(FirstCharSet, few)) {
        // The end is no candidate here: the set does not hold its NUL.
        const char* nextFirst = FindByte(p, end, few[0]);
        const char* nextSecond = fewCount == 2 ? FindByte(p, end, few[1]) : end;
        for (;;) {
            p = std::min(nextFirst, nextSecond);
            if (p == end) break;
            found = TryMatchAt(p);
            if (found) break;
            ClearMatches();
            ++p;
            if (nextFirst < p) nextFirst = FindByte(p, end, few[0]);
            if (nextSecond < p) nextSecond = FindByte(p, end, few[1]);
        }
    } else {
        for (;; ++p) {
            if (FirstCharSet.Has((unsigned char)*p)) {
                found = TryMatchAt(p);
                if (found || p == end) break;
                ClearMatches();
            }
            if (p == end) break;
        }
    }
    ReleaseBacktrack(BacktrackKeepBlocks);
    return found;
}
