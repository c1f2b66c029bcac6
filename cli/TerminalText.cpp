/*
 * Copies text byte by byte, turning control bytes into visible hex: 0x1b becomes the four
 * characters \x1b. A C1 control in UTF-8 takes two bytes, so the loop looks one byte ahead.
 */
#include "TerminalText.h"

namespace gleanwright {

namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += "\\x";
    out += Hex[byte >> 4];
    out += Hex[byte & 0x0f];
}

bool IsUtf8C1(std::string_view text, std::size_t at) {
    // The length is tested before the next byte is read, so a 0xc2 that ends the text is kept as
    // it is.
    return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7f) {
            AppendEscaped(out, byte);
        } else if (IsUtf8C1(text, at)) {
            AppendEscaped(out, byte);
            AppendEscaped(out, static_cast<unsigned char>(text[++at]));
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace gleanwright
