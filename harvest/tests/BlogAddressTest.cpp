/*
 * Checks how typed text is reduced to a blog's name and tag, and how a tag is written back into an
 * address. ReadBlogAddress has three outcomes here: a blog, a THarvestError with the name message,
 * or nothing for blank input. EscapedTag works the other way round from the reading, which decodes
 * %20 in a tag to a space.
 */
#include "BlogAddress.h"

#include <gtest/gtest.h>

#include "HarvestTexts.h"

namespace gleanwright {
namespace {

// Every form a user may paste, as one table: what it comes down to, or
// nothing ("!") when it is refused.
TEST(BlogAddress, EveryFormComesDownToTheNameAndTag) {
    // Names come out in lower case and tags decoded. A tag that is empty, or that decodes to a
    // line break as a%0Ab does, refuses the whole address; it is not dropped to leave the bare
    // name.
    const struct {
        const char* Typed;
        const char* Name;  // "!": refused with the name message
        const char* Tag;
    } cases[] = {
        {"SomeBlog", "someblog", ""},
        {" some-blog ", "some-blog", ""},
        {"someblog.tumblr.com", "someblog", ""},
        {"SomeBlog.Tumblr.com/", "someblog", ""},
        {"http://someblog.tumblr.com", "someblog", ""},
        {"https://someblog.tumblr.com/page/3", "someblog", ""},
        {"https://someblog.tumblr.com/post/12345/a-slug?x=1#top", "someblog", ""},
        {"https://someblog.tumblr.com/tagged/cats", "someblog", "cats"},
        {"someblog.tumblr.com/tagged/cats/page/2", "someblog", "cats"},
        {"https://www.tumblr.com/someblog", "someblog", ""},
        {"https://www.tumblr.com/SomeBlog/123456789", "someblog", ""},
        {"https://www.tumblr.com/someblog/tagged/cute%20cats", "someblog", "cute cats"},
        {"www.tumblr.com/someblog", "someblog", ""},
        {"tumblr.com/someblog", "someblog", ""},
        {"tumblr.com/someblog/tagged/cats", "someblog", "cats"},
        {"https://www.tumblr.com/blog/view/someblog", "someblog", ""},
        {"https://www.tumblr.com/blog/view/someblog/tagged/art", "someblog", "art"},
        // Not a blog of the service, or not a name.
        {"some.blog", "!", ""},
        {"a b", "!", ""},
        {"x:80", "!", ""},
        {"@", "!", ""},
        {"evil.example/x?", "!", ""},
        {"https://www.example.com/someblog", "!", ""},
        {"https://blog.example.org/tagged/cats", "!", ""},
        {"https://www.someblog.tumblr.com/", "!", ""},
        {"https://tumblr.com/", "!", ""},
        {"https://www.tumblr.com/blog/view/", "!", ""},
        {"ftp://someblog.tumblr.com/", "!", ""},
        {"https://user@evil.example#.tumblr.com/", "!", ""},
        {"https://someblog.tumblr.com/tagged/", "!", ""},
        {"https://someblog.tumblr.com/tagged/a%0Ab", "!", ""},
        {"https://www.tumblr.com/some_blog", "!", ""},
    };
    for (const auto& c : cases) {
        if (std::string_view(c.Name) == "!") {
            try {
                ReadBlogAddress(c.Typed);
                // Without this line a refused form that was accepted would pass unnoticed, as
                // nothing else here fails when no exception comes.
                ADD_FAILURE() << c.Typed << " was taken";
            } catch (const THarvestError& e) {
                EXPECT_EQ(e.what(), MessageBadBlogName) << c.Typed;
            }
            continue;
        }
        const std::optional<TBlogAddress> blog = ReadBlogAddress(c.Typed);
        ASSERT_TRUE(blog) << c.Typed;
        EXPECT_EQ(blog->Name, c.Name) << c.Typed;
        EXPECT_EQ(blog->Tag, c.Tag) << c.Typed;
    }
    // Blank input is no error: it gives nothing instead of throwing, so a caller can tell it from
    // a bad name.
    EXPECT_EQ(ReadBlogAddress(" \t"), std::nullopt);
}

TEST(BlogAddress, ATagIsEscapedForAnAddress) {
    EXPECT_EQ(EscapedTag("cats"), "cats");
    // A slash, question mark or hash left as it is would end the tag's part of the path, and a
    // bare percent sign would be read as an escape.
    EXPECT_EQ(EscapedTag("cute cats/&?#%"), "cute%20cats%2F%26%3F%23%25");
    // Escaping goes byte by byte over UTF-8: the one letter é is the bytes C3 A9 and becomes two
    // escapes.
    EXPECT_EQ(EscapedTag("caf\xC3\xA9"), "caf%C3%A9");
}

}  // namespace
}  // namespace gleanwright
