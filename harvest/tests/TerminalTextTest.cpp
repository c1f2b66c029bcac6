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
        {"a\x9b" "2J\x85", "a\\x9b2J\\x85"},  // raw C1, as an 8-bit terminal reads it
        {"\xe2\x80\x9b \xf0\x9f\x98\x80", "\xe2\x80\x9b \xf0\x9f\x98\x80"},  // C1-like continuation bytes
        {"\xe2\x80", "\xe2\\x80"},  // a character cut short
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown) << text;
}

TEST(TerminalText, AMessageKeepsItsLineBreaksOnly) {
    EXPECT_EQ(EscapeLines("first\nsecond \xc2\x9b\r\n"), "first\nsecond \\xc2\\x9b\\x0d\n");
}

}  // namespace
}  // namespace gleanwright::testing
