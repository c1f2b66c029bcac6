// Text from a web page shown on a terminal, or in a message that may reach
// one: its control characters must not act (move the cursor, retitle the
// window, set the clipboard). One rule for links, causes and messages alike.
#pragma once

#include <string>
#include <string_view>

namespace gleanwright {

// Every control character written as "\x" and two hex digits: codes 0 to 31,
// 127, the C1 controls U+0080 to U+009F in their UTF-8 form ("\xc2\x9b"),
// and a byte 0x80 to 0x9F that is no part of a UTF-8 character (a C1
// control to an 8-bit terminal). Everything else is kept as it is, so
// escaping twice changes nothing more.
std::string EscapeControls(std::string_view text);

// A message of one or more lines: each line escaped, the line breaks kept.
std::string EscapeLines(std::string_view text);

}  // namespace gleanwright
