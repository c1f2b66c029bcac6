#include "TerminalText.h"

#include <gtest/gtest.h>

namespace gleanwright::testing {
namespace {

TEST(TerminalText, ControlCharactersAreEscapedTheRestKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://a/b.jpg", "http://a/b.jpg"},
        {"\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\r\n\x1f\x7f", "\\x09\\x0d\\x0a\\x1f\\x7f"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},            // CSI as a UTF-8 C1 control
        {"caf\xc3\xa9 \xc2\xa0 \xc2", "caf\xc3\xa9 \xc2\xa0 \xc2"},  // letters, no-break space, a lone lead byte
        {"back\\slash", "back\\slash"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown) << text;
}

}  // namespace
}  // namespace gleanwright::testing
