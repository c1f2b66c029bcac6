/*
 * Plain byte-by-byte text helpers that use no locale. TrimControls returns a view into the
 * caller's bytes, which must outlive it, while the functions that change text build a new string.
 */
#include "TextRules.h"

#include <algorithm>

namespace gleanwright {

namespace {
// Without the cast, UTF-8 bytes would be negative where char is signed and would be trimmed as
// blanks.
bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && IsControlOrBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsControlOrBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string WithCrLfLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair, so "a\r\nb" keeps one break while "\n\r" becomes two.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool IsAllDigits(std::string_view text) {
    // all_of is true for an empty range, hence the separate test.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace gleanwright
