// The compiler's lowest level: one atom. Literal runs, escapes, hex codes,
// bracket sets (three members or fewer in a tiny 3-byte form, more in a 256-bit
// map), anchors, the dot, groups, comments, inline modifiers and, under x, the
// blanks and "#" comments of extended syntax.
//
// Each atom emits one node; the caller (ParseQuantified) reads any quantifier.

#include "Compiler.h"
#include "Program.h"

#include <cstring>
#include <stdexcept>

using namespace regexpr;
using enum TRegExpr::TErrorCode;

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

std::uint8_t* TCompiler::ParseAtom(std::uint32_t& flags) {
    flags = 0;
    const char ch = *ParsePos++;
    const bool multiLine =
        (CompileModifiers & TRegExpr::ModM) && (!Settings.LineSeparators.empty() || Settings.PairedSeparator);
    switch (ch) {
        case '\0':
        case ')':
        case '|':
            Raise(ErrorInternalUrp);
        case '*':
        case '+':
        case '?':
            Raise(ErrorQuantifierFollowsNothing);
        case '^':
            return EmitOp(multiLine ? OpLineStartMulti : OpLineStart);
        case '$':
            return EmitOp(multiLine ? OpLineEndMulti : OpLineEnd);
        case '.':
            if (CompileModifiers & TRegExpr::ModS) {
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
            if ((CompileModifiers & TRegExpr::ModX) && (ch == '#' || ExtendedBlank(ch))) return ParseBlankAtom();
            return ParseLiteralRun(flags);
    }
}

// ParsePos is on the char after "(".
std::uint8_t* TCompiler::ParseParenthesised(std::uint32_t& flags) {
    if (*ParsePos != '?') {
        std::uint32_t groupFlags = 0;
        std::uint8_t* const group = ParseReg(true, groupFlags);
        flags = groupFlags & (HasWidth | StartsWithRepeat);
        return group;
    }
    if (ParsePos[1] == '#') {
        ParsePos += 2;
        while (*ParsePos != '\0' && *ParsePos != ')') ++ParsePos;
        if (*ParsePos == '\0') Raise(ErrorUnclosedComment);
        ++ParsePos;
        return EmitOp(OpComment);
    }
    // An inline modifier group: it rules the rest of the enclosing group.
    const char* const letters = ++ParsePos;
    while (*ParsePos != '\0' && *ParsePos != ')') ++ParsePos;
    if (*ParsePos == '\0' ||
        !TRegExpr::ParseModifierString(std::string_view(letters, std::size_t(ParsePos - letters)), CompileModifiers))
        Raise(ErrorUnknownModifier);
    ++ParsePos;
    return EmitOp(OpComment);
}

// ParsePos is on the char after the backslash.
std::uint8_t* TCompiler::ParseEscape(std::uint32_t& flags) {
    const char letter = *ParsePos;
    std::uint8_t* node = nullptr;
    switch (letter) {
        case '\0':
            Raise(ErrorTrailingBackslash);
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            node = EmitOp((CompileModifiers & TRegExpr::ModI) ? OpBackRefFold : OpBackRef);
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
            node = EmitClassSet(letter == 'S', Settings.SpaceChars);
            flags = HasWidth | Simple;
            break;
        case 'w':
        case 'W':
            node = EmitClassSet(letter == 'W', Settings.WordChars);
            flags = HasWidth | Simple;
            break;
        default: {
            node = EmitLiteralChar(DecodeEscapeChar());
            flags = HasWidth | Simple;
        }
    }
    ++ParsePos;
    return node;
}

// "\s", "\S", "\w", "\W": never case-folded, whatever i says.
std::uint8_t* TCompiler::EmitClassSet(bool negated, std::string_view members) {
    std::uint8_t* const node = BeginSet(negated, false);
    AddSetChars(members);
    FinishSet();
    return node;
}

std::uint8_t* TCompiler::EmitLiteralChar(unsigned char ch) {
    if (ch == 0) {
        // A literal cannot hold NUL (it ends the operand), and a subject holds
        // no NUL before its end: a set of NUL alone is the one-char node that
        // never matches.
        std::uint8_t* const node = EmitOp(OpTinySet);
        for (int i = 0; i < 3; ++i) EmitByte(0);
        return node;
    }
    std::uint8_t* const node = EmitOp((CompileModifiers & TRegExpr::ModI) ? OpLiteralFold : OpLiteral);
    EmitByte(ch);
    EmitByte(0);
    return node;
}

int TCompiler::HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    Raise(ErrorBadHexDigit);
}

// ParsePos is on the escape letter; it is left on the escape's last char.
unsigned char TCompiler::DecodeEscapeChar() {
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
    if (*ParsePos == '\0') Raise(ErrorNoHexCode);
    if (*ParsePos == '{') {
        int value = 0;
        for (;;) {
            ++ParsePos;
            if (*ParsePos == '\0') Raise(ErrorNoHexCode);
            if (*ParsePos == '}') return static_cast<unsigned char>(value);
            // One more digit would not fit in a byte.
            if (value >= 16) Raise(ErrorHexCodeTooBig);
            value = value * 16 + HexDigitValue(*ParsePos);
        }
    }
    const int high = HexDigitValue(*ParsePos);
    ++ParsePos;
    if (*ParsePos == '\0') Raise(ErrorNoHexCode);
    return static_cast<unsigned char>(high * 16 + HexDigitValue(*ParsePos));
}

// ParsePos is on the char after "[".
std::uint8_t* TCompiler::ParseSet(std::uint32_t& flags) {
    const bool negated = *ParsePos == '^';
    if (negated) ++ParsePos;
    std::uint8_t* const node = BeginSet(negated, (CompileModifiers & TRegExpr::ModI) != 0);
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
            unsigned char last = static_cast<unsigned char>(*ParsePos);
            if (*ParsePos == '\\') {
                ++ParsePos;  // a backslash at the very end reads as code 0 here
                last = DecodeEscapeChar();
            }
            AddSetRange(last);
            if (*ParsePos != '\0') ++ParsePos;
        } else if (*ParsePos == '\\') {
            ++ParsePos;
            switch (*ParsePos) {
                case '\0':
                    Raise(ErrorSetTrailingBackslash);
                case 'd': AddSetChars("0123456789"); break;
                case 's': AddSetChars(Settings.SpaceChars); break;
                case 'w': AddSetChars(Settings.WordChars); break;
                default: {
                    AddSingleSetChar(DecodeEscapeChar());
                }
            }
            ++ParsePos;
        } else {
            AddSingleSetChar(static_cast<unsigned char>(*ParsePos));
            ++ParsePos;
        }
    }
    if (*ParsePos != ']') Raise(ErrorUnmatchedBracket);
    FinishSet();
    ++ParsePos;
    flags = HasWidth | Simple;
    return node;
}

// From RangeStartCh (a member already) up to `last`.
void TCompiler::AddSetRange(unsigned char last) {
    const unsigned char first = SetBuilder.RangeStartCh;
    if (CompileModifiers & TRegExpr::ModR) {
        if (first == 0xE0 && last == 0xFF) {
            AddSetChars(LowerCyrillic);
            return;
        }
        if (first == 0xC0 && last == 0xDF) {
            AddSetChars(UpperCyrillic);
            return;
        }
        if (first == 0xE0 && last == 0xDF) {
            AddSetChars(LowerCyrillic);
            AddSetChars(UpperCyrillic);
            return;
        }
    }
    if (last < first) Raise(ErrorBadRange);
    AddSetChar(last);
    for (int ch = first + 1; ch < last; ++ch) AddSetChar(static_cast<unsigned char>(ch));
}

std::uint8_t* TCompiler::BeginSet(bool negated, bool foldCase) {
    SetBuilder = TSetBuilder{};
    SetBuilder.Node = EmitOp(negated ? OpTinySetNot : OpTinySet);
    SetBuilder.FoldCase = foldCase;
    return SetBuilder.Node;
}

void TCompiler::AddSetMember(unsigned char ch) {
    if (SetBuilder.Bits.Has(ch)) return;
    SetBuilder.Bits.Add(ch);
    ++SetBuilder.MemberCount;
    if (ch < SetBuilder.RangeChMin) SetBuilder.RangeChMin = ch;
    if (ch > SetBuilder.RangeChMax) SetBuilder.RangeChMax = ch;
}

void TCompiler::AddSetChar(unsigned char ch) {
    SetBuilder.CanBeRangeStart = false;
    AddSetMember(ch);
    if (SetBuilder.FoldCase) AddSetMember(Settings.Flip(ch, Settings.FlipContext));
}

void TCompiler::AddSingleSetChar(unsigned char ch) {
    AddSetChar(ch);
    SetBuilder.RangeStartCh = ch;
    SetBuilder.CanBeRangeStart = true;
}

void TCompiler::AddSetChars(std::string_view chars) {
    for (const char ch : chars) AddSetChar(static_cast<unsigned char>(ch));
}

// Writes the operand in one piece: the tiny form for up to three members,
// else the 256-bit map (a negated set stored already inverted).
void TCompiler::FinishSet() {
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

std::uint8_t* TCompiler::ParseLiteralRun(std::uint32_t& flags) {
    int length = SpanExcluding(ParsePos, MetaChars);
    if (length == 0) {
        if (*ParsePos != '{') Raise(ErrorAtomDisaster);
        length = 1 + SpanExcluding(ParsePos + 1, MetaChars);  // a "{" that began no quantifier
    }
    // Leave the last char to a quantifier that follows the run.
    if (length > 1 && IsQuantifierChar(ParsePos[length])) --length;
    flags = HasWidth | (length == 1 ? Simple : 0);

    const bool extended = (CompileModifiers & TRegExpr::ModX) != 0;
    std::uint8_t* const node = EmitOp((CompileModifiers & TRegExpr::ModI) ? OpLiteralFold : OpLiteral);
    for (; length > 0 && !(extended && *ParsePos == '#'); --length, ++ParsePos)
        if (!(extended && ExtendedBlank(*ParsePos))) EmitByte(static_cast<std::uint8_t>(*ParsePos));
    EmitByte(0);
    return node;
}

// Under x: a run of blanks, or a "#" comment up to the end of its line.
std::uint8_t* TCompiler::ParseBlankAtom() {
    if (*ParsePos == '#') {
        while (*ParsePos != '\0' && *ParsePos != '\r' && *ParsePos != '\n') ++ParsePos;
        while (*ParsePos == '\r' || *ParsePos == '\n') ++ParsePos;
    } else {
        while (ExtendedBlank(*ParsePos)) ++ParsePos;
    }
    return EmitOp(OpComment);
}
