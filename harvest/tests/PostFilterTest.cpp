// Which posts a run lists: originals or reblogs, a date range, in the read
// API's shape (over the local server) and in the web app's (its posts as the
// API gives them), and a range's start that ends the run early.
#include <gtest/gtest.h>

#include <map>

#include "FixedSite.h"
#include "NpfPosts.h"
#include "PostFilter.h"
#include "TempFolder.h"

namespace gleanwright::testing {
namespace {

const std::string Blog = "http://someblog.tumblr.com";
std::string Api(int start) { return Blog + "/api/read/json?num=50&start=" + std::to_string(start); }
std::string Image(int post) { return "https://64.media.tumblr.com/ab12/tumblr_p" + std::to_string(post) + "_1280.jpg"; }
std::int64_t Day(const char* day) { return ReadDay(day).value(); }

// Post n of the read API's shape, posted at the given second.
std::string ApiPost(int n, bool reblog, std::int64_t at) {
    std::string post = "{\"id\":\"" + std::to_string(n) + "\",\"type\":\"photo\",\"unix-timestamp\":" +
                       std::to_string(at) + ",\"photo-url-1280\":\"" + Image(n) + "\"";
    if (reblog) post += ",\"reblogged-from-url\":\"https://other.tumblr.com/post/1\",\"reblogged-from-name\":\"other\"";
    return post + "}";
}

std::string Answer(const std::vector<std::string>& posts, int total) {
    std::string list;
    for (const std::string& post : posts) list += (list.empty() ? "" : ",") + post;
    return "var tumblr_api_read = {\"posts-start\":0,\"posts-total\":" + std::to_string(total) + ",\"posts\":[" + list +
           "]};";
}

std::vector<std::string> Images(const std::vector<int>& posts) {
    std::vector<std::string> images;
    for (int post : posts) images.push_back(Image(post));
    return images;
}

class PostFilterTest : public ::testing::Test {
protected:
    TFixedSite Fixed;
    std::map<std::string, std::string>& Site = Fixed.Pages;
    TTestServer& Server = Fixed.Server;
    TTempFolder Folder;
};

// Five posts, newest first: originals 1, 3, 5 and reblogs 2, 4.
const struct {
    bool Reblog;
    const char* Day;
} Posts[] = {{false, "2025-03-10"}, {true, "2025-03-05"}, {false, "2025-02-20"}, {true, "2025-02-01"},
             {false, "2025-01-15"}};

TEST_F(PostFilterTest, TheReadApisOriginalsReblogsAndRangeListExactlyTheirPosts) {
    std::vector<std::string> posts;
    for (int n = 1; n <= 5; ++n) posts.push_back(ApiPost(n, Posts[n - 1].Reblog, Day(Posts[n - 1].Day) + 36000));
    Site[Api(0)] = Answer(posts, 5);
    struct {
        TPostFilter Filter;
        std::vector<int> Listed;
    } cases[] = {
        {{TPostKinds::Originals, {}, {}}, {1, 3, 5}},
        {{TPostKinds::Reblogs, {}, {}}, {2, 4}},
        // Both days whole: the posts at 10:00 on the first and the last day are in.
        {{TPostKinds::All, Day("2025-02-01"), Day("2025-03-05") + SecondsPerDay}, {2, 3, 4}},
        {{TPostKinds::Reblogs, Day("2025-02-02"), {}}, {2}},
    };
    for (const auto& c : cases) {
        TListView view;
        THarvestOptions options;
        options.ResultFile = Folder.File("result.txt");
        options.Posts = c.Filter;
        // Left to itself the run reads the API; named, the API applies the filter too.
        for (const TSourceChoice source : {TSourceChoice::Automatic, TSourceChoice::ReadApi}) {
            view = TListView();
            options.Source = source;
            HarvestPages(view, options);
            EXPECT_EQ(view.Links, Images(c.Listed));
            EXPECT_EQ(ReadFile(options.ResultFile), Lines(Images(c.Listed)));
        }
    }
}

TEST_F(PostFilterTest, ARangesStartEndsTheRunAtTheFirstAnswerPastItAskingForNoMore) {
    // 150 posts a day apart, the newest on 2025-06-01; an old post pinned on top.
    const std::int64_t newest = Day("2025-06-01");
    std::vector<std::string> all = {ApiPost(999, false, Day("2019-01-01"))};
    for (int n = 0; n < 149; ++n) all.push_back(ApiPost(n, false, newest - n * SecondsPerDay));
    for (int start : {0, 50, 100})
        Site[Api(start)] = Answer({all.begin() + start, all.begin() + std::min(start + 50, 150)}, 150);
    TListView view;
    THarvestOptions options;
    options.ResultFile = Folder.File("result.txt");
    options.ReadApi = true;
    options.AllPages = true;
    options.Jobs = 4;
    options.Posts.From = newest - 60 * SecondsPerDay;
    HarvestPages(view, options);
    std::vector<int> inRange;
    for (int n = 0; n <= 60; ++n) inRange.push_back(n);
    EXPECT_EQ(view.Links, Images(inRange));
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{Api(0), Api(50)}));
    EXPECT_EQ(view.Notes, std::vector<std::string>{"The posts are older than 2025-04-02 from page 2 on: no further "
                                                   "page read."});
}

TEST(NpfPostFilter, ReblogsAreMarkedByTheirSourceOrAnotherBlogsTrail) {
    const auto post = [](int n, const std::string& extra) {
        return nlohmann::json::parse("{\"id_string\":\"" + std::to_string(n) +
                                     "\",\"blog_name\":\"someblog\",\"timestamp\":1740000000,\"content\":[{\"type\":"
                                     "\"image\",\"media\":[{\"url\":\"" + Image(n) + "\",\"width\":1280}]}]" + extra +
                                     "}");
    };
    nlohmann::json posts = nlohmann::json::array();
    posts.push_back(post(1, ""));
    posts.push_back(post(2, ",\"reblogged_from_id\":\"77\""));
    posts.push_back(post(3, ",\"trail\":[{\"blog\":{\"name\":\"other\"},\"content\":[]}]"));
    posts.push_back(post(4, ",\"trail\":[{\"blog\":{\"name\":\"someblog\"},\"content\":[]}]"));  // its own thread
    posts.push_back(post(5, ",\"rebloggedFromId\":78"));
    const struct {
        TPostKinds Kinds;
        std::vector<int> Listed;
    } cases[] = {{TPostKinds::Originals, {1, 4}}, {TPostKinds::Reblogs, {2, 3, 5}}, {TPostKinds::All, {1, 2, 3, 4, 5}}};
    for (const auto& c : cases) {
        std::vector<TAnswerImage> images;
        TNpfPosts().Read(posts, images, {c.Kinds, {}, {}});
        std::vector<std::string> urls;
        for (const TAnswerImage& image : images) urls.push_back(image.Url);
        EXPECT_EQ(urls, Images(c.Listed));
    }
    // Past the range's start, a pinned post aside.
    bool past = false;
    TPostFilter since{TPostKinds::All, 1750000000, {}};
    nlohmann::json pinned = nlohmann::json::array({post(6, ",\"is_pinned\":true")});
    std::vector<TAnswerImage> images;
    TNpfPosts().Read(pinned, images, since, &past);
    EXPECT_FALSE(past);
    TNpfPosts().Read(posts, images, since, &past);
    EXPECT_TRUE(past);
    EXPECT_TRUE(images.empty());
}

}  // namespace
}  // namespace gleanwright::testing
