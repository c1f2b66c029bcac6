// The compiler's lowest level: one atom. Literal runs, escapes, hex codes,
// bracket sets (three members or fewer in a tiny 3-byte form, more in a 256-bit
// map), anchors, the dot, groups, comments, inline modifiers and, under x, the
// blanks and "#" comments of extended syntax.
//
// Each atom emits one node; the caller (ParseQuantified) reads any quantifier.

#include "RegExpr.h"
#include "Program.h"

#include <cstring>
#include <stdexcept>

using namespace regexpr;

namespace {

// Under x these are skipped between atoms and inside literal runs.
bool ExtendedBlank(char ch) { return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' '; }

// The Cyrillic alphabets of code page 1251 that ranges take in under r.
std::string CyrillicBlock(unsigned char first, unsigned char yo) {
    std::string block;
    for (int c = first; c < first + 6; ++c) block += char(c);
    block += char(yo);
    for (int c = first + 6; c < first + 32; ++c) block += char(c);
    return block;
}
const std::string LowerCyrillic = CyrillicBlock(0xE0, 0xB8);
const std::string UpperCyrillic = CyrillicBlock(0xC0, 0xA8);

[[noreturn]] void SetBuilderBroken(const char* what) {
    throw std::logic_error(std::string("TRegExpr.ParseAtom(subroutine EmitRangeC): ") + what);
}

}  // namespace

std::uint8_t* TRegExpr::ParseAtom(std::uint32_t& flags) {
    flags = 0;
    const char ch = *ParsePos++;
    const bool multiLine =
        (CompileModifiers & ModM) && (!LineSeparatorChars.empty() || PairedSeparatorSet);
    switch (ch) {
        case '\0':
        case ')':
        case '|':
            RaiseError(ErrorInternalUrp);
            return nullptr;
        case '*':
        case '+':
        case '?':
            RaiseError(ErrorQuantifierFollowsNothing);
            return nullptr;
        case '^':
            return EmitOp(multiLine ? OpLineStartMulti : OpLineStart);
        case '$':
            return EmitOp(multiLine ? OpLineEndMulti : OpLineEnd);
        case '.':
            if (CompileModifiers & ModS) {
                flags = HasWidth | Simple;
                return EmitOp(OpAnyChar);
            }
            flags = HasWidth;
            return EmitOp(OpAnyCharLine);
        case '[':
            return ParseSet(flags);
        case '(':
            return ParseParenthesised(flags);
        case '\\':
            return ParseEscape(flags);
        default:
            --ParsePos;
            if ((CompileModifiers & ModX) && (ch == '#' || ExtendedBlank(ch))) return ParseBlankAtom();
            return ParseLiteralRun(flags);
    }
}

// ParsePos is on the char after "(".
std::uint8_t* TRegExpr::ParseParenthesised(std::uint32_t& flags) {
    if (*ParsePos != '?') {
        std::uint32_t groupFlags = 0;
        std::uint8_t* const group = ParseReg(true, groupFlags);
        if (!group) return nullptr;
        flags = groupFlags & (HasWidth | StartsWithRepeat);
        return group;
    }
    if (ParsePos[1] == '#') {
        ParsePos += 2;
        while (*ParsePos != '\0' && *ParsePos != ')') ++ParsePos;
        if (*ParsePos == '\0') {
            RaiseError(ErrorUnclosedComment);
            return nullptr;
        }
        ++ParsePos;
        return EmitOp(OpComment);
    }
    // An inline modifier group: it rules the rest of the enclosing group.
    const char* const letters = ++ParsePos;
    while (*ParsePos != '\0' && *ParsePos != ')') ++ParsePos;
    if (*ParsePos == '\0' ||
        !ParseModifierString(std::string_view(letters, std::size_t(ParsePos - letters)), CompileModifiers)) {
        RaiseError(ErrorUnknownModifier);
        return nullptr;
    }
    ++ParsePos;
    return EmitOp(OpComment);
}

// ParsePos is on the char after the backslash.
std::uint8_t* TRegExpr::ParseEscape(std::uint32_t& flags) {
    const char letter = *ParsePos;
    std::uint8_t* node = nullptr;
    switch (letter) {
        case '\0':
            RaiseError(ErrorTrailingBackslash);
            return nullptr;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            node = EmitOp((CompileModifiers & ModI) ? OpBackRefFold : OpBackRef);
            EmitByte(std::uint8_t(letter - '0'));
            flags = HasWidth | Simple;
            break;
        case 'A': node = EmitOp(OpLineStart); break;
        case 'Z': node = EmitOp(OpLineEnd); break;
        case 'b': node = EmitOp(OpWordBoundary); break;
        case 'B': node = EmitOp(OpNotWordBoundary); break;
        case 'd':
        case 'D':
            node = EmitOp(letter == 'd' ? OpDigit : OpNonDigit);
            flags = HasWidth | Simple;
            break;
        case 's':
        case 'S':
            node = EmitClassSet(letter == 'S', SpaceCharSet);
            flags = HasWidth | Simple;
            break;
        case 'w':
        case 'W':
            node = EmitClassSet(letter == 'W', WordCharSet);
            flags = HasWidth | Simple;
            break;
        default: {
            const int ch = DecodeEscapeChar();
            if (ch < 0) return nullptr;
            node = EmitLiteralChar(static_cast<unsigned char>(ch));
            flags = HasWidth | Simple;
        }
    }
    ++ParsePos;
    return node;
}

// "\s", "\S", "\w", "\W": never case-folded, whatever i says.
std::uint8_t* TRegExpr::EmitClassSet(bool negated, std::string_view members) {
    std::uint8_t* const node = BeginSet(negated, false);
    AddSetChars(members);
    FinishSet();
    return node;
}

std::uint8_t* TRegExpr::EmitLiteralChar(unsigned char ch) {
    if (ch == 0) {
        // A literal cannot hold NUL (it ends the operand), and a subject holds
        // no NUL before its end: a set of NUL alone is the one-char node that
        // never matches.
        std::uint8_t* const node = EmitOp(OpTinySet);
        for (int i = 0; i < 3; ++i) EmitByte(0);
        return node;
    }
    std::uint8_t* const node = EmitOp((CompileModifiers & ModI) ? OpLiteralFold : OpLiteral);
    EmitByte(ch);
    EmitByte(0);
    return node;
}

int TRegExpr::HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    RaiseError(ErrorBadHexDigit);
    return -1;
}

// ParsePos is on the escape letter; it is left on the escape's last char.
int TRegExpr::DecodeEscapeChar() {
    switch (*ParsePos) {
        case 't': return 9;
        case 'n': return 10;
        case 'r': return 13;
        case 'f': return 12;
        case 'a': return 7;
        case 'e': return 27;
        case 'x': break;
        default: return static_cast<unsigned char>(*ParsePos);
    }
    ++ParsePos;
    if (*ParsePos == '\0') {
        RaiseError(ErrorNoHexCode);
        return -1;
    }
    if (*ParsePos == '{') {
        int value = 0;
        for (;;) {
            ++ParsePos;
            if (*ParsePos == '\0') {
                RaiseError(ErrorNoHexCode);
                return -1;
            }
            if (*ParsePos == '}') return value;
            if (value >= 16) {
                RaiseError(ErrorHexCodeTooBig);  // one more digit would not fit in a byte
                return -1;
            }
            const int digit = HexDigitValue(*ParsePos);
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
    }
    const int high = HexDigitValue(*ParsePos);
    if (high < 0) return -1;
    ++ParsePos;
    if (*ParsePos == '\0') {
        RaiseError(ErrorNoHexCode);
        return -1;
    }
    const int low = HexDigitValue(*ParsePos);
    if (low < 0) return -1;
    return high * 16 + low;
}

// ParsePos is on the char after "[".
std::uint8_t* TRegExpr::ParseSet(std::uint32_t& flags) {
    const bool negated = *ParsePos == '^';
    if (negated) ++ParsePos;
    std::uint8_t* const node = BeginSet(negated, (CompileModifiers & ModI) != 0);
    if (*ParsePos == ']') {  // first, it is a member
        AddSingleSetChar(']');
        ++ParsePos;
    }
    while (*ParsePos != '\0' && *ParsePos != ']') {
        if (*ParsePos == '-' && ParsePos[1] != '\0' && ParsePos[1] != ']' && SetBuilder.CanBeRangeStart) {
            ++ParsePos;
            if (*ParsePos == '\\' && ParsePos[1] != '\0' && std::strchr("dDsSwW", ParsePos[1])) {
                AddSetChar('-');  // a range cannot end in a class: the "-" is a member
                continue;
            }
            int last = static_cast<unsigned char>(*ParsePos);
            if (*ParsePos == '\\') {
                ++ParsePos;  // a backslash at the very end reads as code 0 here
                last = DecodeEscapeChar();
                if (last < 0) return nullptr;
            }
            if (!AddSetRange(static_cast<unsigned char>(last))) return nullptr;
            if (*ParsePos != '\0') ++ParsePos;
        } else if (*ParsePos == '\\') {
            ++ParsePos;
            switch (*ParsePos) {
                case '\0':
                    RaiseError(ErrorSetTrailingBackslash);
                    return nullptr;
                case 'd': AddSetChars("0123456789"); break;
                case 's': AddSetChars(SpaceCharSet); break;
                case 'w': AddSetChars(WordCharSet); break;
                default: {
                    const int ch = DecodeEscapeChar();
                    if (ch < 0) return nullptr;
                    AddSingleSetChar(static_cast<unsigned char>(ch));
                }
            }
            ++ParsePos;
        } else {
            AddSingleSetChar(static_cast<unsigned char>(*ParsePos));
            ++ParsePos;
        }
    }
    if (*ParsePos != ']') {
        RaiseError(ErrorUnmatchedBracket);
        return nullptr;
    }
    FinishSet();
    ++ParsePos;
    flags = HasWidth | Simple;
    return node;
}

// From RangeStartCh (a member already) up to `last`.
bool TRegExpr::AddSetRange(unsigned char last) {
    const unsigned char first = SetBuilder.RangeStartCh;
    if (CompileModifiers & ModR) {
        if (first == 0xE0 && last == 0xFF) {
            AddSetChars(LowerCyrillic);
            return true;
        }
        if (first == 0xC0 && last == 0xDF) {
            AddSetChars(UpperCyrillic);
            return true;
        }
        if (first == 0xE0 && last == 0xDF) {
            AddSetChars(LowerCyrillic);
            AddSetChars(UpperCyrillic);
            return true;
        }
    }
    if (last < first) {
        RaiseError(ErrorBadRange);
        return false;
    }
    AddSetChar(last);
    for (int ch = first + 1; ch < last; ++ch) AddSetChar(static_cast<unsigned char>(ch));
    return true;
}

std::uint8_t* TRegExpr::BeginSet(bool negated, bool foldCase) {
    SetBuilder = TSetBuilder{};
    SetBuilder.Node = EmitOp(negated ? OpTinySetNot : OpTinySet);
    SetBuilder.FoldCase = foldCase;
    return SetBuilder.Node;
}

void TRegExpr::AddSetMember(unsigned char ch) {
    if (SetBuilder.Bits.Has(ch)) return;
    SetBuilder.Bits.Add(ch);
    ++SetBuilder.MemberCount;
    if (ch < SetBuilder.RangeChMin) SetBuilder.RangeChMin = ch;
    if (ch > SetBuilder.RangeChMax) SetBuilder.RangeChMax = ch;
}

void TRegExpr::AddSetChar(unsigned char ch) {
    SetBuilder.CanBeRangeStart = false;
    AddSetMember(ch);
    if (SetBuilder.FoldCase) AddSetMember(FlipCase(ch, FlipCaseContext));
}

void TRegExpr::AddSingleSetChar(unsigned char ch) {
    AddSetChar(ch);
    SetBuilder.RangeStartCh = ch;
    SetBuilder.CanBeRangeStart = true;
}

void TRegExpr::AddSetChars(std::string_view chars) {
    for (const char ch : chars) AddSetChar(static_cast<unsigned char>(ch));
}

// Writes the operand in one piece: the tiny form for up to three members,
// else the 256-bit map (a negated set stored already inverted).
void TRegExpr::FinishSet() {
    const TSetBuilder& set = SetBuilder;
    if (set.MemberCount < 1) SetBuilderBroken("empty range");
    if (set.RangeChMin > set.RangeChMax) SetBuilderBroken("RangeChMin > RangeChMax");
    if (set.MemberCount <= 3) {
        int written = 0;
        for (int ch = set.RangeChMin; ch <= set.RangeChMax; ++ch) {
            if (!set.Bits.Has(static_cast<unsigned char>(ch))) continue;
            EmitByte(static_cast<std::uint8_t>(ch));
            ++written;
        }
        for (; written < 3; ++written) EmitByte(set.RangeChMax);
        return;
    }
    TCharSet bits = set.Bits;
    if (!Sizing()) {
        if (set.Node[0] == OpTinySetNot)
            for (auto& byte : bits.Bits) byte = static_cast<std::uint8_t>(~byte);
        set.Node[0] = OpCharSet;
    }
    for (const std::uint8_t byte : bits.Bits) EmitByte(byte);
}

std::uint8_t* TRegExpr::ParseLiteralRun(std::uint32_t& flags) {
    int length = SpanExcluding(ParsePos, MetaChars);
    if (length == 0) {
        if (*ParsePos != '{') {
            RaiseError(ErrorAtomDisaster);
            return nullptr;
        }
        length = 1 + SpanExcluding(ParsePos + 1, MetaChars);  // a "{" that began no quantifier
    }
    // Leave the last char to a quantifier that follows the run.
    if (length > 1 && IsQuantifierChar(ParsePos[length])) --length;
    flags = HasWidth | (length == 1 ? Simple : 0);

    const bool extended = (CompileModifiers & ModX) != 0;
    std::uint8_t* const node = EmitOp((CompileModifiers & ModI) ? OpLiteralFold : OpLiteral);
    for (; length > 0 && !(extended && *ParsePos == '#'); --length, ++ParsePos)
        if (!(extended && ExtendedBlank(*ParsePos))) EmitByte(static_cast<std::uint8_t>(*ParsePos));
    EmitByte(0);
    return node;
}

// Under x: a run of blanks, or a "#" comment up to the end of its line.
std::uint8_t* TRegExpr::ParseBlankAtom() {
    if (*ParsePos == '#') {
        while (*ParsePos != '\0' && *ParsePos != '\r' && *ParsePos != '\n') ++ParsePos;
        while (*ParsePos == '\r' || *ParsePos == '\n') ++ParsePos;
    } else {
        while (ExtendedBlank(*ParsePos)) ++ParsePos;
    }
    return EmitOp(OpComment);
}
