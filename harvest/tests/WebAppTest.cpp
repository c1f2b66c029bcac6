// Blogs read the way the service's web app reads them, and the automatic
// choice of a source in media mode; over real downloads through the local
// server standing in as the proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "ApiBlog.h"
#include "CookieJar.h"
#include "Harvest.h"
#include "OriginalSize.h"
#include "TempFolder.h"
#include "TestServer.h"
#include "WebBlog.h"
#include "WebState.h"

namespace gleanwright::testing {
namespace {

// The addresses use plain http and are whole, with host and query, because Serve looks an answer
// up by the full address. They must match what a run asks for letter by letter, or the request
// gets a 404.
const std::string AppPage = "http://www.tumblr.com/someblog";
const std::string DashboardPage = "http://www.tumblr.com/dashboard/blog/someblog";
const std::string ThemePage1 = "http://someblog.tumblr.com/page/1";
const std::string Api0 = "http://someblog.tumblr.com/api/read/json?num=50&start=0";

// Gives the run its input and records what it reports. Calls are appended in the order they
// arrive, so a test can compare whole vectors once HarvestPages has returned.
class TWebView : public THarvestView {
public:
    std::string Name = "someblog";
    std::string Count = "all";
    std::vector<std::string> Links;
    std::vector<std::string> Notes;
    std::vector<std::string> Shown;  // every text the view was given
    // Page numbers in the order they were reported done. A page that failed must be missing here,
    // which is how the tests tell a partial run from a whole one.
    std::vector<int> Done;
    std::vector<int> Waits;

    std::string BlogNameText() override { return Name; }
    std::string PageCountText() override { return Count; }
    void AddLink(std::string_view link) override { Links.emplace_back(link); }
    // at() throws std::out_of_range when the run replaces a link it has not added, so a wrong
    // index ends the test instead of writing past the vector.
    void ReplaceLink(int index, std::string_view link) override { Links.at(std::size_t(index)) = link; }
    void ShowCount(int) override {}
    void ShowPageText(std::string_view text) override { Shown.emplace_back(text); }
    // Only records the wait. The reason also goes into Shown, so that the search for the token
    // covers this text as well as the notes and errors.
    void ShowWait(int seconds, std::string_view reason) override {
        Waits.push_back(seconds);
        Shown.emplace_back(reason);
    }
    void PageDone(int page, int, int) override { Done.push_back(page); }
    void ShowNote(std::string_view note) override {
        Notes.emplace_back(note);
        Shown.emplace_back(note);
    }
};

// An answer: its status, body, redirect and headers.
struct TAnswer {
    // The defaults allow short entries: {body} is a 200 answer, and {"", 200, address} is a
    // redirect. For a redirect the status given here is not used, because Serve looks at Location
    // first.
    TAnswer(std::string body = {}, int status = 200, std::string location = {},
            std::map<std::string, std::string> headers = {})
        : Body(std::move(body)), Status(status), Location(std::move(location)), Headers(std::move(headers)) {}
    std::string Body;
    int Status;
    std::string Location;
    std::map<std::string, std::string> Headers;
};

class WebAppTest : public ::testing::Test {
protected:
    // Folder, though declared late in the class, is already constructed when this body runs.
    // Source is left at its default here; tests that want the web app and nothing before it set
    // Source themselves.
    WebAppTest() {
        Options.ResultFile = Folder.File("result.txt");
        Options.AllPages = true;
        Options.MediaMode = true;
    }
    // Returns the error's text, or "(no error)", so that one comparison checks both whether and
    // how a run failed. Options, Site and the server's list of requests carry over from run to
    // run; a test that wants only the latest requests notes the count beforehand.
    std::string Run() {
        // A fresh view for each run, so links, notes and done pages of an earlier run cannot
        // satisfy or spoil the next comparison.
        View = TWebView();
        try {
            HarvestPages(View, Options);
        } catch (const THarvestError& e) {
            // The error text joins the other shown texts, so a token leaked into a message would
            // be found too.
            Shown(e.what());
            return e.what();
        }
        return "(no error)";
    }
    void Shown(const std::string& text) { View.Shown.push_back(text); }
    // Answers one request from Site. An address without an entry gets a 404, which the tests also
    // use on purpose, as for the lookups of original sizes.
    void Serve(const std::string& url, httplib::Response& response) {
        const auto found = Site.find(url);
        if (found == Site.end()) {
            response.status = 404;
            return;
        }
        // A reference, not a copy: the last line of this method replaces the stored entry.
        TAnswer& answer = found->second;
        if (!answer.Location.empty()) {
            response.set_redirect(answer.Location);
            return;
        }
        response.status = answer.Status;
        for (const auto& [name, value] : answer.Headers) response.set_header(name, value);
        // The first character decides the type: a body starting with "<" is sent as HTML, anything
        // else, an empty body included, as JSON.
        response.set_content(answer.Body, answer.Body.starts_with("<") ? "text/html" : "application/json");
        // The swap comes after the response has been filled, so this request still gets the
        // refusal and the next one gets Limited. A test must set Limited before the run, and must
        // store the refusal again for another round.
        if (answer.Headers.contains("X-Rate-Limit-Reset")) answer = Limited;  // asked again, it answers
    }
    // The blog's app page and its answers, for anonymous visitors and for
    // the dashboard.
    void ServeBlog(const TWebBlog& blog) {
        // The app page carries the first batch of posts itself, so the separate answers start at
        // 2. A blog of 45 posts has 20 on the page, 20 in answer 2 and 5 in answer 3.
        Site[AppPage] = {blog.AppPage()};
        Site[DashboardPage] = {blog.AppPage()};
        for (int k = 2; k <= blog.Answers(); ++k) Site[blog.AnswerUrl(k)] = {blog.Answer(k)};
    }
    // The blog has no theme and its read API sends the visitor to the app.
    void NoThemeNoApi() {
        // Both redirects end on the app page, so neither the theme nor the read API yields posts.
        // Call this after ServeBlog, which supplies the page they lead to.
        Site[ThemePage1] = {"", 200, AppPage};
        Site[Api0] = {"", 200, AppPage};
    }
    std::vector<TServedRequest> Requests() const { return Server.Requests(); }
    // Writes a cookies file with one session cookie. The leading dot and TRUE make it valid for
    // the subdomains, so www and api both get it; the FALSE before the expiry lets it travel over
    // plain http.
    std::string Cookies() {
        const std::string file = Folder.File("cookies.txt");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anyone reads it.
        std::ofstream(file) << "# Netscape HTTP Cookie File\n"
                               ".tumblr.com\tTRUE\t/\tFALSE\t0\tsession\ts3ssion\n";
        return file;
    }

    // The order of the members matters. Site and Limited are read by the server's handler, so they
    // are constructed before Server and destroyed after it; Proxy needs the address of a Server
    // that already exists.
    std::map<std::string, TAnswer> Site;
    TAnswer Limited;  // what a 429 answer becomes once served
    TTestServer Server{[this](const std::string& url, httplib::Response& response) { Serve(url, response); }};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    TWebView View;
    THarvestOptions Options;
};

// The text the result file should hold: one link to a line, with a CRLF after the last one too. No
// links give an empty text.
std::string Lines(const std::vector<std::string>& links) {
    std::string text;
    for (const std::string& link : links) text += link + "\r\n";
    return text;
}

TEST(WebState, BothFormsOfTheStateAreRead) {
    for (const bool oldForm : {false, true}) {
        // With 45 posts there is more than one batch, so the state must also name the next one,
        // which the check of NextHref needs.
        TWebBlog blog("someblog", 45);
        blog.OldForm = oldForm;
        const std::optional<TWebState> state = ReadWebState(blog.AppPage());
        ASSERT_TRUE(state) << oldForm;
        EXPECT_EQ(state->Token, blog.Token);
        EXPECT_EQ(state->ApiUrl, blog.ApiBase);
        EXPECT_EQ(state->LoggedIn, false);
        EXPECT_TRUE(state->HasTimeline);
        EXPECT_EQ(state->Posts.size(), 22u);  // the pinned post, an ad, 20 posts
        EXPECT_EQ(state->NextHref, blog.Href(2));
    }
    // Three pages that must give no state: one with no state in it, one whose JSON breaks off, and
    // one that assigns undefined. The result is an empty optional, not an exception.
    for (const std::string& page : {std::string("<html><script>var x = 1;</script></html>"),
                                    std::string("<script id=\"___INITIAL_STATE___\">{\"a\":</script>"),
                                    std::string("window['___INITIAL_STATE___'] = undefined;")})
        EXPECT_FALSE(ReadWebState(page)) << page;
    // A bare undefined becomes null, inside an array too, while the string "undefined" keeps its
    // quotes and its value. Text after the closing brace is ignored.
    EXPECT_EQ(ReadLooseJson(" {\"a\":undefined,\"b\":\"undefined\",\"c\":[undefined]} trailing")->dump(),
              "{\"a\":null,\"b\":\"undefined\",\"c\":[null]}");
}

TEST_F(WebAppTest, AThreePageChainListsEveryImageOnceAtItsWidestWithTheTokenOnlyToTheApi) {
    for (const bool oldForm : {false, true}) {
        SCOPED_TRACE(oldForm ? "older form" : "script element");
        TWebBlog blog("someblog", 50);
        blog.OldForm = oldForm;
        ServeBlog(blog);
        Options.Source = TSourceChoice::WebApp;
        // The list of requests grows across both rounds, so the second round compares only what
        // comes after this index.
        const std::size_t before = Requests().size();
        EXPECT_EQ(Run(), "(no error)");
        EXPECT_EQ(View.Links, blog.WidestImages());
        EXPECT_EQ(ReadFile(Options.ResultFile), Lines(blog.WidestImages()));
        for (const std::string& never : blog.NeverListed())
            EXPECT_EQ(std::count(View.Links.begin(), View.Links.end(), never), 0) << never;
        // 50 posts at 20 to an answer make 20 + 20 + 10, hence 3 answers. The pinned post and the
        // ad on the first page do not raise the count.
        EXPECT_EQ(View.Notes, std::vector<std::string>{"End of the blog: 50 posts in 3 answers."});
        EXPECT_EQ(View.Done, (std::vector<int>{1, 2, 3}));
        std::vector<std::string> asked;
        const std::vector<TServedRequest> requests = Requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            const TServedRequest& request = requests[i];
            asked.push_back(request.Url);
            // The slash after the base keeps a host that merely begins with the same text from
            // counting as the API.
            const bool api = request.Url.starts_with(blog.ApiBase + "/");
            EXPECT_EQ(request.Authorization, api ? "Bearer " + blog.Token : "") << request.Url;
            EXPECT_EQ(request.Accept, api ? "application/json" : "*/*") << request.Url;
        }
        // The exact list, in order: the app page, then answers 2 and 3. With the source chosen,
        // neither a theme page nor the read API is tried first, and nothing is asked after the
        // last answer.
        EXPECT_EQ(asked, (std::vector<std::string>{AppPage, blog.AnswerUrl(2), blog.AnswerUrl(3)}));
        // The token is in no text the run shows or writes.
        for (const std::string& text : View.Shown) EXPECT_EQ(text.find(blog.Token), std::string::npos);
        EXPECT_EQ(ReadFile(Options.ResultFile).find(blog.Token), std::string::npos);
    }
}

// With original sizes asked for, each image at the size cap is looked up once,
// as a web page, unless the answer said it is at its original size already.
TEST_F(WebAppTest, OnlyTheCappedImagesNotSaidToBeOriginalAreLookedUp) {
    const TWebBlog blog("someblog", 3);
    Options.Source = TSourceChoice::WebApp;
    Options.OriginalSize = true;
    // The images over http, so that the lookups come to the test server too.
    const auto overHttp = [](std::string text) {
        // Each replacement shortens the text by one character. The search goes on from the same
        // position and ends, because the plain form does not contain the secure one.
        const std::string secure = "https://64.media", plain = "http://64.media";
        for (std::size_t at = text.find(secure); at != std::string::npos; at = text.find(secure, at))
            text.replace(at, secure.size(), plain);
        return text;
    };
    std::vector<std::string> widest;
    std::vector<std::string> capped;
    // widest keeps the order of the listing, which View.Links must match. capped holds the lookup
    // addresses expected and is sorted, as are the lookups seen, so their order is not tested.
    for (const std::string& link : blog.WidestImages()) {
        widest.push_back(overHttp(link));
        if (IsCappedAddress(widest.back())) capped.push_back(OriginalLookupAddress(widest.back()));
    }
    std::sort(capped.begin(), capped.end());
    // Without capped images the comparison below would pass on two empty lists.
    ASSERT_GE(capped.size(), 2u);
    const std::string atCap = "\"width\":2048,\"height\":3072,\"hasOriginalDimensions\":";
    for (const bool saidOriginal : {false, true}) {
        SCOPED_TRACE(saidOriginal ? "said original" : "not said");
        // Stores the page anew in each round, so edits from the round before do not remain. The
        // reference taken next changes the stored page itself.
        ServeBlog(blog);
        std::string& page = Site[AppPage].Body;
        page = overHttp(page);
        // Turns each "false" after the size cap into "true"; the 5 is the length of "false". The
        // search restarts at the front and stops when no such text is left.
        if (saidOriginal)
            for (std::size_t at = page.find(atCap + "false"); at != std::string::npos; at = page.find(atCap + "false"))
                page.replace(at, atCap.size() + 5, atCap + "true");
        const std::size_t before = Requests().size();
        EXPECT_EQ(Run(), "(no error)");
        std::vector<std::string> lookups;
        const std::vector<TServedRequest> requests = Requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            // A lookup is known by the huge size in its path; the request for the app page is
            // skipped.
            if (requests[i].Url.find("/s99999x99999/") == std::string::npos) continue;
            lookups.push_back(requests[i].Url);
            EXPECT_EQ(requests[i].Accept, "text/html") << requests[i].Url;
            EXPECT_TRUE(requests[i].Authorization.empty()) << requests[i].Url;
        }
        std::sort(lookups.begin(), lookups.end());
        EXPECT_EQ(lookups, saidOriginal ? std::vector<std::string>{} : capped);
        EXPECT_EQ(View.Links, widest);  // the lookups were answered 404: nothing larger
    }
}

TEST_F(WebAppTest, ABlogWithoutThemeOrApiIsReadThroughTheWebAppInMediaMode) {
    const TWebBlog blog("someblog", 30);
    ServeBlog(blog);
    NoThemeNoApi();
    // The run falls back twice, from the theme pages to the read API and from there to the web
    // app, and each step leaves its note in this order.
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(View.Links, blog.WidestImages());
    EXPECT_EQ(View.Notes, (std::vector<std::string>{
                              "someblog has no theme pages: reading its posts through Tumblr's API",
                              "someblog's read API sent an HTML page: reading its posts through Tumblr's web app",
                              "End of the blog: 30 posts in 2 answers."}));
    // The default rule reads the theme pages only, and fails on the app's page.
    std::ofstream(Options.ResultFile) << "before\r\n";
    // Without media mode there is no fallback. The file was filled beforehand to show that a run
    // failing on its first page leaves the earlier result as it was.
    Options.MediaMode = false;
    EXPECT_EQ(Run(), "someblog has no theme pages; " + std::string(ThemelessAdviceCli));
    EXPECT_EQ(ReadFile(Options.ResultFile), "before\r\n");
    EXPECT_TRUE(View.Done.empty());
}

TEST_F(WebAppTest, ADashboardOnlyBlogNeedsCookiesThatAreLoggedIn) {
    TWebBlog blog("someblog", 25);
    ServeBlog(blog);
    // Theme page and app page both lead to the dashboard-only view, and the read API answers 404.
    // The dashboard address still holds the blog from ServeBlog, yet a run without cookies must
    // end at the wall.
    Site[ThemePage1] = {"", 200, "http://www.tumblr.com/blog/view/someblog"};
    Site[Api0] = {"", 404};
    Site[AppPage] = {"", 200, "http://www.tumblr.com/blog/view/someblog"};
    Site["http://www.tumblr.com/blog/view/someblog"] = {"<html>log in</html>"};
    EXPECT_EQ(Run(), "Tumblr showed its dashboard-only view instead of page 1: "
                     "http://www.tumblr.com/blog/view/someblog\n" + std::string(WallAdviceCli));
    EXPECT_EQ(View.Notes, std::vector<std::string>{"Tumblr showed its dashboard-only view for someblog: reading "
                                                   "its posts through Tumblr's web app"});

    Options.Cookies = TCookieJar::FromFile(Cookies());
    // AppPage() renders the blog's current settings, so the flag has to be set before the page is
    // stored again. Changing it afterwards would leave the served page as it was.
    blog.LoggedIn = true;
    Site[DashboardPage] = {blog.AppPage()};
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(View.Links, blog.WidestImages());
    // With 25 posts the last request is answer 2 on the API's host, so this shows the cookie going
    // there and not just to the dashboard page.
    EXPECT_EQ(Requests().back().Cookie, "session=s3ssion");

    // Cookies the service no longer takes: named, never the advice to give them.
    const std::string stale = "The cookies given are not logged in to Tumblr or cannot see someblog (page ";
    blog.LoggedIn = false;
    Site[DashboardPage] = {blog.AppPage()};
    EXPECT_EQ(Run(), stale + "1: " + DashboardPage + ")\nExport them again from a browser where the blog opens");
    blog.LoggedIn = true;
    Site[DashboardPage] = {blog.AppPage()};
    // The first page is logged in again, so the refusal now comes at answer 2. Code 4012 arrives
    // with HTTP 403 and code 401 with HTTP 401; both must blame the cookies given.
    for (int code : {4012, 401}) {
        Site[blog.AnswerUrl(2)] = {"{\"meta\":{\"status\":403},\"errors\":[{\"code\":" + std::to_string(code) +
                                       ",\"detail\":\"no\"}]}",
                                   code == 401 ? 401 : 403};
        const std::string message = Run();
        EXPECT_TRUE(message.starts_with(stale + "2: ")) << message;
        EXPECT_EQ(message.find("--cookies"), std::string::npos) << message;
    }
}

TEST_F(WebAppTest, EachErrorOfTheApiIsNamed) {
    const TWebBlog blog("someblog", 45);
    ServeBlog(blog);
    Options.Source = TSourceChoice::WebApp;
    const std::string url = blog.AnswerUrl(2);
    const std::string advice = "\n" + std::string(WallAdviceCli);
    // The code in the body picks the message: 4012, 401 and 4013 are walls and carry the advice,
    // and others are quoted with the API's own detail. The last case comes with HTTP 200, so the
    // status alone must not pass for success.
    const struct {
        int Status;
        int Code;
        std::string Message;
    } cases[] = {
        {403, 4012, "Tumblr showed its dashboard-only view instead of page 2: " + url + advice},
        {401, 401, "Tumblr showed its login page instead of page 2: " + url + advice},
        {403, 4013, "Tumblr showed its password page instead of page 2: " + url + advice},
        {404, 0, "Could not read page 2 of api.tumblr.com\nTumblr's API answered error 0 (Not Found): " + url},
        {200, 0, "Could not read page 2 of api.tumblr.com\nTumblr's API answered error 0 (Not Found): " + url},
    };
    for (const auto& c : cases) {
        Site[url] = {"{\"meta\":{\"status\":" + std::to_string(c.Status) + "},\"errors\":[{\"code\":" +
                         std::to_string(c.Code) + ",\"detail\":\"Not Found\"}]}",
                     c.Status};
        EXPECT_EQ(Run(), c.Message) << c.Code;
        EXPECT_EQ(View.Done, std::vector<int>{1}) << c.Code;  // the failed page is never done
        // The links of page 1 are in the file even though the run failed at page 2.
        EXPECT_EQ(ReadFile(Options.ResultFile), Lines(View.Links)) << c.Code;
    }
    // Not the API's answer at all.
    Site[url] = {"<html>busy</html>"};
    EXPECT_EQ(Run(), "Tumblr sent an HTML page instead of its web app's answer for page 2: " + url);
}

TEST_F(WebAppTest, ARateLimitIsWaitedOutAsTheResetSays) {
    const TWebBlog blog("someblog", 30);
    ServeBlog(blog);
    Options.Source = TSourceChoice::WebApp;
    const std::string url = blog.AnswerUrl(2);
    Limited = {blog.Answer(2)};
    // A limit comes in two forms, HTTP 429 without a telling code and HTTP 400 with code 5029.
    // Both must lead to a wait.
    for (const auto& [status, code] : {std::pair(429, 0), std::pair(400, 5029)}) {
        Site[url] = {"{\"meta\":{\"status\":429},\"errors\":[{\"code\":" + std::to_string(code) + "}]}", status,
                     "", {{"X-Rate-Limit-Reset", "1"}}};
        EXPECT_EQ(Run(), "(no error)") << code;
        // One wait of one second, as the header says. Together with the full list of links this
        // shows that answer 2 was asked for again and not skipped.
        EXPECT_EQ(View.Waits, std::vector<int>{1}) << code;
        EXPECT_EQ(View.Links, blog.WidestImages()) << code;
    }
}

TEST_F(WebAppTest, TheCursorEndsWhereItRepeatsAndTheTokenStaysOnTheServicesHosts) {
    TWebBlog blog("someblog", 80);
    ServeBlog(blog);
    Options.Source = TSourceChoice::WebApp;
    // Answer 3 points back at answer 2.
    std::string third = blog.Answer(3);
    // If the address of answer 4 were not in the text, find would give npos and replace would
    // throw, so the test cannot go on with an unchanged answer.
    third.replace(third.find(blog.Href(4)), blog.Href(4).size(), blog.Href(2));
    Site[blog.AnswerUrl(3)] = {third};
    EXPECT_EQ(Run(), "(no error)");
    // 80 posts would need 4 answers. The run stops after the third, whose cursor was already
    // followed, so it reports 3 times 20 posts and does not loop.
    EXPECT_EQ(View.Notes, std::vector<std::string>{"End of the blog: 60 posts in 3 answers."});
    EXPECT_EQ(Requests().back().Url, blog.AnswerUrl(3));

    // An answer that redirects off the service goes there without the token.
    Site[blog.AnswerUrl(2)] = {"", 200, "http://elsewhere.example/answer"};
    Site["http://elsewhere.example/answer"] = {blog.Answer(2)};
    EXPECT_EQ(Run(), "(no error)");
    // Goes over the requests of both runs. The slash that ends the prefix keeps a longer host name
    // from passing as the API's.
    for (const TServedRequest& request : Requests()) {
        if (!request.Url.starts_with("http://api.tumblr.com/")) {
            EXPECT_EQ(request.Authorization, "") << request.Url;
        }
    }

    // An API outside the service is never asked.
    blog.ApiBase = "http://api.example";
    Site[AppPage] = {blog.AppPage()};
    const std::size_t before = Requests().size();
    EXPECT_EQ(Run(), "Tumblr's web app names an API that is not on tumblr.com: \"http://api.example\"");
    // The one added request is the app page, which has to be read to learn the API's address. The
    // refusal comes before anything is sent there.
    EXPECT_EQ(Requests().size(), before + 1);
}

TEST_F(WebAppTest, AStateWithoutTheTimelineIsAFailureThatNamesThePage) {
    TWebBlog blog("someblog", 10);
    // Has to be set before AppPage() renders the page. The state is then present but without
    // posts, which is a different failure from the page without any state further down.
    blog.Timeline = false;
    Site[AppPage] = {blog.AppPage()};
    Options.Source = TSourceChoice::WebApp;
    EXPECT_EQ(Run(), "Tumblr's web app showed no posts of someblog on its page: " + AppPage + "\n" +
                         std::string(WallAdviceCli));
    Site[AppPage] = {"<html>nothing here</html>"};
    EXPECT_EQ(Run(), "Tumblr sent an HTML page without its web app's state instead of someblog's posts: " + AppPage);
    EXPECT_TRUE(View.Done.empty());
}

}  // namespace
}  // namespace gleanwright::testing
