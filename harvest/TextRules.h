// Small text rules of the harvest run, on byte strings.
#pragma once

#include <string>
#include <string_view>

namespace gleanwright {

// Without leading and trailing chars of code 32 or below (blanks, controls).
std::string_view TrimControls(std::string_view text);

// Only A-Z change: page text is UTF-8, other bytes must stay as they are.
std::string LowerAscii(std::string_view text);

// Not empty, and nothing but the digits 0-9 (no sign, blank or exponent).
bool IsAllDigits(std::string_view text);

// Every line break (CR, LF or CR LF) becomes CR LF.
std::string WithCrLfLineBreaks(std::string_view text);

}  // namespace gleanwright
