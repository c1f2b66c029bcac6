/*
 * Checks IsImageLink against a table of links, each with the verdict expected, and names the link
 * in the message when one differs.
 */
#include "LinkFilter.h"

#include <gtest/gtest.h>

namespace gleanwright {
namespace {

TEST(LinkFilter, KeepsImagesAndDropsSpacersAndAvatars) {
    struct TCase {
        const char* Link;
        bool Kept;
    };
    // The spacer rule looks for "x.gif" anywhere, so index.gif and even a host called
    // x.gif.example are dropped. The avatar rule keeps case as well: api.TUMBLR.com passes. An
    // ending needs no dot before it, so a bare "jpg" is kept.
    for (const TCase& c : {
             TCase{"http://a.example/p.jpg", true},
             TCase{"http://a.example/p.JPG", true},   // ending compared in lower case
             TCase{"http://a.example/p.gif", true},
             TCase{"http://a.example/p.Png", true},
             TCase{"http://a.example/p.bmp", true},
             TCase{"http://a.example/p.jpeg", false},
             TCase{"http://a.example/page", false},
             TCase{"http://a.example/X.GIF", true},   // the spacer rule keeps case
             TCase{"http://a.example/index.gif", false},
             TCase{"http://a.example/x.gif", false},
             TCase{"http://x.gif.example/p.png", false},
             TCase{"http://66.media.tumblr.com/avatar_1_64.png", false},
             TCase{"http://api.tumblr.com/avatar/blog/64.png", false},
             TCase{"http://api.TUMBLR.com/avatar/64.png", true},
             TCase{"jpg", true},
             TCase{"pg", false},
             TCase{"", false},
         })
        EXPECT_EQ(IsImageLink(c.Link), c.Kept) << c.Link;
}

}  // namespace
}  // namespace gleanwright
