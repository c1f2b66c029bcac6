// Whole blogs: every page to the end, the read API, a blog without a theme,
// tags, the walls, the user's cookies; over real downloads through the local
// server standing in as the proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>

#include "ApiBlog.h"
#include "CookieJar.h"
#include "Harvest.h"
#include "ImageDownloader.h"
#include "ReadApi.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

const std::string Blog = "http://someblog.tumblr.com";

// The tag is appended as it is, so a caller must pass it already percent-encoded. start counts
// posts, not answers: answer 3 begins at 100.
std::string Api(int start, const std::string& tag = "") {
    return Blog + "/api/read/json?num=50&start=" + std::to_string(start) + (tag.empty() ? "" : "&tagged=" + tag);
}
std::string Page(int n) { return Blog + "/page/" + std::to_string(n); }

// Feeds the run its input and keeps what it reports. The count of "2" bounds a run unless a test
// sets another count or asks for all pages.
class TBlogView : public THarvestView {
public:
    std::string Name = "someblog";
    std::string Count = "2";
    std::vector<std::string> Links;
    std::vector<std::string> Progress;  // "k/N" per page started
    std::vector<std::string> Notes;

    std::string BlogNameText() override { return Name; }
    std::string PageCountText() override { return Count; }
    void AddLink(std::string_view link) override { Links.emplace_back(link); }
    void ReplaceLink(int index, std::string_view link) override { Links.at(std::size_t(index)) = link; }
    void ShowCount(int) override {}
    // The second number is 0 while the run does not yet know how many pages there are, as in
    // "1/0".
    void PageStarted(int page, int pages) override {
        Progress.push_back(std::to_string(page) + "/" + std::to_string(pages));
    }
    void ShowNote(std::string_view note) override { Notes.emplace_back(note); }
};

// A site of fixed answers: an address to its body, or to a redirect ("->").
class WholeBlogTest : public ::testing::Test {
protected:
    WholeBlogTest() { Options.ResultFile = Folder.File("result.txt"); }
    // Unlike the links it checks, the view is not renewed here: a test with several runs assigns a
    // new TBlogView where it needs one. "(no error)" stands for a run that did not throw.
    std::string RunExpectingError() {
        try {
            HarvestPages(View, Options);
        } catch (const THarvestError& e) {
            return e.what();
        }
        return "(no error)";
    }
    void Serve(const std::string& url, httplib::Response& response) {
        // Set before the lookup, so redirects, refusals and 404 answers carry the cookie as well.
        if (!SetCookie.empty()) response.set_header("Set-Cookie", SetCookie);
        const auto found = Site.find(url);
        if (found == Site.end()) {
            response.status = 404;
        } else if (found->second.starts_with("->")) {
            // Drops the two characters of the "->" mark; the rest is the target.
            response.set_redirect(found->second.substr(2));
        } else if (found->second.starts_with("403 ")) {
            // The four characters "403 " are a mark and not part of the body, which may hold the
            // words by which a browser check is recognised.
            response.status = 403;
            response.set_content(found->second.substr(4), "text/html");
        } else {
            // The read API's answers go out as text/html too, so the run has to tell them from a
            // real page by their text.
            response.set_content(found->second, "text/html");
        }
    }
    std::vector<std::string> Asked() const { return Server.Urls(); }

    // Declared before Server, whose handler reads Site and SetCookie, so both outlive it. Proxy
    // follows Server because it takes its address.
    std::map<std::string, std::string> Site;
    std::string SetCookie;  // sent with every answer when set
    TTestServer Server{[this](const std::string& url, httplib::Response& response) { Serve(url, response); }};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    TBlogView View;
    THarvestOptions Options;
};

std::string Lines(const std::vector<std::string>& links) {
    std::string text;
    for (const std::string& link : links) text += link + "\r\n";
    return text;
}

TEST_F(WholeBlogTest, AllOfABlogThroughTheApiTakesTheAnswersItsTotalNeedsAndNoMore) {
    const TApiBlog blog("someblog", 120);
    // 120 posts at 50 to an answer need starts 0, 50 and 100. A request for 150 would show up in
    // the list of addresses compared below.
    for (int start : {0, 50, 100}) Site[Api(start)] = blog.Answer(start);
    Options.ReadApi = true;
    Options.AllPages = true;
    // One job and several must give the same links in the same order; only the order of the
    // requests may differ.
    for (int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        Options.Jobs = jobs;
        View = TBlogView();
        const std::size_t before = Asked().size();
        EXPECT_EQ(RunExpectingError(), "(no error)");
        const std::vector<std::string> all = Asked();
        std::vector<std::string> asked(all.begin() + long(before), all.end());
        // Parallel jobs may ask in any order. Sorting is by text, which is why start=100 comes
        // before start=50 in the expected list.
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, (std::vector<std::string>{Api(0), Api(100), Api(50)}));
        EXPECT_EQ(View.Links, blog.LargestImages());
        EXPECT_EQ(ReadFile(Options.ResultFile), Lines(blog.LargestImages()));
        // The first page starts before the total is known. Its answer says 120 posts, and from
        // then on the count is 3.
        EXPECT_EQ(View.Progress, (std::vector<std::string>{"1/0", "2/3", "3/3"}));
        EXPECT_EQ(View.Notes, std::vector<std::string>{"End of the blog: 120 posts in 3 answers."});
    }
}

TEST_F(WholeBlogTest, ThePageCountBoundsTheAnswersAndAnEmptyAnswerEndsTheBlog) {
    TApiBlog blog("someblog", 120);
    blog.TotalAsNumber = true;
    Site[Api(0)] = blog.Answer(0);
    Options.ReadApi = true;
    // The page count wins over the total: 120 posts would need 3 answers, but one is asked for.
    // Stopping at the count is not the end of the blog, so there is no note.
    View.Count = "1";
    EXPECT_EQ(RunExpectingError(), "(no error)");
    EXPECT_EQ(Asked(), std::vector<std::string>{Api(0)});
    EXPECT_TRUE(View.Notes.empty());

    // The total says more than the answers hold: the first empty one ends it.
    Site[Api(50)] = TApiBlog("someblog", 0).Answer(0);
    View = TBlogView();
    View.Count = "5";
    EXPECT_EQ(RunExpectingError(), "(no error)");
    EXPECT_EQ(View.Links, TApiBlog("someblog", 50).LargestImages());
    // The total of 120 allows 3 answers and the user asked for 5, yet the empty second answer ends
    // the run. It counts as an answer read, though it adds no posts.
    EXPECT_EQ(View.Notes, std::vector<std::string>{"End of the blog: 50 posts in 2 answers."});
}

TEST_F(WholeBlogTest, AnAnswerThatIsNotTheApisFailsItsPageWithItsCause) {
    const TApiBlog blog("someblog", 120);
    Site[Api(0)] = blog.Answer(0);
    Options.ReadApi = true;
    View.Count = "3";
    // Each body is served as the second answer, with the words the error must use for it. The HTML
    // page holds an image on purpose: its address must not be listed.
    const std::pair<std::string, std::string> cases[] = {
        {"<!DOCTYPE html><html><body><img src=\"http://a.example/x.jpg\"></body></html>", "an HTML page"},
        {blog.Answer(50).substr(0, 5000), "a cut-off answer"},
        {"var tumblr_api_read = {\"posts\":[]};", "an answer without the blog's posts-total"},
    };
    for (const auto& [body, problem] : cases) {
        Site[Api(50)] = body;
        View = TBlogView();
        View.Count = "3";
        EXPECT_EQ(RunExpectingError(),
                  "Tumblr sent " + problem + " instead of its read API's answer for page 2: " + Api(50));
        // The first answer's links stay; nothing of the second is listed.
        EXPECT_EQ(ReadFile(Options.ResultFile), Lines(View.Links));
        EXPECT_EQ(View.Links, TApiBlog("someblog", 50).LargestImages()) << problem;
    }
}

TEST_F(WholeBlogTest, AllThemePagesEndAtTheFirstPageWithNoNewPost) {
    // Builds a page from post numbers: for each one a link to the blog's own post around an image,
    // then a link to a post on another blog. An empty list gives an empty page.
    const auto page = [](std::vector<int> posts) {
        std::string html;
        for (int post : posts)
            html += "<a href=\"https://someblog.tumblr.com/post/" + std::to_string(post) +
                    "/slug\"><img src=\"http://a.example/" + std::to_string(post) + ".jpg\"></a>"
                    "<a href=\"https://other.tumblr.com/post/9" + std::to_string(post) + "\">via</a>";
        return html;
    };
    // Page 3 is past the end; and where the service sends a page past the
    // end back to the front, the front's posts are old.
    for (const std::string& last : {page({}), page({1, 2})}) {
        Site = {{Page(1), page({1, 2})}, {Page(2), page({3})}, {Page(3), last}};
        View = TBlogView();
        Options.AllPages = true;
        EXPECT_EQ(RunExpectingError(), "(no error)");
        EXPECT_EQ(View.Links, (std::vector<std::string>{"http://a.example/1.jpg", "http://a.example/2.jpg",
                                                        "http://a.example/3.jpg"}));
        EXPECT_EQ(ReadFile(Options.ResultFile), Lines(View.Links));
        // Page 3 is started, since only its content shows that the blog is over. Theme pages give
        // no total, so the second number stays 0.
        EXPECT_EQ(View.Progress, (std::vector<std::string>{"1/0", "2/0", "3/0"}));
        EXPECT_EQ(View.Notes, std::vector<std::string>{"End of the blog after 2 pages with posts."});
    }
}

TEST_F(WholeBlogTest, ABlogWithoutAThemeIsReadThroughTheApiInMediaMode) {
    const TApiBlog blog("someblog", 60);
    Site = {{Page(1), "->http://www.tumblr.com/someblog"},
            {"http://www.tumblr.com/someblog", "<script id=\"___INITIAL_STATE___\">{}</script>"},
            {Api(0), blog.Answer(0)},
            {Api(50), blog.Answer(50)}};
    Options.MediaMode = true;
    View.Count = "20";
    EXPECT_EQ(RunExpectingError(), "(no error)");
    // The redirect is followed to the app's page before the run turns to the API, and no further
    // theme page is tried.
    EXPECT_EQ(Asked(), (std::vector<std::string>{Page(1), "http://www.tumblr.com/someblog", Api(0), Api(50)}));
    EXPECT_EQ(View.Links, blog.LargestImages());
    EXPECT_EQ(View.Notes, (std::vector<std::string>{
                              "someblog has no theme pages: reading its posts through Tumblr's API",
                              "End of the blog: 60 posts in 2 answers."}));
    // Page 1 starts twice, once as a theme page and once as the API's first answer. Then 60 posts
    // need only 2 answers, which lowers the 20 asked for.
    EXPECT_EQ(View.Progress, (std::vector<std::string>{"1/20", "1/20", "2/2"}));
}

TEST_F(WholeBlogTest, ATagReadsTheTaggedPagesAndTheApisTaggedAnswers) {
    Site[Blog + "/tagged/cute%20cats/page/1"] = "<img src=\"http://a.example/cat.jpg\">";
    // The name may be a pasted address. Blog and tag are both taken from it, and the %20 must
    // reach the request once, not encoded again as %2520.
    View.Name = "https://www.tumblr.com/someblog/tagged/cute%20cats";
    View.Count = "1";
    EXPECT_EQ(RunExpectingError(), "(no error)");
    EXPECT_EQ(View.Links, std::vector<std::string>{"http://a.example/cat.jpg"});

    Site[Api(0, "cats")] = TApiBlog("someblog", 3).Answer(0);
    View = TBlogView();
    // Here the tag comes from the options, with a plain blog name, and has to end up in the API's
    // query.
    Options.Tag = "cats";
    Options.ReadApi = true;
    EXPECT_EQ(RunExpectingError(), "(no error)");
    EXPECT_EQ(Asked().back(), Api(0, "cats"));
    EXPECT_EQ(View.Links.size(), 3u);
}

TEST_F(WholeBlogTest, EachWallIsNamedWithTheWayPastIt) {
    const std::string advice = "\n" + std::string(WallAdviceCli);
    const std::pair<std::string, std::string> walls[] = {
        {"->http://www.tumblr.com/blog_auth/someblog", "its password page"},
        {"->http://www.tumblr.com/blog/view/someblog", "its dashboard-only view"},
        {"->http://www.tumblr.com/login_required/someblog", "its login page"},
        {"403 <html><title>Just a moment...</title><p>Checking your browser before accessing.</p></html>",
         "its browser check (HTTP 403)"},
    };
    for (const auto& [answer, wall] : walls) {
        // The error names the address where the run ended up: the target of a redirect, or the
        // page itself when the wall came as a 403.
        const std::string where = answer.starts_with("->") ? answer.substr(2) : Page(1);
        Site = {{Page(1), answer}, {where, "<html>a wall</html>"}};
        EXPECT_EQ(RunExpectingError(), "Tumblr showed " + wall + " instead of page 1: " + where + advice);
        EXPECT_TRUE(View.Links.empty());
    }
    // A refusal that is no browser check is a failed page like any other.
    Site = {{Page(1), "403 <html>Forbidden</html>"}};
    // The same status without the words of a browser check gets the general message with the HTTP
    // status, and no advice about cookies.
    EXPECT_EQ(RunExpectingError(), std::string(MessageNoConnection) + "\nHTTP 403 Forbidden: " + Page(1));
    // The window names its own menu item.
    Options.WallAdvice = std::string(WallAdviceWindow);
    Site = {{Page(1), "->http://www.tumblr.com/blog_auth/someblog"}, {"http://www.tumblr.com/blog_auth/someblog", ""}};
    EXPECT_TRUE(RunExpectingError().ends_with("choose them with Cookies file… in the Links menu"));
}

// The cookies file as a browser exports it: one cookie for the blog, one for
// the service's site, one for another site.
std::string WriteCookies(const TTempFolder& folder) {
    // The three cookies differ in their domain, so a test can see from the name alone which one
    // was sent to which host.
    const std::string file = folder.File("cookies.txt");
    std::ofstream(file) << "# Netscape HTTP Cookie File\n"
                           "someblog.tumblr.com\tFALSE\t/\tFALSE\t0\tblogpass\tsecret-one\n"
                           ".www.tumblr.com\tFALSE\t/\tFALSE\t0\tsession\tsecret-two\n"
                           ".images.example\tFALSE\t/\tFALSE\t0\ttracker\tsecret-three\n";
    return file;
}

TEST_F(WholeBlogTest, CookiesGoWhereTheyBelongOnPagesAnswersAndImages) {
    const TApiBlog blog("someblog", 3);
    Site = {{Page(1), "<img src=\"http://a.example/1.jpg\">"}, {Api(0), blog.Answer(0)},
            {"http://someblog.tumblr.com/img.jpg", "JPEG"}, {"http://a.example/1.jpg", "JPEG"}};
    Options.Cookies = TCookieJar::FromFile(WriteCookies(Folder));
    // All three lines are loaded, also those for hosts the runs do not visit; the choice is made
    // for each request.
    EXPECT_EQ(Options.Cookies->Count(), 3);
    View.Count = "1";
    // Covers theme pages and API answers, each with one job and with two, so the cookies must
    // reach the connections of parallel jobs too.
    for (int jobs : {1, 2}) {
        Options.Jobs = jobs;
        Options.ReadApi = false;
        EXPECT_EQ(RunExpectingError(), "(no error)");
        Options.ReadApi = true;
        EXPECT_EQ(RunExpectingError(), "(no error)");
    }
    TImageDownloadOptions images;
    images.Folder = Folder.Path() / "images";
    // The image downloader shares the jar the runs used, so images on the blog's host get its
    // cookie and images elsewhere get none.
    images.Transfer.Cookies = Options.Cookies;
    TImageDownloader downloader(images, nullptr);
    downloader.Add("http://someblog.tumblr.com/img.jpg");
    downloader.Add("http://a.example/1.jpg");
    EXPECT_EQ(downloader.Finish().Saved, 2);

    for (const TServedRequest& request : Server.Requests()) {
        // Only the blog's host may see blogpass. The image on a.example must be fetched without a
        // cookie.
        const bool blogHost = request.Url.starts_with(Blog + "/");
        EXPECT_EQ(request.Cookie, blogHost ? "blogpass=secret-one" : "") << request.Url;
    }
    // A run without the cookies sends none, on the same kept connection.
    Options.Cookies = nullptr;
    Options.Jobs = 1;
    Options.ReadApi = false;
    EXPECT_EQ(RunExpectingError(), "(no error)");
    EXPECT_EQ(Server.Requests().back().Cookie, "");
}

TEST_F(WholeBlogTest, CookiesTheServiceSetsLastForTheRunOnly) {
    const std::string cookies = WriteCookies(Folder);
    Site = {{Page(1), "<img src=\"http://a.example/1.jpg\">"}, {Page(2), "<img src=\"http://a.example/2.jpg\">"}};
    SetCookie = "fresh=yes; Path=/";
    Options.Cookies = TCookieJar::FromFile(cookies);
    EXPECT_EQ(RunExpectingError(), "(no error)");
    // A new jar from the same file starts without "fresh", which the first jar had picked up from
    // the answers.
    Options.Cookies = TCookieJar::FromFile(cookies);  // the next run
    SetCookie.clear();
    View.Count = "1";
    EXPECT_EQ(RunExpectingError(), "(no error)");
    std::vector<std::string> sent;
    for (const TServedRequest& request : Server.Requests()) sent.push_back(request.Cookie);
    // The first request goes out before any answer has set a cookie, the second carries both, and
    // the third belongs to the next run and has the file's cookie alone.
    EXPECT_EQ(sent, (std::vector<std::string>{"blogpass=secret-one", "blogpass=secret-one; fresh=yes",
                                              "blogpass=secret-one"}));
    // The file is read, never written.
    EXPECT_EQ(ReadFile(cookies).find("fresh"), std::string::npos);
}

TEST(CookieJar, AFileThatCannotBeReadIsNamed) {
    TTempFolder folder;
    // A missing file and a folder given as the file must both throw. Only the start of the message
    // is compared, since the reason after the colon may differ between systems.
    for (const std::string& file : {folder.File("missing.txt"), folder.Path().string()}) {
        try {
            TCookieJar::FromFile(file);
            ADD_FAILURE() << file;
        } catch (const THarvestError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Cannot read the cookies file \"" + file + "\": "))
                << e.what();
        }
    }
}

TEST(ReadApi, TheAnswersAddressAndWhatAnAnswerSays) {
    EXPECT_EQ(ApiAddress("someblog", "", 100), "http://someblog.tumblr.com/api/read/json?num=50&start=100");
    // The tag is percent-encoded: a space becomes %20 and "&" becomes %26, which would otherwise
    // begin a new parameter and cut the tag short.
    EXPECT_EQ(ApiAddress("someblog", "cute cats&more", 0),
              "http://someblog.tumblr.com/api/read/json?num=50&start=0&tagged=cute%20cats%26more");
    // The total may be a string or a number, and line breaks or spaces may come first. "12x" must
    // not be read as 12, a negative total is refused, and posts has to be a complete array.
    const struct {
        std::string Text;
        bool Ok;
        std::int64_t Total;
        int Posts;
    } cases[] = {
        {"var tumblr_api_read = {\"posts-total\":\"120\",\"posts\":[{},{}]};\n", true, 120, 2},
        {"\r\n var tumblr_api_read={\"posts-total\":7,\"posts\":[]}", true, 7, 0},
        {"var tumblr_api_read = {\"posts-total\":\"12x\",\"posts\":[]};", false, 0, 0},
        {"var tumblr_api_read = {\"posts-total\":-1,\"posts\":[]};", false, 0, 0},
        {"var tumblr_api_read = {\"posts-total\":3,\"posts\":{}};", false, 0, 0},
        {"var tumblr_api_read = {\"posts-total\":3,\"posts\":[", false, 0, 0},
        {"<html></html>", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const TApiAnswer answer = ReadApiAnswer(c.Text);
        EXPECT_EQ(answer.Ok, c.Ok) << c.Text;
        EXPECT_EQ(answer.Total, c.Total) << c.Text;
        EXPECT_EQ(answer.Posts, c.Posts) << c.Text;
        // Problem is empty exactly when the answer is good. For a bad answer Total and Posts stay
        // 0, so half-read numbers do not get out.
        EXPECT_EQ(answer.Problem.empty(), c.Ok) << c.Text;
    }
    // Rounds up to whole answers of 50: 50 posts fit in one, 51 need two, and none need none.
    EXPECT_EQ(AnswersFor(0), 0);
    EXPECT_EQ(AnswersFor(50), 1);
    EXPECT_EQ(AnswersFor(51), 2);
    // The largest total leaves a remainder of 7 when divided by 50, hence the one extra answer.
    // Adding 49 before dividing would overflow here.
    EXPECT_EQ(AnswersFor(INT64_MAX), INT64_MAX / 50 + 1);
    EXPECT_EQ(ReadApiAnswer("var tumblr_api_read = {\"posts-total\":\"9223372036854775807\",\"posts\":[]};").Total,
              INT64_MAX);
}

}  // namespace
}  // namespace gleanwright::testing
