// One page's scan with one of the run's patterns, on our engine.
#pragma once

#include <RegExpr.h>

#include <string>
#include <string_view>

namespace gleanwright {

// Hands each match of pattern on one page to found, in order. The page is
// searched where it lies: it outlives the engine.
template <typename TFound>
void ScanPage(const std::string& text, std::string_view pattern, TFound found) {
    TRegExpr engine;
    engine.SetExpression(pattern);
    for (bool matched = engine.ExecInPlace(text); matched; matched = engine.ExecNext()) found(engine.GroupText(0));
}

}  // namespace gleanwright
