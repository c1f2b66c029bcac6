// Runs the real gleanwright-cli, with http_proxy pointing at a local server
// that plays the blog service.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "CliRun.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// Whole URLs, as a client sends them to an HTTP proxy, are what the tests compare, not bare paths.
std::string Page(int n) { return "http://someblog.tumblr.com/page/" + std::to_string(n); }

// The host carries the page number, so a link in the output shows which page it came from. The
// link to a post is no image and must not turn up in the results; LinksOf leaves it out.
void ServeImages(int n, httplib::Response& response) {
    const std::string image = "http://" + std::to_string(n) + ".media.example/img";
    response.set_content("<img src=\"" + image + "a.jpg\">\n<img src=\"" + image + "b.png\">\n"
                         "<a href=\"http://someblog.tumblr.com/post/1\">post</a>",
                         "text/html");
}

// The redirect target is matched as a whole, query included, both by the service and in the list
// of URLs asked.
const std::string ConsentPage =
    "http://www.tumblr.com/privacy/consent?redirect=http%3A%2F%2Fconsent.tumblr.com%2Fpage%2F1";

// someblog: pages 1 to 3 and 5 hold two images each; page 4 is broken.
// "mediablog" serves the media-mode fixture pages of the core's tests,
// "widemediablog" the same with a MiB of blanks after page 1's.
// Other blogs show one way the service can answer.
class TBlogService {
public:
    // Atomic, like Released, because the server's threads use it while the test's own thread runs
    // on.
    std::atomic<int> LimitedAsked{0};
    std::atomic<bool> Released{false};

    // Tests the URLs from top to bottom and returns at the first match. What is left falls to the
    // last line: page 4 of someblog gets 500, a blog not listed here, such as "missing", gets 404.
    void operator()(const std::string& url, httplib::Response& response) {
        for (int n : {1, 2, 3, 5})
            if (url == Page(n)) return ServeImages(n, response);
        // Page 1 of widemediablog gets 1 << 20 = 1048576 spaces appended. The links stay the same
        // as mediablog's, so the two blogs differ in size alone.
        for (int n : {1, 2})
            for (const std::string blog : {"mediablog", "widemediablog"})
                if (url == "http://" + blog + ".tumblr.com/page/" + std::to_string(n))
                    return response.set_content(
                        ReadFile(GLEANWRIGHT_FIXTURES "/media-page" + std::to_string(n) + ".html") +
                            std::string(blog == "widemediablog" && n == 1 ? 1 << 20 : 0, ' '),
                        "text/html");
        if (url == "http://consent.tumblr.com/page/1") return response.set_redirect(ConsentPage);
        if (url == ConsentPage) return ServeImages(9, response);  // not the blog's
        // The URL is compared first, so requests for other pages do not count. The first request
        // makes LimitedAsked 1 and gets the 429; the second makes it 2, fails this condition and
        // is served by the next one.
        if (url == "http://limited.tumblr.com/page/1" && ++LimitedAsked == 1) {
            response.status = 429;
            response.set_header("Retry-After", "1");
            return;
        }
        if (url == "http://limited.tumblr.com/page/1") return ServeImages(1, response);
        if (url == "http://trickle.tumblr.com/page/1") return Trickle(response);
        response.status = url.starts_with("http://someblog.") ? 500 : 404;
    }

private:
    // 3 bytes a second, never slow enough to count as stalled.
    void Trickle(httplib::Response& response) {
        // Chunked, so the client learns no length in advance. One call writes the whole body: up
        // to 100 bytes at 330 ms each, some 33 seconds, unless Released is set or a write fails
        // because the client has gone.
        response.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 100 && !Released; ++i) {
                if (!sink.write("x", 1)) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(330));
            }
            sink.done();
            return true;
        });
    }
};

std::string LinksOf(std::initializer_list<int> pages, const char* end) {
    std::string links;
    for (int n : pages)
        for (const char* name : {"a.jpg", "b.png"})
            links += "http://" + std::to_string(n) + ".media.example/img" + name + end;
    return links;
}

class CliTest : public ::testing::Test {
protected:
    using TResult = TCliResult;
    // The text passes through a shell, so single quotes in it keep blanks inside one argument and
    // '' makes an empty one.
    TResult Run(const std::string& arguments) { return RunCli(Folder.Path(), arguments); }

    // Runs before the members are destroyed, so a Trickle still under way ends at its next check,
    // about 330 ms later at most, and does not write on while the server shuts down.
    void TearDown() override { Service.Released = true; }

    // The order of these members matters: Server's handler uses Service, Proxy needs Server's
    // address and ResultFile needs Folder. Destruction runs the other way round, so Service
    // outlives the server that calls it.
    TBlogService Service;
    TTestServer Server{[this](const std::string& url, httplib::Response& response) { Service(url, response); }};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    // The name the program uses when no -o is given.
    std::string ResultFile = Folder.File("VeriZezu-result.txt");
};

TEST_F(CliTest, ACleanRunPrintsTheLinksAndWritesTheResultFile) {
    // The capitals must be gone from the URLs asked, and --jobs 1 fixes the order in which they
    // arrive, which the last check relies on.
    const TResult r = Run("SomeBlog 3 --jobs 1");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\n"));
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
    // The link count runs on over the pages: two new ones each make 2, 4 and 6.
    EXPECT_EQ(r.Err, "Page 1 of 3, 2 links\nPage 2 of 3, 4 links\nPage 3 of 3, 6 links\n");
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{Page(1), Page(2), Page(3)}));
}

TEST_F(CliTest, AFailedPageExitsOneWithTheLinksSoFarInTheFile) {
    const TResult r = Run("someblog 5 --jobs 1");
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\n"));
    // Searched for rather than compared, as the progress lines of pages 1 to 3 are in the same
    // stream.
    EXPECT_NE(r.Err.find("gleanwright-cli: Could not read page 4 of someblog.tumblr.com\n"
                         "HTTP 500 Internal Server Error: http://someblog.tumblr.com/page/4\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
    // Pages 1 to 4: the service would answer page 5, but with one job it is not asked for after
    // the failure.
    EXPECT_EQ(Server.Urls().size(), 4u);
}

TEST_F(CliTest, AMissingBlogSaysWhatHappenedAndWhere) {
    const TResult r = Run("missing 3 --jobs 1");  // nothing asked after the failed page
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("gleanwright-cli: Could not read page 1 of missing.tumblr.com\n"
                         "HTTP 404 Not Found: http://missing.tumblr.com/page/1\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(Server.Urls().size(), 1u);
}

TEST_F(CliTest, TumblrsConsentPageFailsTheRunAndIsNamed) {
    const TResult r = Run("consent 2 --jobs 1");  // no page after the detour is asked for
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, "");
    // The page reached by the redirect answers 200 and holds two images of its own, so the program
    // has to recognise it by its address; taking it for page 1 would put links of 9.media.example
    // into the output.
    EXPECT_NE(r.Err.find("gleanwright-cli: Tumblr showed its consent page instead of page 1: " + ConsentPage +
                         "\nOpen the blog in your browser, export its cookies (cookies.txt) and give them with "
                         "--cookies FILE\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(ReadFile(ResultFile), "");
    // Two requests, the page and the redirect it led to; page 2 is left alone.
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{"http://consent.tumblr.com/page/1", ConsentPage}));
}

TEST_F(CliTest, ARateLimitIsWaitedOutAndTheRunCompletes) {
    const TResult r = Run("limited 1");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // The one second comes from the Retry-After header. The repeated request then gets page 1, so
    // its two links are counted and printed once.
    EXPECT_EQ(r.Err, "waiting 1 s: Tumblr is limiting requests (HTTP 429)\nPage 1 of 1, 2 links\n");
    EXPECT_EQ(r.Out, LinksOf({1}, "\n"));
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1}, "\r\n"));
}

TEST_F(CliTest, APageThatTricklesPastItsDeadlineFails) {
    // A byte arrives about three times a second, so a limit on silence alone would not end this
    // request; the limit of 1 second on the whole page does, long before the server's 33.
    const TResult r = Run("trickle 1 --page-timeout 1");
    EXPECT_EQ(r.Exit, 1);
    // The leading line break in the searched text makes sure the message starts a line of its own.
    EXPECT_NE(r.Err.find("\npage not complete after 1 s: http://trickle.tumblr.com/page/1\n"), std::string::npos)
        << r.Err;
}

TEST_F(CliTest, PagesWithLeadingZerosAreStillDecimal) {
    // The zero in front is accepted, and the run asks for the same three pages as a plain 3.
    const TResult r = Run("someblog 03");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    std::vector<std::string> asked = Server.Urls();  // fetched ahead: in any order
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{Page(1), Page(2), Page(3)}));
}

TEST_F(CliTest, DoubleDashEndsTheOptions) {
    // What follows the double dash still fills the next positional argument, so 3 is taken as
    // PAGES.
    const TResult r = Run("someblog -- 3");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
}

TEST_F(CliTest, AnotherResultFileAndTheDefaultOfTwoPages) {
    const TResult r = Run("someblog -o other.txt");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Without PAGES the run stops after page 2, though the service has a page 3. The default file
    // must be absent, as -o replaces it and does not add a second copy.
    EXPECT_EQ(ReadFile(Folder.File("other.txt")), LinksOf({1, 2}, "\r\n"));
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
}

TEST_F(CliTest, UsageErrorsExitTwoNameTheirCauseAndFetchNothing) {
    const std::string pagesError = "PAGES must be a whole number from 1 to 10000, or all, not ";
    const std::string timeoutError = "--page-timeout must be a whole number of seconds from 1 to 86400, not ";
    const std::string badName = "Invalid blog name: use letters, digits and hyphens only, or the blog's address";
    // Each case pairs the arguments as typed in a shell with a piece of the message expected. A
    // piece is enough, since the text is searched for; the later --source pages cases give just
    // the start of theirs.
    const std::pair<const char*, std::string> cases[] = {
        {"", "BLOG is required"},
        {"someblog 0", pagesError + "\"0\""},
        {"someblog 10001", pagesError + "\"10001\""},
        {"someblog abc", pagesError + "\"abc\""},
        {"someblog 0x10", pagesError + "\"0x10\""},
        {"someblog 1e3", pagesError + "\"1e3\""},
        {"someblog +5", pagesError + "\"+5\""},
        {"someblog ' 7'", pagesError + "\" 7\""},
        {"someblog '7 '", pagesError + "\"7 \""},
        {"someblog -3", pagesError + "\"-3\""},
        {"someblog 2 3", "Unexpected argument: 3"},
        {"--bogus", "Unknown option: --bogus"},
        {"--no-such-option someblog", "Unknown option: --no-such-option"},
        {"someblog 2 -x", "Unknown option: -x"},
        {"'evil.example/x?' 2", badName},
        {"'a b'", badName},
        {"' '", badName},
        {"'x:80'", badName},
        {"-- -bad_name", badName},  // after "--" a name may begin with a hyphen
        {"-- -blog", badName},      // and then fails the name rule by name
        {"someblog -- 2 3", "Unexpected argument: 3"},
        {"someblog --page-timeout 0", timeoutError + "\"0\""},
        {"someblog --page-timeout soon", timeoutError + "\"soon\""},
        {"someblog --page-timeout 86401", timeoutError + "\"86401\""},
        {"someblog --page-timeout 0x10", timeoutError + "\"0x10\""},
        {"someblog --jobs +4", "--jobs must be a whole number from 1 to 8, not \"+4\""},
        {"someblog --tag", "--tag needs TAG after it"},
        {"someblog --cookies", "--cookies needs FILE after it"},
        {"someblog -o", "--output needs FILE after it"},
        {"someblog -o ''", "--output (-o) must be a file name, or - for standard output, not \"\""},
        {"someblog --output=", "--output needs FILE after it"},
        {"someblog --tag ''", "--tag must be a tag, not \"\""},
        {"someblog --cookies ''", "--cookies must be a file name, not \"\""},
        {"someblog --download ''", "--download must be a folder name, not \"\""},
        {"someblog.tumblr.com/tagged/a --tag b", "Two tags given: \"a\" in BLOG and \"b\" with --tag"},
        {"someblog --since 2025-02-30", "--since must be a day as YYYY-MM-DD, not \"2025-02-30\""},
        {"someblog --until 25-1-1", "--until must be a day as YYYY-MM-DD, not \"25-1-1\""},
        {"someblog --since 2025-03-02 --until 2025-03-01", "--since 2025-03-02 is after --until 2025-03-01"},
        {"someblog --no-reblogs --reblogs-only", "--no-reblogs and --reblogs-only exclude each other"},
        {"someblog --source pages --since 2025-01-01", "--since needs each post's kind and date, which theme "
                                                        "pages do not give: use --source api or --source web"},
        {"someblog --source pages --no-reblogs", "--no-reblogs needs each post's kind and date"},
        {"someblog --source pages --media --reblogs-only", "--reblogs-only needs each post's kind and date"},
        {"someblog --source pages --until 2025-01-01", "--until needs each post's kind and date"},
    };
    for (const auto& [arguments, message] : cases) {
        const TResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 2) << arguments;
        // rfind with position 0 can match at the very start only, so this checks that the error
        // begins with the program's name.
        EXPECT_EQ(r.Err.rfind("gleanwright-cli: ", 0), 0u) << arguments << ": " << r.Err;
        EXPECT_NE(r.Err.find(message), std::string::npos) << arguments << ": " << r.Err;
        EXPECT_EQ(r.Out, "") << arguments;
    }
    // Checked once after the loop: all cases share the server and the folder, so a request or a
    // file from a single one of them would show here.
    EXPECT_TRUE(Server.Urls().empty());
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
}

TEST_F(CliTest, MediaModePrintsEachPhotoOnceAndKeepsItsLargestSizeInTheFile) {
    const TResult r = Run("mediablog --media");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    const std::string photoA = "https://64.media.tumblr.com/1a2b3c4d5e6f7a8b/9c8d7e6f-a1/";
    const std::vector<std::string> rest = {
        "https://64.media.tumblr.com/0d0c0b0a/tumblr_oldpost1x2y3z_1280.jpg",
        "https://64.media.tumblr.com/2b3c4d5e/6f7a8b9c-d4/s500x750/d500.gifv",
        "https://64.media.tumblr.com/3c4d5e6f/7a8b9c0d-e5/s540x810/e540.webp",
        "https://images.example.net/gallery/sea-shore-17.png?w=800&h=600",
        "https://64.media.tumblr.com/4d5e6f7a/8b9c0d1e-c3/s1280x1920/c1280.pnj",
        "https://65.media.tumblr.com/5e6f7a8b/9c0d1e2f-g7/s1280x1920/g1280.png"};
    // The first photo is passed in separately because its size is what the test is about; the
    // other six links follow in a fixed order. The larger version takes the place of the smaller
    // one at the head of the list.
    auto lines = [&rest](const std::string& first, const char* end) {
        std::string text = first + end;
        for (const std::string& link : rest) text += link + end;
        return text;
    };
    // Standard output, not a terminal, gets the list at the end: the upgrade
    // of the first photo on page 2 shows there as in the file.
    EXPECT_EQ(r.Out, lines(photoA + "s2048x3072/f2048.jpg", "\n"));
    EXPECT_EQ(ReadFile(ResultFile), lines(photoA + "s2048x3072/f2048.jpg", "\r\n"));
    // Page 2 raises the count from 6 to 7 only: a larger size of a photo already listed is no new
    // link.
    EXPECT_EQ(r.Err, "Page 1 of 2, 6 links\nPage 2 of 2, 7 links\n");
}

TEST_F(CliTest, TheDefaultRuleOverModernPagesPointsToMediaModeOnStderrOnly) {
    const TResult plain = Run("mediablog");
    EXPECT_EQ(plain.Exit, 0) << plain.Err;
    // The list and the file are the link pattern's, as without the hint.
    const std::string file = ReadFile(ResultFile);
    std::string printed;
    // Turns the file's "\r\n" into the "\n" of standard output. For "a\r\nb\r\n" the position goes
    // 0, 3, 6 and stops at the size, which needs the last line to end in "\r\n" too.
    for (std::size_t at = 0; at < file.size(); at = file.find("\r\n", at) + 2)
        printed += file.substr(at, file.find("\r\n", at) - at) + "\n";
    EXPECT_EQ(plain.Out, printed);
    // Compared whole, so the hint must come once, after the last progress line.
    EXPECT_EQ(plain.Err, "Page 1 of 2, 4 links\nPage 2 of 2, 6 links\nhint: --media finds 6 more images on these pages\n");
    // Past its first MiB the hint stops once it has something to say, uncounted.
    const TResult wide = Run("widemediablog");
    EXPECT_EQ(wide.Exit, 0) << wide.Err;
    // The same counts per page as for mediablog, but the hint now names no number.
    EXPECT_EQ(wide.Err, "Page 1 of 2, 4 links\nPage 2 of 2, 6 links\nhint: --media finds more images on these pages\n");

    // With --media already given there is nothing to point to.
    const TResult media = Run("mediablog --media");
    EXPECT_EQ(media.Err.find("hint:"), std::string::npos);
}

TEST_F(CliTest, HelpAndVersion) {
    const TResult version = Run("--version");
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out, "gleanwright-cli 2.1.0.0\n");
    const TResult help = Run("--help");
    EXPECT_EQ(help.Exit, 0);
    // The two blanks that end many of these parts require a gap after the name on the same line,
    // where the description follows.
    for (const char* part : {"Usage: gleanwright-cli [OPTIONS] BLOG [PAGES]\n", "  BLOG  ", "  PAGES  ", "-q,--quiet",
                             "--media", "-o,--output FILE  ", "--tag TAG  ", "--cookies FILE  ",
                             "--page-timeout SECONDS  ", "-j,--jobs N  ", "--download DIR  ", "1 to 86400, default 120",
                             "1 to 8, default 4", "Examples:\n", "Exit status:\n", "Environment:\n", "http_proxy"})
        EXPECT_NE(help.Out.find(part), std::string::npos) << part;
    // Words only: no type, range or default in the library's notation.
    for (const char* noise : {"TEXT", ":INT", " in [", "=", "REQUIRED"})
        EXPECT_EQ(help.Out.find(noise), std::string::npos) << noise;
    // The help must fit a terminal 80 columns wide; each line is measured without its line break.
    std::istringstream lines(help.Out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(CliTest, QuietPrintsTheLinksAndNothingButErrors) {
    // The three runs give the option before BLOG, at the end in its long form, and between other
    // arguments, so its place must not matter.
    const TResult clean = Run("-q someblog 3 --jobs 1");
    EXPECT_EQ(clean.Exit, 0);
    EXPECT_EQ(clean.Err, "");
    EXPECT_EQ(clean.Out, LinksOf({1, 2, 3}, "\n"));
    const TResult waited = Run("limited 1 --quiet");
    EXPECT_EQ(waited.Exit, 0);
    // The notice about the one second wait is silenced as well, not just the page progress.
    EXPECT_EQ(waited.Err, "");
    const TResult failed = Run("someblog 5 -q --jobs 1");
    EXPECT_EQ(failed.Exit, 1);
    // An exact comparison: the failure is still reported in full, but the progress of pages 1 to 3
    // is gone.
    EXPECT_EQ(failed.Err, "gleanwright-cli: Could not read page 4 of someblog.tumblr.com\n"
                          "HTTP 500 Internal Server Error: http://someblog.tumblr.com/page/4\n");
}

// "-o -": standard output carries the result list as the file would hold it,
// and nothing else; no file is made, named "-" or otherwise.
TEST_F(CliTest, OutputDashWritesTheListToStandardOutputOnly) {
    const TResult r = Run("someblog 3 -o -");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // The line ends are the file's "\r\n"; without -o the same stream would get "\n". A list
    // printed twice, once as found and once at the end, would fail here too.
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\r\n"));
    EXPECT_EQ(r.Err, "Page 1 of 3, 2 links\nPage 2 of 3, 4 links\nPage 3 of 3, 6 links\n");
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("-")));

    const TResult failed = Run("someblog 5 --jobs 1 -o -");
    EXPECT_EQ(failed.Exit, 1);
    // A failed run still hands over the links of the pages read before the failure, as it does
    // with a file.
    EXPECT_EQ(failed.Out, LinksOf({1, 2, 3}, "\r\n"));

    // Media mode: the list as it stands at the end, each image at its largest.
    const TResult media = Run("mediablog --media -o -");
    EXPECT_EQ(media.Exit, 0) << media.Err;
    // The first line is cut at its "\r\n" and must be the size from page 2, in the place the photo
    // took on page 1.
    EXPECT_EQ(media.Out.substr(0, media.Out.find("\r\n")),
              "https://64.media.tumblr.com/1a2b3c4d5e6f7a8b/9c8d7e6f-a1/s2048x3072/f2048.jpg");
    // Seven line ends for seven images, so the smaller size of the first photo is not listed
    // beside the larger one.
    EXPECT_EQ(std::count(media.Out.begin(), media.Out.end(), '\n'), 7);
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
}

}  // namespace
}  // namespace gleanwright::testing
