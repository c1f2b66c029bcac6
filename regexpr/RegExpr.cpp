// The engine object: construction, settings and their keep-or-discard rules,
// modifiers, group retrieval and error reporting.

#include "RegExpr.h"
#include "Engine.h"

#include <algorithm>
#include <cstring>

using namespace regexpr;

namespace {

// Process-wide defaults every new engine takes.
constexpr std::string_view DefaultSpaceChars = " \t\n\r\f";
// This set and the separators below are copied into public string members, so a caller can change
// them for one engine without touching any other.
constexpr std::string_view DefaultWordChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
// Here each char counts on its own; the paired separator below is one sequence of two chars, head
// \r and then tail \n.
constexpr std::string_view DefaultLineSeparators = "\r\n";
constexpr std::string_view DefaultLinePairedSeparator = "\r\n";

// Modifier index 1..6 (i r s g m x) to its bit; 0 for any other index.
std::uint32_t ModifierBit(int index) {
    // Index 1 gives 1 (ModI), 4 gives 8 (ModG) and 6 gives 32 (ModX). The range is tested before
    // the shift, since shifting by a negative count is undefined, and callers take the 0 as a bad
    // index.
    return index >= 1 && index <= 6 ? std::uint32_t(1) << (index - 1) : 0;
}

// The engine keeps texts only up to their first NUL.
std::string_view UpToNul(std::string_view text) {
    // With no NUL, find returns npos, the largest size_t, and min falls back to the full size. For
    // the five bytes a b NUL c d the result is "ab". The view still borrows the caller's bytes.
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

}  // namespace

// The context goes unnamed because this default needs no state; an own hook receives it.
unsigned char DefaultFlipCase(unsigned char ch, void*) {
    if (ch >= 'a' && ch <= 'z') return static_cast<unsigned char>(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') return static_cast<unsigned char>(ch - 'A' + 'a');
    return ch;
}

// Members are built in the order the class declares them, and Engine is declared last, so the
// settings already hold their values when TEngine receives *this.
TRegExpr::TRegExpr()
    : SpaceCharSet(DefaultSpaceChars),
      WordCharSet(DefaultWordChars),
      LineSeparatorChars(DefaultLineSeparators),
      FlipCase(DefaultFlipCase),
      Engine(std::make_unique<TEngine>(*this)) {
    // i r s g m; x has no default of its own and stays off.
    const bool defaults[] = {false, true, true, true, false};
    // Turns on r, s and g, that is 2 + 4 + 8 = 14. Indexes 1 to 5 are all valid, so the error path
    // of the setter can't be reached from here.
    for (int index = 1; index <= 5; ++index) SetModifierFlag(index, defaults[index - 1]);
    SetLinePairedSeparator(DefaultLinePairedSeparator);
}

// Defined here and not in the header because unique_ptr needs the complete TEngine to delete it,
// and the header only forward-declares that type.
TRegExpr::~TRegExpr() = default;

// Nothing is compiled here, so a faulty pattern raises no error until Compile or a search needs
// the program.
void TRegExpr::SetExpression(std::string_view text) {
    text = UpToNul(text);
    TEngine& engine = *Engine;
    // A missing copy compares as an empty text. The test below also asks for a program, so setting
    // the same text again before it was compiled simply stores it anew.
    const std::string_view stored = engine.ExpressionCopy ? std::string_view(*engine.ExpressionCopy) : std::string_view();
    // The same pattern keeps its program.
    if (text == stored && engine.Program.Code) return;
    engine.ExpressionCopy.reset();
    // An empty pattern also drops the program: a search then fails with 1003
    // instead of quietly running a pattern that is no longer stored.
    if (!text.empty()) engine.ExpressionCopy.emplace(text);
    engine.DiscardProgram();
}

std::string TRegExpr::Expression() const {
    return Engine->ExpressionCopy ? *Engine->ExpressionCopy : std::string();
}

void TRegExpr::SetInputString(std::string_view text) {
    TEngine& engine = *Engine;
    // Match positions are pointers into the old subject, so they are dropped before the assignment
    // below can overwrite or move that buffer.
    engine.Search.Matcher.ClearMatches();
    text = UpToNul(text);
    // Assigning keeps the buffer when it is large enough.
    if (engine.InputCopy)
        engine.InputCopy->assign(text);
    else
        engine.InputCopy.emplace(text);
    // Taken again after every assignment, because a longer text may have moved the buffer.
    engine.Subject = engine.InputCopy->c_str();
    engine.SubjectLength = std::int64_t(engine.InputCopy->size());
    engine.SubjectEndKnown = true;
    engine.Search.ForgetSubject();
}

// A std::string's text is followed by a NUL, which the matcher relies on.
// Its end, the first NUL, is looked for only when a search needs it: the
// searches that can find it as they read (FindsSubjectEnd) spare the text
// a second reading.
void TEngine::UseSubjectInPlace(const std::string& text) {
    Search.Matcher.ClearMatches();
    Subject = text.c_str();
    // Only an upper bound for now: the size counts any NUL inside the text and whatever follows
    // it.
    SubjectLength = std::int64_t(text.size());
    SubjectEndKnown = false;
    Search.ForgetSubject();
}

void TEngine::FindSubjectEnd() {
    if (SubjectEndKnown) return;
    // The length can only shrink: a b NUL c d goes from 5 to 2. Subject itself stays put, so
    // pointers into it remain valid.
    SubjectLength = std::int64_t(UpToNul(std::string_view(Subject, std::size_t(SubjectLength))).size());
    SubjectEndKnown = true;
    Search.ForgetSubject();  // what was learnt counted places past the end
}

std::string TRegExpr::InputString() const {
    const TEngine& engine = *Engine;
    if (!engine.Subject) return std::string();
    const std::string_view buffer(engine.Subject, std::size_t(engine.SubjectLength));
    // This method is const, so it cuts a view at the first NUL without recording the end it found;
    // a later call may look for it again.
    return std::string(engine.SubjectEndKnown ? buffer : UpToNul(buffer));
}

// Accepts two different chars or none. Every rejected text leaves the stored pair and the program
// as they were. Unlike the pattern, the text isn't cut at a NUL.
void TRegExpr::SetLinePairedSeparator(std::string_view text) {
    TEngine& engine = *Engine;
    if (text.size() == 2) {
        const auto head = static_cast<unsigned char>(text[0]);
        const auto tail = static_cast<unsigned char>(text[1]);
        if (head == tail) {
            RaiseError(ErrorBadPairedSeparator);
            return;
        }
        // Setting the same pair again keeps the compiled program; a real change discards it below.
        if (engine.PairedSeparatorSet && head == engine.PairedSeparatorHead && tail == engine.PairedSeparatorTail)
            return;
        engine.PairedSeparatorSet = true;
        engine.PairedSeparatorHead = head;
        engine.PairedSeparatorTail = tail;
        engine.DiscardProgram();
    } else if (text.empty()) {
        if (!engine.PairedSeparatorSet) return;
        engine.PairedSeparatorSet = false;
        engine.DiscardProgram();
    } else {
        RaiseError(ErrorBadPairedSeparator);
    }
}

std::string TRegExpr::LinePairedSeparator() const {
    const TEngine& engine = *Engine;
    if (!engine.PairedSeparatorSet) return std::string();
    // Braces build a string of these two chars; parentheses would select the count-and-char
    // constructor. The casts are needed because narrowing from unsigned char isn't allowed inside
    // braces.
    return std::string{char(engine.PairedSeparatorHead), char(engine.PairedSeparatorTail)};
}

bool TRegExpr::ModifierFlag(int index) {
    const std::uint32_t bit = ModifierBit(index);
    if (bit == 0) {
        RaiseError(ErrorBadModifierIndex);
        // Reached only when an override of RaiseError returns instead of throwing.
        return false;
    }
    return (Engine->ModifierBits & bit) != 0;
}

void TRegExpr::SetModifierFlag(int index, bool on) {
    const std::uint32_t bit = ModifierBit(index);
    if (bit == 0) {
        RaiseError(ErrorBadModifierIndex);
        return;
    }
    // The program is kept: the next search compares Modifiers with
    // ProgramModifiers and recompiles when they differ.
    if (on)
        Engine->ModifierBits |= bit;
    else
        Engine->ModifierBits &= ~bit;
}

std::uint32_t TRegExpr::Modifiers() const { return Engine->ModifierBits; }

// Edits the caller's bits in place, so letters not named keep their state. Starting from 14, "i-s"
// sets 1 to give 15, then clears 4 to give 11. On a false return, the letters before the unknown
// one have already been applied.
bool TRegExpr::ParseModifierString(std::string_view letters, std::uint32_t& modifiers) {
    bool set = true;
    for (const char ch : letters) {
        if (ch == '-') {
            set = false;  // there is no way back to setting
            continue;
        }
        const char* const known = "irsgmx";
        const char lower = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
        // strchr also finds the terminator, so a NUL char would pass as a known letter at offset
        // 6; it is ruled out first.
        const char* found = lower != '\0' ? std::strchr(known, lower) : nullptr;
        if (!found) return false;
        // The order of letters in `known` must follow the modifier indexes: 'g' is at offset 3, so
        // index 4 and bit 8.
        const std::uint32_t bit = ModifierBit(int(found - known) + 1);
        if (set)
            modifiers |= bit;
        else
            modifiers &= ~bit;
    }
    return true;
}

namespace {

// Whether group n took part in the last match of the subject searched.
bool HasGroup(const TEngine& engine, int n) {
    const TMatcher& matcher = engine.Search.Matcher;
    // The range test comes first so that the matcher is never asked for a group outside 0..14.
    // Both ends must be set for the group to count.
    return n >= 0 && n < TRegExpr::GroupCount && engine.Subject && matcher.GroupStart(n) && matcher.GroupEnd(n);
}

}  // namespace

// A group that matched nothing and one that took no part both give an empty string; GroupLength
// tells them apart with 0 and -1.
std::string TRegExpr::GroupText(int n) const {
    if (!HasGroup(*Engine, n)) return std::string();
    const TMatcher& matcher = Engine->Search.Matcher;
    return std::string(matcher.GroupStart(n), matcher.GroupEnd(n));
}

std::int32_t TRegExpr::GroupOffset(int n) const {
    if (!HasGroup(*Engine, n)) return -1;
    // Counted from the start of the whole subject, even when the search began further on.
    return std::int32_t(Engine->Search.Matcher.GroupStart(n) - Engine->Subject);
}

std::int32_t TRegExpr::GroupLength(int n) const {
    if (!HasGroup(*Engine, n)) return -1;
    const TMatcher& matcher = Engine->Search.Matcher;
    return std::int32_t(matcher.GroupEnd(n) - matcher.GroupStart(n));
}

std::string TRegExpr::ErrorText(int code) const {
    switch (code) {
        case ErrorNone: return "No errors";
        case ErrorNullArgument: return "TRegExpr(comp): Null Argument";
        case ErrorTooBig: return "TRegExpr(comp): Regexp Too Big";
        case ErrorTooManyGroups: return "TRegExpr(comp): ParseReg Too Many ()";
        case ErrorUnmatchedParen: return "TRegExpr(comp): ParseReg Unmatched ()";
        case ErrorUnmatchedCloseParen: return "TRegExpr(comp): ParseReg Unmatched ()";
        case ErrorJunkOnEnd: return "TRegExpr(comp): ParseReg Junk On End";
        case ErrorEmptyOperand: return "TRegExpr(comp): *+ Operand Could Be Empty";
        case ErrorNestedQuantifier: return "TRegExpr(comp): Nested *?+";
        case ErrorBadHexDigit: return "TRegExpr(comp): Bad Hex Digit";
        case ErrorBadRange: return "TRegExpr(comp): Invalid [] Range";
        case ErrorSetTrailingBackslash: return "TRegExpr(comp): Parse Atom Trailing \\";
        case ErrorNoHexCode: return "TRegExpr(comp): No Hex Code After \\x";
        case ErrorHexCodeTooBig: return "TRegExpr(comp): Hex Code After \\x Is Too Big";
        case ErrorUnmatchedBracket: return "TRegExpr(comp): Unmatched []";
        case ErrorInternalUrp: return "TRegExpr(comp): Internal Urp";
        case ErrorQuantifierFollowsNothing: return "TRegExpr(comp): ?+*{ Follows Nothing";
        case ErrorTrailingBackslash: return "TRegExpr(comp): Trailing \\";
        case ErrorAtomDisaster: return "TRegExpr(comp): RarseAtom Internal Disaster";
        case ErrorBracesTooBig: return "TRegExpr(comp): BRACES Argument Too Big";
        case ErrorBracesMinOverMax: return "TRegExpr(comp): BRACE Min Param Greater then Max";
        case ErrorUnclosedComment: return "TRegExpr(comp): Unclosed (?#Comment)";
        case ErrorComplexBraces:
            return "TRegExpr(comp): If you want take part in beta-testing BRACES '{min,max}' and non-greedy ops "
                   "'*?', '+?', '?" "?' for complex cases - remove '.' from {.$DEFINE ComplexBraces}";
        case ErrorUnknownModifier: return "TRegExpr(comp): Urecognized Modifier";
        case ErrorBadPairedSeparator: return "TRegExpr(comp): LinePairedSeparator must countain two different chars or no chars at all";
        case ErrorRepeatMisuse: return "TRegExpr(exec): RegRepeat Called Inappropriately";
        case ErrorMemoryCorruption: return "TRegExpr(exec): MatchPrim Memory Corruption";
        case ErrorCorruptPointers: return "TRegExpr(exec): MatchPrim Corrupted Pointers";
        case ErrorNoExpression: return "TRegExpr(exec): Not Assigned Expression Property";
        case ErrorCorruptProgram: return "TRegExpr(exec): Corrupted Program";
        case ErrorNoInputString: return "TRegExpr(exec): No Input String Specified";
        case ErrorBadOffset: return "TRegExpr(exec): Offset Must Be Greater Then 0";
        case ErrorExecNextWithoutExec: return "TRegExpr(exec): ExecNext Without Exec[Pos]";
        case ErrorInputStringUnset: return "TRegExpr(exec): GetInputString Without InputString";
        case ErrorDumpCorruptOpcode: return "TRegExpr(dump): Corrupted Opcode";
        case ErrorLoopStackExceeded: return "TRegExpr(exec): Loop Stack Exceeded";
        case ErrorLoopWithoutEntry: return "TRegExpr(exec): Loop Without LoopEntry !";
        case ErrorBacktrackLimit: return "TRegExpr(exec): Backtracking Memory Limit Exceeded";
        case ErrorMatchLimit: return "TRegExpr(exec): Match Limit Exceeded";
        case ErrorBadProgramImport: return "TRegExpr(misc): Bad p-code imported";
        // Codes without a case end here, among them ErrorBadModifierIndex.
        default: return "Unknown error";
    }
}

std::int32_t TRegExpr::ErrorPos() const { return Engine->ErrorPos(); }

std::int32_t TRegExpr::LastErrorCode() const { return Engine->LastError; }

void TRegExpr::RaiseError(int code) {
    // Recorded before the throw, so LastErrorCode still answers after the caller has caught the
    // exception.
    Engine->LastError = code;
    const std::int32_t position = ErrorPos();
    std::string message = ErrorText(code);
    // Compilation errors carry a place in the pattern, run-time and usage errors don't: code 115
    // gets the suffix, 1003 does not.
    if (code < 1000) message += " (pos " + std::to_string(position) + ")";
    throw ERegExpr(message, code, position);
}

// The second throw keeps the [[noreturn]] promise when an override returns. The setters above call
// RaiseError directly and then return by themselves, so TAbandoned never starts from them.
void TRaise::operator()(int code) const {
    Owner->RaiseError(code);
    throw TAbandoned{};
}
