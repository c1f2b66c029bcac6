// Helpers shared by the engine's match tests: the spans a search reported.
#pragma once

#include "RegExpr.h"

#include <string>
#include <vector>

// Offset and length of the whole match and of groups 1..groups, flattened;
// -1, -1 for a group that did not take part.
inline std::vector<int> Spans(const TRegExpr& re, int groups) {
    std::vector<int> spans;
    for (int n = 0; n <= groups; ++n) {
        spans.push_back(re.GroupOffset(n));
        spans.push_back(re.GroupLength(n));
    }
    return spans;
}

// Switches modifiers named by letters, "-" turning the rest off ("m", "-s").
inline void ApplyModifiers(TRegExpr& re, const std::string& letters) {
    const std::string names = "irsgmx";
    bool on = true;
    for (const char c : letters) {
        if (c == '-') on = false;
        else re.SetModifierFlag(int(names.find(c)) + 1, on);
    }
}

// The code of the ERegExpr that action raises (0 when none), and its message.
template <class TAction>
int RaisedCode(TAction action, std::string* message = nullptr) {
    try {
        action();
    } catch (const ERegExpr& e) {
        if (message) *message = e.what();
        return e.Code;
    }
    return 0;
}

// The engine's two paths over one pattern: the lazy DFA finding each match's
// start with the backtracker then run there alone, and the backtracker alone.
struct TBothPaths {
    TRegExpr Dfa, Backtracker;
    explicit TBothPaths(const std::string& pattern, const std::string& modifiers = "") {
        Dfa.DfaAfterFailures = 0;
        Backtracker.DfaMemoryLimit = 0;
        for (TRegExpr* re : {&Dfa, &Backtracker}) {
            ApplyModifiers(*re, modifiers);
            re->SetExpression(pattern);
        }
    }
};
