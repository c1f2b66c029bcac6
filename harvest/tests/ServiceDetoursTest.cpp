/*
 * Checks how a run tells the blog from other pages the service may show in its place.
 * ServiceDetour judges the address a page came from, RefusalWall judges a failed download by
 * status, address and text, and DetourMessage words the finding for the user. The first two return
 * nullopt when there is nothing to report.
 */
#include "ServiceDetours.h"

#include <gtest/gtest.h>

namespace gleanwright::testing {
namespace {

TEST(ServiceDetours, PagesThatAreNotTheBlog) {
    // The host must be tumblr.com or lie under it, so nottumblr.com does not count. The path must
    // begin with the whole segment: dashboards-of-mine is no dashboard, and safe-mode further down
    // a blog's path is just a tag.
    const struct {
        const char* Url;
        const char* Detour;  // null: the blog, or the service's view of it
    } cases[] = {
        {"https://www.tumblr.com/privacy/consent?redirect=https%3A%2F%2Fsomeblog.tumblr.com%2Fpage%2F1",
         "its consent page"},
        {"https://www.tumblr.com/login_required/someblog", "its login page"},
        {"https://someblog.tumblr.com/login_required", "its login page"},
        {"https://www.tumblr.com/safe-mode?url=https%3A%2F%2Fsomeblog.tumblr.com", "its safe-mode page"},
        {"https://www.tumblr.com/dashboard/blog/someblog", "its dashboard"},
        {"https://www.tumblr.com/blog_auth/someblog", "its password page"},
        {"https://someblog.tumblr.com/blog_auth", "its password page"},
        {"https://www.tumblr.com/blog/view/someblog", "its dashboard-only view"},
        {"https://www.tumblr.com/blog/viewer", nullptr},
        {"https://www.tumblr.com/someblog/blog/view", nullptr},
        {"http://someblog.tumblr.com/page/2", nullptr},
        {"https://someblog.tumblr.com/page/2", nullptr},
        {"https://www.tumblr.com/someblog", nullptr},
        {"https://www.tumblr.com/someblog/page/2", nullptr},
        {"https://www.tumblr.com/dashboards-of-mine", nullptr},
        {"https://www.tumblr.com/someblog/tagged/safe-mode", nullptr},
        {"https://example.com/privacy/consent", nullptr},
        {"https://nottumblr.com/dashboard", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto detour = ServiceDetour(c.Url);
        // A string_view must not be built from a null pointer, so the null cases are compared with
        // nullopt instead.
        if (c.Detour)
            EXPECT_EQ(detour, std::string_view(c.Detour)) << c.Url;
        else
            EXPECT_EQ(detour, std::nullopt) << c.Url;
    }
}

TEST(ServiceDetours, TheMessageSaysWhichAndWhere) {
    EXPECT_EQ(DetourMessage("its consent page", 3, "https://www.tumblr.com/privacy/consent?redirect=x"),
              "Tumblr showed its consent page instead of page 3: https://www.tumblr.com/privacy/consent?redirect=x");
    // The optional last argument is advice, added on a line of its own.
    EXPECT_EQ(DetourMessage("its password page", 1, "https://www.tumblr.com/blog_auth/x", "Do this"),
              "Tumblr showed its password page instead of page 1: https://www.tumblr.com/blog_auth/x\nDo this");
}

TEST(ServiceDetours, ABrowserCheckIsARefusalOfTheServiceThatSaysSo) {
    // Builds a failed download with just the three fields the verdict is tested on.
    const auto refusal = [](long status, const char* url, const char* text) {
        TDownloadResult result(false);
        result.HttpStatus = status;
        result.FinalUrl = url;
        result.RefusalText = text;
        return RefusalWall(result);
    };
    const char* check = "<title>Just a moment</title>Checking Your Browser before accessing";
    EXPECT_EQ(refusal(403, "https://someblog.tumblr.com/page/1", check), "its browser check (HTTP 403)");
    EXPECT_EQ(refusal(403, "https://www.tumblr.com/someblog", check), "its browser check (HTTP 403)");
    // From here on one condition at a time is broken: the text, then the status, then the host.
    // Each alone is enough for no browser check to be reported.
    EXPECT_EQ(refusal(403, "https://someblog.tumblr.com/page/1", "Forbidden"), std::nullopt);
    EXPECT_EQ(refusal(404, "https://someblog.tumblr.com/page/1", check), std::nullopt);
    EXPECT_EQ(refusal(403, "https://images.example/a.jpg", check), std::nullopt);
}

}  // namespace
}  // namespace gleanwright::testing
