/*
 * Checks the text rules between what a user types and what a run uses: the blog name is normalized
 * and then validated, the page count is parsed with a fallback, and the two make a page address.
 */
#include "RunInputs.h"

#include <gtest/gtest.h>

#include "TextRules.h"

namespace gleanwright {
namespace {

TEST(BlogName, IsTrimmedOfControlsAndLowerCasedInAsciiOnly) {
    EXPECT_EQ(NormalBlogName(" MyBlog "), "myblog");
    // The control byte \x01 is trimmed along with the white space.
    EXPECT_EQ(NormalBlogName("\t\r\nSome-Blog9\x01 "), "some-blog9");
    EXPECT_EQ(NormalBlogName("   "), "");
    // Bytes above 127 are left as they are (and then refused as a name).
    EXPECT_EQ(NormalBlogName("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
}

// Upper-case input is not covered here, as normalizing comes first.
TEST(BlogName, OnlyLettersDigitsAndInnerHyphensMakeAName) {
    for (const char* good : {"myblog", "my-blog", "blog42", "x", "a--b"})
        EXPECT_TRUE(IsValidBlogName(good)) << good;
    for (const char* bad : {"", "evil.example/x?", "a b", "x:80", "@", "user@host", "blog.",
                            "\xC3\xA9t\xC3\xA9", "a_b", "a/b", "a%2eb", "-", "-blog", "blog-"})
        EXPECT_FALSE(IsValidBlogName(bad)) << bad;
}

// Text that is not wholly an int gives 2, including surrounding spaces and values out of range:
// 2147483647 is kept, 2147483648 is not. Zero and negative numbers pass through unchanged.
TEST(PageCount, APlainSignedIntegerCountsElseTwo) {
    struct TCase {
        const char* Text;
        int Count;
    };
    for (const TCase& c : {TCase{"5", 5}, TCase{"1", 1}, TCase{"0", 0}, TCase{"-3", -3},
                           TCase{"+7", 7}, TCase{"007", 7}, TCase{"2147483647", 2147483647},
                           TCase{"-2147483648", -2147483647 - 1}, TCase{"abc", 2}, TCase{"", 2},
                           TCase{"-", 2}, TCase{"+", 2}, TCase{"3x", 2}, TCase{" 3", 2},
                           TCase{"3 ", 2}, TCase{"1.5", 2}, TCase{"0x10", 2}, TCase{"+-1", 2},
                           TCase{"2147483648", 2}, TCase{"99999999999", 2}})
        EXPECT_EQ(PageCountOf(c.Text), c.Count) << '"' << c.Text << '"';
}

TEST(PageAddress, JoinsTheNameTheServiceAndThePage) {
    EXPECT_EQ(PageAddress("myblog", 1), "http://myblog.tumblr.com/page/1");
    EXPECT_EQ(PageAddress("a-b", 10000), "http://a-b.tumblr.com/page/10000");
}

TEST(LineBreaks, EveryKindBecomesCrLf) {
    EXPECT_EQ(WithCrLfLineBreaks("a\nb\rc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    // Three breaks: a lone CR, a CR LF pair and a lone LF.
    EXPECT_EQ(WithCrLfLineBreaks("\r\r\n\n"), "\r\n\r\n\r\n");
    EXPECT_EQ(WithCrLfLineBreaks("no breaks"), "no breaks");
    EXPECT_EQ(WithCrLfLineBreaks(""), "");
}

}  // namespace
}  // namespace gleanwright
