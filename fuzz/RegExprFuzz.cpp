// libFuzzer target for TRegExpr.
//
// Input: one byte of settings, then the pattern up to the first NUL, then the
// subject (cut to MaxSubject bytes; the engine itself stops at a NUL in it).
// Settings bits 0-5 switch the modifiers i r s g m x, bit 6 clears the paired
// line separator.
//
// Every search result is checked for what must hold whatever the pattern:
// group spans inside the subject, GroupText agreeing with GroupOffset and
// GroupLength, whole matches moving forward across ExecNext. Errors the
// engine is allowed to report (compilation errors, and the run-time limits)
// are results; any other error is a finding.
//
// Each input runs through both of the engine's paths, the lazy DFA finding
// each match's start (DfaAfterFailures 0) and the backtracker alone
// (DfaMemoryLimit 0); every match and its groups must be the same. Where a
// path ended in a run-time limit the two may differ (the DFA skips the
// attempts that failed on the limit), so those are not compared.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "RegExpr.h"

namespace {

// Short subjects and a low match limit keep a backtracker's exponential
// cases from eating the run.
constexpr std::size_t MaxSubject = 96;
constexpr std::uint64_t FuzzMatchLimit = 10'000;
constexpr std::size_t MaxPattern = 192;
constexpr int MaxNextCalls = 2 * int(MaxSubject) + 4;
// A small DFA cache: quick to set up, and full often, so that clearing it
// and giving up on it are exercised too.
constexpr std::size_t FuzzDfaMemory = 24 << 10;

[[noreturn]] void Finding(const char* what, std::string_view pattern, std::string_view subject) {
    std::fprintf(stderr, "FINDING: %s\n  pattern: \"%.*s\"\n  subject: \"%.*s\"\n", what, int(pattern.size()),
                 pattern.data(), int(subject.size()), subject.data());
    std::abort();
}

// Run-time errors a valid program may raise: 1003 a search with no pattern
// stored (the empty pattern stores none), 1014 more than ten counted loops
// nested, 1016 the backtracking stack's size limit, 1017 the match limit.
bool ExpectedError(const ERegExpr& error, std::string_view pattern) {
    if (error.Code < 1000) return error.ErrorPos >= 0 && std::size_t(error.ErrorPos) <= pattern.size();
    if (error.Code == TRegExpr::ErrorNoExpression) return pattern.empty();
    return error.Code == TRegExpr::ErrorLoopStackExceeded || error.Code == TRegExpr::ErrorBacktrackLimit ||
           error.Code == TRegExpr::ErrorMatchLimit;
}

void CheckGroups(const TRegExpr& engine, std::string_view pattern, std::string_view subject) {
    for (int n = 0; n < TRegExpr::GroupCount; ++n) {
        std::int32_t offset = engine.GroupOffset(n), length = engine.GroupLength(n);
        std::string text = engine.GroupText(n);
        if (offset == -1) {
            if (length != -1 || !text.empty()) Finding("group without offset has a length or text", pattern, subject);
            if (n == 0) Finding("successful search without a whole match", pattern, subject);
            continue;
        }
        if (offset < 0 || length < 0 || std::size_t(offset) + std::size_t(length) > subject.size())
            Finding("group span outside the subject", pattern, subject);
        if (text != subject.substr(std::size_t(offset), std::size_t(length)))
            Finding("GroupText differs from the span", pattern, subject);
    }
    if (!engine.GroupText(-1).empty() || !engine.GroupText(TRegExpr::GroupCount).empty())
        Finding("text for a group number out of range", pattern, subject);
}

// What one path found: every match's spans, and the error that ended the
// loop (0: none, -1: a compilation error).
struct TPathResult {
    std::vector<std::int32_t> Spans;
    int Error = 0;
};

TPathResult RunPath(bool viaDfa, std::uint8_t settings, std::string_view pattern, std::string_view input,
                    std::string_view subject) {
    TPathResult result;
    TRegExpr engine;
    engine.MatchLimit = FuzzMatchLimit;
    if (viaDfa) {
        engine.DfaAfterFailures = 0;
        engine.DfaMemoryLimit = FuzzDfaMemory;
    }
    else engine.DfaMemoryLimit = 0;
    for (int bit = 0; bit < 6; ++bit) engine.SetModifierFlag(bit + 1, (settings >> bit) & 1);
    if (settings & 64) engine.SetLinePairedSeparator("");
    engine.SetExpression(pattern);
    try {
        if (!pattern.empty()) {
            engine.Compile();
            if (engine.ProgramBytes().empty()) Finding("compiled without a program", pattern, subject);
            (void)engine.Dump();
        }
        // One path searches the input where it lies, the other in the
        // engine's copy (which is which follows a bit of the settings), so
        // that comparing the paths also compares the two ways of holding a
        // subject, whose end is its first NUL either way.
        const std::string inPlace(input);
        bool found = bool(settings & 128) != viaDfa ? engine.ExecInPlace(inPlace) : engine.Exec(input);
        std::int32_t lastStart = -1, lastEnd = -1;
        for (int calls = 0; found; ++calls) {
            CheckGroups(engine, pattern, subject);
            std::int32_t start = engine.GroupOffset(0), end = start + engine.GroupLength(0);
            if (start < lastEnd || (lastEnd == lastStart && lastEnd >= 0 && start == lastStart))
                Finding("ExecNext went backwards or found the same empty match again", pattern, subject);
            lastStart = start;
            lastEnd = end;
            for (int n = 0; n < TRegExpr::GroupCount; ++n) {
                result.Spans.push_back(engine.GroupOffset(n));
                result.Spans.push_back(engine.GroupLength(n));
            }
            if (calls == MaxNextCalls) Finding("ExecNext does not end", pattern, subject);
            found = engine.ExecNext();
        }
        // The attempts that failed on the way must have left no group behind.
        for (int n = 0; n < TRegExpr::GroupCount; ++n)
            if (engine.GroupOffset(n) != -1) Finding("failed search left a group", pattern, subject);
    } catch (const ERegExpr& error) {
        if (!ExpectedError(error, pattern)) {
            std::string what = "unexpected error: " + std::string(error.what());
            Finding(what.c_str(), pattern, subject);
        }
        result.Error = error.Code < 1000 ? -1 : error.Code;
    }
    return result;
}

bool RunTimeLimit(int error) {
    return error == TRegExpr::ErrorBacktrackLimit || error == TRegExpr::ErrorMatchLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t settings = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t split = rest.find('\0');
    if (split == std::string_view::npos) split = rest.size();
    std::string_view pattern = rest.substr(0, split);
    std::string_view input = split < rest.size() ? rest.substr(split + 1) : std::string_view();
    if (pattern.size() > MaxPattern) return 0;
    input = input.substr(0, MaxSubject);
    // What the engine searches: its copy ends at the first NUL.
    std::string_view subject = input.substr(0, std::min(input.find('\0'), input.size()));

    const TPathResult viaDfa = RunPath(true, settings, pattern, input, subject);
    const TPathResult alone = RunPath(false, settings, pattern, input, subject);
    if (RunTimeLimit(viaDfa.Error) || RunTimeLimit(alone.Error)) return 0;
    if (viaDfa.Error != alone.Error) Finding("the DFA path and the backtracker end differently", pattern, subject);
    if (viaDfa.Spans != alone.Spans) Finding("the DFA path and the backtracker find different matches", pattern, subject);
    return 0;
}
