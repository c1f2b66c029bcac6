// Media mode's rules one by one: what the pattern finds, how a found address
// is decoded and judged, and which image and size it shows.
#include "MediaLinks.h"

#include <RegExpr.h>
#include <gtest/gtest.h>

#include <vector>

namespace gleanwright {
namespace {

// Collects matches in the order they are found. Each one is copied into a string, because the text
// scanned is a temporary that is gone when the call ends.
std::vector<std::string> MatchesOf(std::string_view text) {
    std::vector<std::string> matches;
    ForEachMediaMatch(std::string(text), [&matches](std::string_view match) { matches.emplace_back(match); });
    return matches;
}

TEST(MediaLinks, ThePatternTakesHyphensEscapedSlashesAndStopsAtTheAttributesEnd) {
    struct TCase {
        const char* Text;
        const char* Match;
    };
    // Match is the text just as the page has it: slashes stay escaped and &amp; stays encoded,
    // since decoding is a later step. A path may go on over an escaped slash, but a query ends at
    // any backslash, so "a.jpg?w=1\/x" gives "a.jpg?w=1".
    for (const TCase& c : {
             TCase{R"(<img src="https://64.media.tumblr.com/a1/b2-c3/s400x600/d4.jpg">)",
                   "https://64.media.tumblr.com/a1/b2-c3/s400x600/d4.jpg"},
             TCase{R"({"url":"https:\/\/64.media.tumblr.com\/a1\/b2-c3\/s400x600\/d4.pnj"})",
                   R"(https:\/\/64.media.tumblr.com\/a1\/b2-c3\/s400x600\/d4.pnj)"},
             // A JSON string inside a script string: the escaped quote is not part of it.
             TCase{R"(\"https:\/\/h.example\/a-b.gif\"})", R"(https:\/\/h.example\/a-b.gif)"},
             TCase{R"(<img src='http://h.example:8080/p%20q~r.png?w=1&amp;h=2'>)",
                   "http://h.example:8080/p%20q~r.png?w=1&amp;h=2"},
             TCase{"background: url(https://h.example/t.png?v=3) no-repeat", "https://h.example/t.png?v=3"},
             TCase{"https://h.example/a.jpg 75w, https://h.example/b.jpg 100w", "https://h.example/a.jpg"},
             // An escaped slash ends a query, as any backslash does.
             TCase{R"("https:\/\/h.example\/a.jpg?w=1\/x")", R"(https:\/\/h.example\/a.jpg?w=1)"},
             TCase{R"(https:\/\/h.example\\/a.jpg)", R"(https:\/\/h.example)"},
             TCase{"http://h.example/a.png?q=\x01z\x02 ", "http://h.example/a.png?q=\x01z\x02"},
             TCase{"http:/\x01/h.example/a.png http://h.example/b.png", "http://h.example/b.png"},  // no backslash
         }) {
        const std::vector<std::string> matches = MatchesOf(c.Text);
        // Stops here when nothing was found, because front() on an empty list is undefined. Only
        // the first match is compared, so the text with two addresses checks that the comma ends
        // the first.
        ASSERT_FALSE(matches.empty()) << c.Text;
        EXPECT_EQ(matches.front(), c.Match) << c.Text;
    }
}

// However long an escaped path goes on, the scan piles up no choices: a
// megabyte of backtracking memory is plenty.
TEST(MediaLinks, ALongEscapedPathNeedsNoBacktrackingMemory) {
    // Builds an address of 100,001 segments after the scheme, each led by an escaped slash, with
    // two characters before the address and two after it.
    std::string page = "x https:\\/\\/a";
    for (int i = 0; i < 100000; ++i) page += "\\/b";
    page += ".jpg y";
    const std::string scanned = MediaScanText(page);
    // An escaped slash is two bytes in both forms, so the length stays the same and offsets found
    // in the scan text are valid in the page.
    ASSERT_EQ(scanned.size(), page.size());
    TRegExpr engine;
    // 1,048,576 bytes over some 100,000 segments leaves about 10 bytes for each, so a pattern that
    // remembered a choice at every slash would soon run out.
    engine.BacktrackMemoryLimit = 1 << 20;
    engine.SetExpression(MediaLinkPattern);
    ASSERT_TRUE(engine.ExecInPlace(scanned));
    EXPECT_EQ(engine.GroupOffset(0), 2);
    // The match is everything but the "x " in front and the " y" behind, which makes 4 characters
    // less than the page.
    EXPECT_EQ(engine.GroupLength(0), std::int32_t(page.size()) - 4);
}

// Scan text made where the page lies gives the page back: its escaped
// slashes and its own \x01.
TEST(MediaLinks, TheScanTextGivesThePageBack) {
    // In scan text an escaped slash becomes \x01 and a slash, and a \x01 that the page already had
    // becomes \x02 so the two stay apart. A backslash before anything but a slash is left alone,
    // as in the second case.
    const std::pair<std::string, std::string> cases[] = {
        {"x https:\\/\\/h.example\\/a.jpg y", "x https:\x01/\x01/h.example\x01/a.jpg y"},
        {"https://h.example/a?\x01\\x\\/", "https://h.example/a?\x02\\x\x01/"},
    };
    for (const auto& [page, scan] : cases) {
        // Works on a copy because the text is changed in place, and the original page is needed
        // for the comparison at the end.
        std::string inPlace = page;
        MakeMediaScanText(inPlace);
        EXPECT_EQ(inPlace, scan);
        EXPECT_EQ(PageTextOf(inPlace), page);
    }
}

TEST(MediaLinks, FoundAddressesAreDecodedBeforeTheyAreJudged) {
    // White space at both ends goes, escaped slashes become plain ones, and entities are decoded
    // once only: "&amp;amp;" turns into "&amp;" and not into "&".
    EXPECT_EQ(DecodeFoundAddress(" https:\\/\\/h.example\\/a.jpg?x=1&amp;y=2&amp;amp;z\r\n"),
              "https://h.example/a.jpg?x=1&y=2&amp;z");
}

TEST(MediaLinks, KeepsPhotosAndDropsSpacersAvatarsAndThemeAssets) {
    struct TCase {
        const char* Address;
        bool Kept;
    };
    // The ending counts only at the end of the path, in any case: "a.png?w=1" passes, "a?f=b.png"
    // does not. Host rules match at a dot, so secure.assets.tumblr.com is dropped with
    // assets.tumblr.com, while notstatic.tumblr.com is kept. An address without an ending passes
    // only as /photo/1280/ with something after it, on a blog's own host.
    for (const TCase& c : {
             TCase{"https://64.media.tumblr.com/a1/b2-c3/s1280x1920/d4.jpg", true},
             TCase{"https://h.example/a.JPEG", true},
             TCase{"https://h.example/a.png", true},
             TCase{"https://h.example/a.gif", true},
             TCase{"https://h.example/a.bmp", true},
             TCase{"https://h.example/a.webp", true},
             TCase{"https://h.example/a.pnj", true},
             TCase{"https://h.example/a.GifV", true},
             TCase{"https://h.example/a.png?w=1&h=2", true},   // the ending is the path's
             TCase{"https://h.example/a?f=b.png", false},
             TCase{"https://h.example/a.svg", false},
             TCase{"https://h.example/jpg", false},
             TCase{"https://h.example.jpg", false},            // a host is no path
             TCase{"https://h.example/a.jpg/", false},
             TCase{"https://h.example/1x.gif", false},         // a spacer
             TCase{"https://64.media.tumblr.com/avatar_0a1b_128.pnj", false},
             TCase{"https://api.tumblr.com/avatar/someblog/64.png", false},
             TCase{"https://assets.tumblr.com/images/default_avatar/cube_open_64.png", false},
             TCase{"https://64.media.tumblr.com/a1/b2-c3/s64x64u_c1/d4.pnj", false},  // an avatar crop
             TCase{"https://64.media.tumblr.com/a1/b2-c3/s75x75_c1/d4.jpg", true},    // a photo crop
             TCase{"https://assets.tumblr.com/images/logo.png", false},
             TCase{"https://secure.assets.tumblr.com/images/logo.png", false},
             TCase{"https://static.tumblr.com/q1/w2/theme/bg.jpg", false},
             TCase{"https://notstatic.tumblr.com/bg.jpg", true},
             // The read API's largest size on the blog's own host, without an ending.
             TCase{"https://someblog.tumblr.com/photo/1280/7001/1/tumblr_abc1o1", true},
             TCase{"https://someblog.tumblr.com/photo/1280/", false},
             TCase{"https://someblog.tumblr.com/photo/500/7001/1/tumblr_abc1o1", false},
             TCase{"https://www.tumblr.com/photo/1280/7001/1/tumblr_abc1o1", false},
             TCase{"https://h.example/photo/1280/7001/1/tumblr_abc1o1", false},
         })
        EXPECT_EQ(IsMediaImageLink(c.Address), c.Kept) << c.Address;
}

// Each list holds one image's addresses, smallest first.
TEST(MediaLinks, SizesOfOneImageShareTheKeyAndRankInOrder) {
    // Within a list the addresses must share one key; between lists the keys must differ. Lists
    // with one entry serve only the second check, such as ?w=1 against ?w=2. Two lists end in the
    // same tumblr_lq8KEY: the /1/ or /2/ before it must match o1 or o2 in the other addresses.
    const std::vector<std::vector<std::string>> images = {
        {"https://64.media.tumblr.com/a1/b2-c3/s75x75_c1/x.jpg", "https://64.media.tumblr.com/a1/b2-c3/s100x200/y.jpg",
         "https://66.media.tumblr.com/a1/b2-c3/s400x600/z.jpg", "https://64.media.tumblr.com/a1/b2-c3/s1280x1920/w.jpg",
         "https://64.media.tumblr.com/a1/b2-c3/s2048x3072/v.jpg"},
        {"https://64.media.tumblr.com/d0/tumblr_abc1o1_75sq.jpg", "https://64.media.tumblr.com/d0/tumblr_abc1o1_250.jpg",
         "https://66.media.tumblr.com/d0/tumblr_abc1o1_500.jpg", "https://64.media.tumblr.com/e9/tumblr_abc1o1_1280.jpg"},
        {"https://h.example/tumblr_abc1o1_250.jpg"},   // the old shape counts on the service only
        {"https://64.media.tumblr.com/d0/tumblr_xyz9o2_500.jpg", "https://someblog.tumblr.com/photo/1280/70/1/tumblr_xyz9o2"},
        // The read API's largest size names a photo without its place in the post.
        {"https://64.media.tumblr.com/d0/tumblr_lq8KEYo1_500.gif", "http://someblog.tumblr.com/photo/1280/71/1/tumblr_lq8KEY"},
        {"https://64.media.tumblr.com/d0/tumblr_lq8KEYo2_400.gif", "https://64.media.tumblr.com/d0/tumblr_lq8KEYo2_500.gif",
         "http://someblog.tumblr.com/photo/1280/71/2/tumblr_lq8KEY"},
        {"https://64.media.tumblr.com/a1/b2-c4/s2048x3072/v.jpg"},
        {"https://h.example/a.jpg?w=1"},
        {"https://h.example/a.jpg?w=2"},
    };
    std::vector<std::string> keys;
    for (const std::vector<std::string>& sizes : images) {
        const TImageIdentity first = IdentifyImage(sizes.front());
        // Holds the rank of the size before. Each next one must be strictly larger, so two sizes
        // with equal rank fail as well.
        std::int64_t rank = first.Rank;
        for (std::size_t i = 1; i < sizes.size(); ++i) {
            const TImageIdentity next = IdentifyImage(sizes[i]);
            EXPECT_EQ(next.Key, first.Key) << sizes[i];
            EXPECT_GT(next.Rank, rank) << sizes[i];
            rank = next.Rank;
        }
        keys.push_back(first.Key);
    }
    // Compares each pair of lists once by starting j after i.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << keys[i];
}

// A thumbnail 128 wide asks for the 250 size where the service has one.
TEST(MediaLinks, SmallerSizesAreAskedWhereTheServiceHasThem) {
    struct TCase {
        std::string Address;
        int MinWidth;
        std::string Expected;
    };
    // The result is the smallest size of the service that is at least MinWidth wide: 128 gives
    // 250, 401 gives 500, and 260 gives 400 in the older naming. The address stays as it is when
    // it is already that small, when no size is wide enough (3000), for a _c1 crop, for a
    // /photo/1280/ address and on other hosts. A query is carried over.
    const std::vector<TCase> cases = {
        {"https://64.media.tumblr.com/a1/b2-c3/s1280x1920/w.jpg", 128, "https://64.media.tumblr.com/a1/b2-c3/s250x400/w.jpg"},
        {"https://64.media.tumblr.com/a1/b2-c3/s2048x3072/w.png?x=1", 401, "https://64.media.tumblr.com/a1/b2-c3/s500x750/w.png?x=1"},
        {"https://64.media.tumblr.com/a1/b2-c3/s250x400/w.jpg", 128, "https://64.media.tumblr.com/a1/b2-c3/s250x400/w.jpg"},
        {"https://64.media.tumblr.com/a1/b2-c3/s100x200/w.jpg", 128, "https://64.media.tumblr.com/a1/b2-c3/s100x200/w.jpg"},
        {"https://64.media.tumblr.com/a1/b2-c3/s640x640_c1/w.jpg", 128, "https://64.media.tumblr.com/a1/b2-c3/s640x640_c1/w.jpg"},
        {"https://64.media.tumblr.com/a1/b2-c3/s1280x1920/w.jpg", 3000, "https://64.media.tumblr.com/a1/b2-c3/s1280x1920/w.jpg"},
        {"http://68.media.tumblr.com/a1/tumblr_one_1280.jpg", 128, "http://68.media.tumblr.com/a1/tumblr_one_250.jpg"},
        {"http://68.media.tumblr.com/a1/tumblr_one_500.jpg", 260, "http://68.media.tumblr.com/a1/tumblr_one_400.jpg"},
        {"http://68.media.tumblr.com/a1/tumblr_one_75sq.jpg", 50, "http://68.media.tumblr.com/a1/tumblr_one_75sq.jpg"},
        {"https://h.example/tumblr_one_1280.jpg", 128, "https://h.example/tumblr_one_1280.jpg"},
        {"https://someblog.tumblr.com/photo/1280/70/1/tumblr_xyz9o2", 128, "https://someblog.tumblr.com/photo/1280/70/1/tumblr_xyz9o2"},
        {"https://h.example/s1280x1920/a.jpg", 128, "https://h.example/s1280x1920/a.jpg"},
    };
    for (const TCase& c : cases) EXPECT_EQ(SmallerImageAddress(c.Address, c.MinWidth), c.Expected) << c.Address;
}

}  // namespace
}  // namespace gleanwright
