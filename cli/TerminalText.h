// Text from a web page shown on a terminal: its control characters must not
// act (move the cursor, retitle the window, set the clipboard).
#pragma once

#include <string>
#include <string_view>

namespace gleanwright {

// Every control character written as "\x" and two hex digits: codes 0 to 31,
// 127, and the C1 controls U+0080 to U+009F in their UTF-8 form ("\xc2\x9b").
// Everything else is kept as it is.
std::string EscapeControls(std::string_view text);

}  // namespace gleanwright
