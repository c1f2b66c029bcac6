/*
 * Turns text into a copy whose control bytes show as visible escapes. EscapeLines cuts at each
 * line feed and passes the pieces to EscapeControls, which walks the bytes once and asks
 * Utf8Length whether a high byte begins a whole character. That answer decides whether the byte is
 * escaped, copied with its continuation bytes or kept alone.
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

unsigned char ByteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The length of the UTF-8 character at text[at] (a lead byte 0xc2 to 0xf4 and
// its continuation bytes), 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const unsigned char lead = ByteAt(text, at);
    // 0xc0 and 0xc1 get 0 because they could only begin overlong forms.
    const std::size_t length = lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    // Tested before the loop, so a character cut off at the end of text is never read past it.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!IsContinuation(ByteAt(text, at + i))) return 0;
    return length;
}

bool IsUtf8C1(std::string_view text, std::size_t at, std::size_t length) {
    // The length test comes first, so at + 1 is in range: c2 9b is U+009B, while c2 a0 is a
    // printable character and stays.
    return length == 2 && ByteAt(text, at) == 0xc2 && ByteAt(text, at + 1) <= 0x9f;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length = byte >= 0x80 ? Utf8Length(text, at) : 1;
        // A stray byte of 0xa0 or more, such as a lone e9, has length 0 too but falls through to
        // the last branch and is kept.
        if (byte < 0x20 || byte == 0x7f || (length == 0 && byte <= 0x9f)) {
            AppendEscaped(out, byte);
        } else if (IsUtf8C1(text, at, length)) {
            AppendEscaped(out, byte);
            // Moving at here consumes the second byte; otherwise the loop would meet it again as a
            // stray one and escape it twice.
            AppendEscaped(out, ByteAt(text, ++at));
        } else if (length > 1) {
            out.append(text, at, length);
            at += length - 1;
        } else {
            out += text[at];
        }
    }
    return out;
}

std::string EscapeLines(std::string_view text) {
    std::string out;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        // Text ending in a line feed gives an empty last piece, so "a\n" comes back with its break
        // and nothing after it.
        out += EscapeControls(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace gleanwright
