// gleanwright-cli over whole blogs: every page to the end, the read API,
// addresses as BLOG, walls, the user's cookies file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "ApiBlog.h"
#include "CliRun.h"
#include "TempFolder.h"
#include "TestServer.h"
#include "WebBlog.h"

namespace gleanwright::testing {
namespace {

// Plain http, as in the keys of Site: Serve looks an address up as one exact string, scheme
// included.
const std::string Blog = "http://someblog.tumblr.com";
// The parameters stand in the order the program is expected to send them, because a request with
// start before num would miss the key in Site. Answers hold 50 posts, so starts go 0, 50, 100.
std::string Api(int start) { return Blog + "/api/read/json?num=50&start=" + std::to_string(start); }
std::string Page(int n) { return Blog + "/page/" + std::to_string(n); }

// Ends the error text of both kinds of wall. The closing newline belongs to it, since the tests
// compare with ends_with.
const std::string Advice =
    "Open the blog in your browser, export its cookies (cookies.txt) and give them with --cookies FILE\n";

// Counts newlines, so "a\nb\n" gives 2 and a last line without its newline would not count.
std::size_t CountLines(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

// someblog: 120 posts through the API; theme pages 1 and 2 with a post each,
// page 3 past the end. nothemes: sent to the service's own view. Walls as
// their blogs' names say. Every answer is recorded with its Cookie header.
class CliWholeBlogTest : public ::testing::Test {
protected:
    // Site maps a whole address to its answer in a small notation that Serve reads: "->ADDRESS" is
    // a redirect, "403 BODY" an error page, anything else the body of a 200. Tests may add or
    // replace entries before a run, since Serve looks them up at the time of the request.
    CliWholeBlogTest() {
        // 120 posts at 50 an answer make three answers, the last holding 20.
        for (int start : {0, 50, 100}) Site[Api(start)] = Blog120.Answer(start);
        // Each page links to a post of its own number. Page 3 below has neither a post link nor an
        // image, which is what ends a read of all pages.
        for (int n : {1, 2})
            Site[Page(n)] = "<a href=\"/post/" + std::to_string(n) + "\"><img src=\"http://images.example/" +
                            std::to_string(n) + ".jpg\"></a>";
        Site[Page(3)] = "<p>Nothing here.</p>";
        Site[Blog + "/tagged/cats/page/1"] = "<img src=\"http://images.example/cat.jpg\">";
        // The redirect leads to a page with an empty state object. The posts come from the API
        // entry, where 4 posts fit in the one answer at start 0.
        Site["http://nothemes.tumblr.com/page/1"] = "->http://www.tumblr.com/nothemes";
        Site["http://www.tumblr.com/nothemes"] = "<script id=\"___INITIAL_STATE___\">{}</script>";
        Site["http://nothemes.tumblr.com/api/read/json?num=50&start=0"] = TApiBlog("nothemes", 4).Answer(0);
        Site["http://locked.tumblr.com/page/1"] = "->http://www.tumblr.com/blog_auth/locked";
        Site["http://www.tumblr.com/blog_auth/locked"] = "<form>password</form>";
        Site["http://checked.tumblr.com/page/1"] = "403 <p>Checking your browser...</p>";
        // The two images the download test fetches. Other image addresses, such as cat.jpg, have
        // no entry and would be answered with 404.
        Site["http://images.example/1.jpg"] = "JPEG";
        Site["http://images.example/2.jpg"] = "JPEG";
        // webonly: neither theme pages nor the read API, only the web app.
        Site["http://webonly.tumblr.com/page/1"] = "->http://www.tumblr.com/webonly";
        Site["http://webonly.tumblr.com/api/read/json?num=50&start=0"] = "->http://www.tumblr.com/webonly";
        Site["http://www.tumblr.com/webonly"] = WebOnly.AppPage();
        // Starts at 2 because the app page above stands for the first answer; only the later ones
        // have addresses of their own.
        for (int k = 2; k <= WebOnly.Answers(); ++k) Site[WebOnly.AnswerUrl(k)] = WebOnly.Answer(k);
    }
    // An address missing from Site gets 404, so a request the test did not foresee cannot pass for
    // a page. The prefixes are cut off before sending (2 characters for "->", 4 for "403 "), and
    // an ordinary body must therefore not begin with either.
    void Serve(const std::string& url, httplib::Response& response) {
        const auto found = Site.find(url);
        if (found == Site.end())
            response.status = 404;
        else if (found->second.starts_with("->"))
            response.set_redirect(found->second.substr(2));
        else if (found->second.starts_with("403 "))
            response.status = 403, response.set_content(found->second.substr(4), "text/html");
        else
            response.set_content(found->second, "text/html");
    }
    // Runs within one test share Folder, so a list file left by one run is there for the next. The
    // test of --new depends on that.
    TCliResult Run(const std::string& arguments) { return RunCli(Folder.Path(), arguments); }

    const TApiBlog Blog120{"someblog", 120};
    const TWebBlog WebOnly{"webonly", 45};
    std::map<std::string, std::string> Site;
    // The order of these members matters: the handler reads Site, so Site is built before Server
    // and destroyed after it. Proxy takes Server's address and so has to follow it.
    TTestServer Server{[this](const std::string& url, httplib::Response& response) { Serve(url, response); }};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
};

TEST_F(CliWholeBlogTest, AllThroughTheApiAsksForTheAnswersTheTotalNeedsAndExitsZero) {
    const TCliResult r = Run("someblog all --api");  // four jobs: answers 2 and 3 fetched ahead
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Answers 2 and 3 may be asked for in either order, hence the sort. It sorts as text, which
    // puts start=100 before start=50 in the expected list.
    std::vector<std::string> asked = Server.Urls();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{Api(0), Api(100), Api(50)}));
    // Standard output has one line for each image, so the count of newlines is the count of links.
    EXPECT_EQ(CountLines(r.Out), Blog120.LargestImages().size());
    // The first answer tells the total, so its line already knows the count.
    EXPECT_TRUE(r.Err.starts_with("Page 1 of 3, ")) << r.Err;
    EXPECT_NE(r.Err.find("Page 3 of 3, "), std::string::npos) << r.Err;
    EXPECT_TRUE(r.Err.ends_with("End of the blog: 120 posts in 3 answers.\n")) << r.Err;
}

// One job makes the order of requests certain, so the addresses are compared unsorted. The
// progress lines give running totals: page 3 adds nothing and stays at 2 links, and the closing
// line leaves it out of its 2 pages with posts.
TEST_F(CliWholeBlogTest, AllThemePagesStopAfterTheFirstPageWithNoNewPost) {
    const TCliResult r = Run("someblog all --jobs 1");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "http://images.example/1.jpg\nhttp://images.example/2.jpg\n");
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{Page(1), Page(2), Page(3)}));
    EXPECT_EQ(r.Err, "Page 1, 1 link\nPage 2, 2 links\nPage 3, 2 links\nEnd of the blog after 2 pages with posts.\n");
}

TEST_F(CliWholeBlogTest, ABlogWithoutAThemeIsReadThroughTheApiInMediaMode) {
    const TCliResult r = Run("nothemes all --media");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Built with the same name and count as the blog the constructor serves, so both give the same
    // number of images.
    EXPECT_EQ(CountLines(r.Out), TApiBlog("nothemes", 4).LargestImages().size());
    EXPECT_NE(r.Err.find("nothemes has no theme pages: reading its posts through Tumblr's API\n"), std::string::npos)
        << r.Err;
}

TEST_F(CliWholeBlogTest, TheDefaultRuleOnABlogWithoutAThemeFailsAndKeepsThePreviousList) {
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before the run starts.
    std::ofstream(Folder.File("VeriZezu-result.txt")) << "http://images.example/old.jpg\r\n";
    const TCliResult r = Run("nothemes 2");
    // Exit 1 is a read that failed; arguments that are refused give 2, as other tests here check.
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "gleanwright-cli: nothemes has no theme pages; Modern Tumblr images (--media) reads it through "
                     "Tumblr's API\n");
    EXPECT_EQ(ReadFile(Folder.File("VeriZezu-result.txt")), "http://images.example/old.jpg\r\n");
}

TEST_F(CliWholeBlogTest, ABlogOnlyTheWebAppShowsIsReadWholeInMediaModeAndWithSourceWeb) {
    // The expected output, one image per line in the blog's order; both ways of asking must give
    // exactly this text.
    std::string widest;
    for (const std::string& image : WebOnly.WidestImages()) widest += image + "\n";
    for (const char* arguments : {"webonly all --media", "webonly all --source web"}) {
        const TCliResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 0) << arguments << r.Err;
        EXPECT_EQ(r.Out, widest) << arguments;
        EXPECT_TRUE(r.Err.ends_with("End of the blog: 45 posts in 3 answers.\n")) << r.Err;
        // The blog's token must not show in the links, the messages or the list file. The three
        // are joined so that one search covers them.
        EXPECT_EQ((r.Out + r.Err + ReadFile(Folder.File("VeriZezu-result.txt"))).find(WebOnly.Token),
                  std::string::npos) << arguments;
    }
    // An unknown source, and two options that contradict each other. Both are refused as
    // arguments, with a message that opens with an option's name.
    for (const char* arguments : {"webonly --source feed", "webonly --api --source web"}) {
        const TCliResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 2) << arguments;
        EXPECT_TRUE(r.Err.starts_with("gleanwright-cli: --")) << r.Err;
    }
}

// A later answer offers an image larger: "-o -" gives the list as the file
// holds it, that image once, at its largest.
TEST_F(CliWholeBlogTest, TheApiToStandardOutputGivesTheListAsItEnds) {
    // Each answer holds one photo of a blog of 51 posts, so the total calls for a second answer,
    // at start 50.
    const auto answer = [](int start, const std::string& image) {
        return "var tumblr_api_read = {\"posts-start\":" + std::to_string(start) +
               ",\"posts-total\":51,\"posts\":[{\"type\":\"photo\",\"photo-url-1280\":\"" + image + "\"}]};";
    };
    // "\\/" in the source is "\/" in the JSON, an escaped slash. The two addresses differ in the
    // size part alone, which lets them count as one image.
    const std::string small = "https:\\/\\/64.media.tumblr.com\\/ab\\/cd-ef\\/s500x750\\/f.jpg";
    const std::string large = "https:\\/\\/64.media.tumblr.com\\/ab\\/cd-ef\\/s1280x1920\\/f.jpg";
    Site["http://upgrades.tumblr.com/api/read/json?num=50&start=0"] = answer(0, small);
    Site["http://upgrades.tumblr.com/api/read/json?num=50&start=50"] = answer(50, large);
    const TCliResult r = Run("upgrades 2 --api -o -");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // The line ends in "\r\n", as in the list file, where runs without "-o -" print "\n".
    EXPECT_EQ(r.Out, "https://64.media.tumblr.com/ab/cd-ef/s1280x1920/f.jpg\r\n");
}

TEST_F(CliWholeBlogTest, AddressesAsBlogReadTheRightPages) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://www.tumblr.com/someblog 1", Page(1)},
        {"someblog.tumblr.com/tagged/cats 1", Blog + "/tagged/cats/page/1"},
        {"someblog 1 --tag cats", Blog + "/tagged/cats/page/1"},
    };
    for (const auto& [arguments, address] : cases) {
        // Server keeps its record across the runs of a test, so each case is judged by what it
        // adds. Exactly one more request also shows that the address as typed was not fetched on
        // the way.
        const std::size_t before = Server.Urls().size();
        const TCliResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 0) << arguments << ": " << r.Err;
        // An assertion that stops the test, because back() below is meaningful only if this run
        // made the last request.
        ASSERT_EQ(Server.Urls().size(), before + 1) << arguments;
        EXPECT_EQ(Server.Urls().back(), address) << arguments;
    }
    const TCliResult other = Run("https://blog.example.org/ 1");
    EXPECT_EQ(other.Exit, 2);
    EXPECT_NE(other.Err.find("NAME.tumblr.com, https://www.tumblr.com/NAME"), std::string::npos) << other.Err;
    // A tag in the address and a different one in --tag contradict each other, so the arguments
    // are refused.
    EXPECT_EQ(Run("someblog.tumblr.com/tagged/cats --tag dogs").Exit, 2);
}

// The message names the address where the wall stood: for the password page the target of the
// redirect, for the browser check page 1 itself, which answered 403 directly. Earlier output is
// allowed, as only the end is compared.
TEST_F(CliWholeBlogTest, AWallFailsWithItsNameAndTheWayPastIt) {
    const TCliResult locked = Run("locked");
    EXPECT_EQ(locked.Exit, 1);
    EXPECT_TRUE(locked.Err.ends_with("gleanwright-cli: Tumblr showed its password page instead of page 1: "
                                     "http://www.tumblr.com/blog_auth/locked\n" + Advice))
        << locked.Err;
    const TCliResult checked = Run("checked");
    EXPECT_EQ(checked.Exit, 1);
    EXPECT_TRUE(checked.Err.ends_with("gleanwright-cli: Tumblr showed its browser check (HTTP 403) instead of page 1: "
                                      "http://checked.tumblr.com/page/1\n" + Advice))
        << checked.Err;
}

TEST_F(CliWholeBlogTest, TheCookiesReachTheBlogAndNotAnotherSitesImages) {
    // The fields are split by tabs: domain, whether subdomains match, path, secure, expiry, name,
    // value. FALSE for secure lets the cookie go over plain http, and expiry 0 marks a session
    // cookie.
    std::ofstream(Folder.File("cookies.txt")) << "# Netscape HTTP Cookie File\n"
                                                 ".someblog.tumblr.com\tTRUE\t/\tFALSE\t0\tpass\ts3cr3t-value\n";
    const TCliResult r = Run("someblog 2 --cookies cookies.txt --download images");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    int withCookie = 0;
    for (const TServedRequest& request : Server.Requests()) {
        const bool blog = request.Url.starts_with(Blog + "/");
        // Compared for equality both ways: a blog page must carry exactly this cookie, and an
        // image on the other host none.
        EXPECT_EQ(request.Cookie, blog ? "pass=s3cr3t-value" : "") << request.Url;
        withCookie += blog;
    }
    // Keeps the loop from passing without having seen a blog request.
    EXPECT_EQ(withCookie, 2);
    EXPECT_EQ(Server.Requests().size(), 4u);  // two pages, two images
    // The value is never shown, nor written anywhere but where it came from.
    EXPECT_EQ(r.Out.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(r.Err.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(ReadFile(Folder.File("VeriZezu-result.txt")).find("s3cr3t"), std::string::npos);

    const TCliResult missing = Run("someblog 2 --cookies no-such-cookies.txt");
    EXPECT_EQ(missing.Exit, 2);
    EXPECT_NE(missing.Err.find("Cannot read the cookies file \"no-such-cookies.txt\": No such file or directory"),
              std::string::npos)
        << missing.Err;
    // Still the 4 requests of the first run: an unreadable cookies file ends the run before it
    // asks for anything.
    EXPECT_EQ(Server.Requests().size(), 4u);
}

// --original with --media: the capped image looked up at its original size,
// printed as found and filed at its original; without --media, no lookup.
TEST_F(CliWholeBlogTest, OriginalSizeWithMediaModeOnly) {
    // The three addresses differ only in the size part. The page shows the capped one, the lookup
    // asks for an oversized one and is redirected to a page whose state names the original, 3000
    // by 4500.
    const std::string capped = "http://64.media.tumblr.com/h1/k1-b1/s2048x3072/p.jpg";
    const std::string original = "http://64.media.tumblr.com/h1/k1-b1/s3000x4500/p.jpg";
    const std::string lookup = "http://64.media.tumblr.com/h1/k1-b1/s99999x99999/p.jpg";
    Site["http://shots.tumblr.com/page/1"] = "<img src=\"" + capped + "\">";
    Site[lookup] = "->http://www.tumblr.com/shots/1/image";
    Site["http://www.tumblr.com/shots/1/image"] =
        "<script type=\"application/json\" id=\"___INITIAL_STATE___\">{\"ImageUrlPage\":{\"photo\":"
        "{\"imageResponse\":[{\"url\":\"" + original + "\",\"width\":3000,\"height\":4500}]}}}</script>";
    struct TCase {
        std::string Options;
        std::string Filed;  // empty: the file is the link pattern's
        std::size_t Lookups;
    };
    for (const TCase& c : {TCase{"--media --original", original, 1}, TCase{"--original", "", 0}}) {
        const std::size_t before = Server.Requests().size();
        const TCliResult r = Run("shots 1 " + c.Options);
        EXPECT_EQ(r.Exit, 0) << c.Options << r.Err;
        const std::vector<std::string> asked = Server.Urls();
        // Counts from the first request of this run on, so the lookup made by the first case is
        // not charged to the second, which expects 0.
        EXPECT_EQ(std::size_t(std::count(asked.begin() + std::ptrdiff_t(before), asked.end(), lookup)), c.Lookups)
            << c.Options;
        if (!c.Filed.empty()) {
            // Standard output that is no terminal gets the list as it ends, as filed.
            EXPECT_EQ(r.Out, c.Filed + "\n") << c.Options;
            EXPECT_EQ(ReadFile((Folder.Path() / "VeriZezu-result.txt").string()), c.Filed + "\r\n") << c.Options;
        }
    }
}

// A second run with --new reads until a page brings nothing the file holds
// not, lists only what is new, and files it before the links of the last run.
TEST_F(CliWholeBlogTest, NewListsOnlyWhatTheFileDoesNotHoldAndStopsWhereItHoldsAll) {
    // This run writes the list that the second one compares with, so the test stops here if it
    // fails.
    ASSERT_EQ(Run("someblog 2").Exit, 0);
    const std::string file = (Folder.Path() / "VeriZezu-result.txt").string();
    ASSERT_EQ(ReadFile(file), "http://images.example/1.jpg\r\nhttp://images.example/2.jpg\r\n");
    // Page 1 now holds new.jpg before 1.jpg, so it brings one new link and reading goes on. Page 2
    // brings none, which ends the run before page 3.
    Site[Page(1)] = "<a href=\"/post/3\"><img src=\"http://images.example/new.jpg\"></a>" + Site[Page(1)];
    const std::size_t before = Server.Urls().size();
    const TCliResult r = Run("someblog all --new");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "http://images.example/new.jpg\n");
    EXPECT_EQ(ReadFile(file),
              "http://images.example/new.jpg\r\nhttp://images.example/1.jpg\r\nhttp://images.example/2.jpg\r\n");
    const std::vector<std::string> asked = Server.Urls();
    EXPECT_EQ(std::vector<std::string>(asked.begin() + std::ptrdiff_t(before), asked.end()),
              (std::vector<std::string>{Page(1), Page(2)}));
    EXPECT_NE(r.Err.find("1 new link; stopped at page 2"), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace gleanwright::testing
