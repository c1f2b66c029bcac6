/*
 * Runs downloads against small local servers and checks the file left behind, the cause text and
 * the other fields of the result. Most tests point the proxy settings at such a server, so
 * requests for hosts like blog.tumblr.com arrive there with their whole address, and Respond or a
 * handler of the test's own picks the answer. Fetch sends a request down either road, and the
 * tests that loop over BothRoads hold the two to the same outcome. The server and the proxy
 * setting must be in place before a download starts and last until it ends.
 */
#include "Download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "Compressed.h"
#include "RawServer.h"
#include "TempFolder.h"
#include "TestServer.h"
#include "TransferPool.h"

namespace gleanwright::testing {
namespace {

// Short time-outs so the failure cases end quickly.
const TDownloadOptions Quick{.ConnectTimeoutSeconds = 2, .StallSeconds = 1, .MaxBytes = 1 << 20};

// A download goes alone (DownloadToFile) or with others (TTransferPool): the
// same rules must hold on both roads.
enum class TRoad { Alone, Pool };
constexpr TRoad BothRoads[] = {TRoad::Alone, TRoad::Pool};
// The result also begins the names of the parameterised tests below, where GoogleTest takes
// letters, digits and underscores, so it must stay free of blanks and signs.
std::string RoadName(TRoad road) { return road == TRoad::Alone ? "Alone" : "Pool"; }

// Makes the pool's callback look like a plain call: the transfer is started, the callback puts its
// outcome into a promise, and the caller waits for that. The tests can then compare both roads by
// one TDownloadResult.
TDownloadResult Fetch(TRoad road, const std::string& url, const std::string& file, const TDownloadOptions& options) {
    if (road == TRoad::Alone) return DownloadToFile(url, file, options);
    // Declared before the pool so that it is destroyed after it: the callback holds a reference to
    // this promise.
    std::promise<TDownloadResult> done;
    TTransferPool pool(1, options.Stop);
    pool.Start({url, file, options, {}}, [&done](const TTransferOutcome& outcome) { done.set_value(outcome); });
    // Blocks until the callback has run; if it were not called, the test would hang here instead
    // of failing.
    return done.get_future().get();
}

// Answers like the blog service: a page body, or what the address asks for.
void Respond(const std::string& url, httplib::Response& response) {
    // The comparison is with a whole address, host included, because a client sends a proxy the
    // full address and not just the path.
    if (url == "http://blog.tumblr.com/page/1") {
        response.set_content("<img src=\"http://a.example/1.jpg\">\n", "text/html");
    } else if (url == "http://blog.tumblr.com/moved") {
        response.set_redirect("http://media.tumblr.com/final");
    } else if (url == "http://media.tumblr.com/final") {
        response.set_content("after the redirect", "text/html");
    } else if (url == "http://blog.tumblr.com/to-ftp") {
        response.set_redirect("ftp://media.tumblr.com/final");
    } else if (url == "http://blog.tumblr.com/relative") {
        // This Location has no host, so the client must complete it from the address it asked for.
        response.set_redirect("/page/1");
    } else if (url.starts_with("http://blog.tumblr.com/to?")) {
        // Redirects to whatever follows "to?", as written.
        response.set_redirect(url.substr(std::string("http://blog.tumblr.com/to?").size()));
    } else if (url == "http://blog.tumblr.com/to-escape") {
        // The Location holds the control characters ESC and BEL. The expected cause names the
        // address that was asked for, so these bytes do not reach a message that may be printed on
        // a terminal.
        response.set_redirect("http://a.example/\x1b]52;c;aGk=\x07");
    } else if (url == "http://blog.tumblr.com/no-location") {
        response.status = 302;
    } else if (url.starts_with("http://blog.tumblr.com/loop")) {
        // Each target ends with the length of the address asked for. The bare /loop address has 27
        // characters and leads to loop27; that one has 29 and leads to loop29, which also has 29
        // and leads to itself from then on. Hence the failure names loop29.
        response.set_redirect("http://blog.tumblr.com/loop" + std::to_string(url.size()));
    } else if (url == "http://blog.tumblr.com/limited") {
        response.status = 429;
        // Comes back to the test as RetryAfterSeconds; the busy answer below sends no such header,
        // to show the wait used when none is named.
        response.set_header("Retry-After", "7");
        response.set_content("slow down", "text/plain");
    } else if (url == "http://blog.tumblr.com/busy") {
        response.status = 503;
    } else if (url == "http://blog.tumblr.com/big") {
        // One byte more than the 1 MiB that Quick allows, with the length announced in the head.
        response.set_content(std::string((1 << 20) + 1, 'x'), "text/html");
    } else if (url == "http://blog.tumblr.com/big-unannounced") {
        // Chunked: no length ahead, so the limit must hold while receiving.
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, 'x');
            // 16 chunks of 64 KiB make exactly 1 MiB, so the seventeenth goes over the limit. A
            // failed write means the client has already hung up, and the provider gives up too.
            for (int i = 0; i < 17; ++i)
                if (!sink.write(chunk.data(), chunk.size())) return false;
            sink.done();
            return true;
        });
    } else {
        // Any other address still gets an answer, which lets a test prove that a request arrived:
        // its failure is then HTTP 404 and not a refusal.
        response.status = 404;
        response.set_content("no such page", "text/html");
    }
}

class DownloadTest : public ::testing::Test {
protected:
    // The order of the members matters: Proxy needs the server's address and Target needs the
    // folder. Destruction runs backwards, so the proxy setting goes before the server it points
    // to.
    TTestServer Server{Respond};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    std::string Target = Folder.File("page.tmp");
};

TEST_F(DownloadTest, FetchesThePageIntoTheFileAndNamesItself) {
    TDownloadOptions options = Quick;
    options.UserAgent = "Gleanwright/2.1.0.0";
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", Target, options));
    EXPECT_EQ(ReadFile(Target), "<img src=\"http://a.example/1.jpg\">\n");
    // Exactly one request must have been made, with the full address and the user agent given in
    // the options.
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Url, "http://blog.tumblr.com/page/1");
    EXPECT_EQ(requests[0].UserAgent, "Gleanwright/2.1.0.0");
}

TEST_F(DownloadTest, ReplacesAnExistingFile) {
    { std::ofstream(Target) << std::string(5000, 'o'); }
    // The old content is far longer than the page, so a file written over without being emptied
    // first would show a tail of the letter o.
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", Target, Quick));
    EXPECT_EQ(ReadFile(Target), "<img src=\"http://a.example/1.jpg\">\n");
}

// The client's port stands for the connection: a new connection would normally come from another
// port, so equal ports show that the second page used the first one's connection, even though
// another thread asked for it.
TEST(DownloadKeepAlive, ASessionKeepsTheConnectionForTheNextPageWhicheverThreadCalls) {
    TTestServer server(Respond, /*keepAlive=*/true);
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    TDownloadSession session;
    ASSERT_TRUE(session.Download("http://blog.tumblr.com/page/1", folder.File("1"), Quick));
    std::thread([&] {
        EXPECT_TRUE(session.Download("http://blog.tumblr.com/page/1", folder.File("2"), Quick));
    }).join();
    // Read after the join, when both requests are complete.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ClientPort, requests[1].ClientPort);
}

TEST_F(DownloadTest, FollowsARedirectToHttp) {
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/moved", Target, Quick));
    EXPECT_EQ(ReadFile(Target), "after the redirect");
    EXPECT_EQ(Server.Urls().back(), "http://media.tumblr.com/final");
}

TEST_F(DownloadTest, FollowsARelativeRedirectAndTellsWhereThePageCameFrom) {
    for (TRoad road : BothRoads) {
        const TDownloadResult result = Fetch(road, "http://blog.tumblr.com/relative", Target, Quick);
        ASSERT_TRUE(result) << RoadName(road) << ": " << result.Cause;
        // FinalUrl is the address the page was read from after the redirect, and the status is
        // that of the last answer, 200, not of the 302 before it.
        EXPECT_EQ(result.FinalUrl, "http://blog.tumblr.com/page/1");
        EXPECT_EQ(result.HttpStatus, 200);
        EXPECT_EQ(ReadFile(Target), "<img src=\"http://a.example/1.jpg\">\n");
    }
}

// Each failure gives false with its cause and leaves no file that could pass
// for a page; a refused redirect is never requested.
struct TFailure {
    // Becomes the end of the test's name, so it must be letters and digits and differ from case to
    // case.
    const char* Name;
    const char* Url;
    const char* Cause;
    // GoogleTest finds this function by the argument's type and prints the address in place of the
    // structure's raw bytes.
    friend void PrintTo(const TFailure& f, std::ostream* out) { *out << f.Url; }
};

class DownloadFailureTest : public DownloadTest, public ::testing::WithParamInterface<std::tuple<TRoad, TFailure>> {};

// The target exists before the download starts, so it is not enough for a failing download to
// write nothing: the older page must be gone as well, or a caller could take it for the new one.
TEST_P(DownloadFailureTest, ReportsItsCauseAndLeavesNoFile) {
    const auto& [road, failure] = GetParam();
    { std::ofstream(Target) << "an older page"; }
    const TDownloadResult result = Fetch(road, failure.Url, Target, Quick);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Cause, failure.Cause);
    EXPECT_FALSE(std::filesystem::exists(Target));
    // The addresses that were served show that a refused target was not asked for. With the file:
    // address nothing is served at all and the loop has no turns.
    for (const std::string& served : Server.Urls()) EXPECT_TRUE(served.starts_with("http://blog.tumblr.com/")) << served;
}

// Every failure is combined with both roads, so the 15 cases make 30 tests. A refused redirect is
// reported by its target, but an unusable Location by the address that sent it. The target is
// shown as parsed: 2130706433 is 127 times 2 to the 24th plus 1, so the message says 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTest,
    ::testing::Combine(::testing::ValuesIn(BothRoads), ::testing::Values(
        TFailure{"NotFound", "http://blog.tumblr.com/page/404", "HTTP 404 Not Found: http://blog.tumblr.com/page/404"},
        TFailure{"RedirectToFtp", "http://blog.tumblr.com/to-ftp",
                 "redirect to a non-http address refused: ftp://media.tumblr.com/final"},
        TFailure{"LargerThanTheLimit", "http://blog.tumblr.com/big", "page larger than 1 MiB: http://blog.tumblr.com/big"},
        TFailure{"LargerThanTheLimitUnannounced", "http://blog.tumblr.com/big-unannounced",
                 "page larger than 1 MiB: http://blog.tumblr.com/big-unannounced"},
        TFailure{"NotHttp", "file:///etc/hostname", "not an http or https address: file:///etc/hostname"},
        TFailure{"RedirectWithoutLocation", "http://blog.tumblr.com/no-location",
                 "HTTP 302 Found without a usable Location: http://blog.tumblr.com/no-location"},
        TFailure{"RedirectToAnUnreadableLocation", "http://blog.tumblr.com/to?http://[::1",
                 "HTTP 302 Found without a usable Location: http://blog.tumblr.com/to?http://[::1"},
        TFailure{"RedirectWithControlChars", "http://blog.tumblr.com/to-escape",
                 "HTTP 302 Found without a usable Location: http://blog.tumblr.com/to-escape"},
        TFailure{"EndlessRedirects", "http://blog.tumblr.com/loop", "more than 10 redirects: http://blog.tumblr.com/loop29"},
        TFailure{"RedirectToLoopback", "http://blog.tumblr.com/to?http://127.0.0.1/admin",
                 "redirect to a private address refused: http://127.0.0.1/admin"},
        TFailure{"RedirectToLoopbackWrittenAsANumber", "http://blog.tumblr.com/to?http://2130706433:8080/",
                 "redirect to a private address refused: http://127.0.0.1:8080/"},
        TFailure{"RedirectToLocalhost", "http://blog.tumblr.com/to?https://localhost/",
                 "redirect to a private address refused: https://localhost/"},
        TFailure{"RedirectToAPrivateNetwork", "http://blog.tumblr.com/to?http://192.168.1.1/",
                 "redirect to a private address refused: http://192.168.1.1/"},
        TFailure{"RedirectToLinkLocal", "http://blog.tumblr.com/to?http://169.254.169.254/latest",
                 "redirect to a private address refused: http://169.254.169.254/latest"},
        TFailure{"RedirectToIpv6Loopback", "http://blog.tumblr.com/to?http://[::1]:631/",
                 "redirect to a private address refused: http://[::1]:631/"})),
    [](const auto& info) { return RoadName(std::get<0>(info.param)) + std::get<1>(info.param).Name; });

TEST_F(DownloadTest, ARedirectToAPublicAddressIsFollowed) {
    // The counterpart of the refused ones: 172.32/16 lies just outside 172.16/12.
    const TDownloadResult result = DownloadToFile("http://blog.tumblr.com/to?http://172.32.0.1/page", Target, Quick);
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{"http://blog.tumblr.com/to?http://172.32.0.1/page",
                                                       "http://172.32.0.1/page"}));
    EXPECT_EQ(result.Cause, "HTTP 404 Not Found: http://172.32.0.1/page");
}

TEST_F(DownloadTest, RateLimitsAndBusyAnswersCarryTheWaitAskedFor) {
    for (TRoad road : BothRoads) {
        SCOPED_TRACE(RoadName(road));
        const TDownloadResult limited = Fetch(road, "http://blog.tumblr.com/limited", Target, Quick);
        EXPECT_EQ(limited.HttpStatus, 429);
        EXPECT_EQ(limited.RetryAfterSeconds, 7);
        EXPECT_EQ(limited.Cause, "HTTP 429 Too Many Requests: http://blog.tumblr.com/limited");
        const TDownloadResult busy = Fetch(road, "http://blog.tumblr.com/busy", Target, Quick);
        EXPECT_EQ(busy.HttpStatus, 503);
        EXPECT_EQ(busy.RetryAfterSeconds, 10);  // none named
        const TDownloadResult missing = Fetch(road, "http://blog.tumblr.com/page/404", Target, Quick);
        // A plain failure carries no wait at all, which differs from a wait of zero: a caller can
        // tell an answer worth repeating from a missing page.
        EXPECT_EQ(missing.RetryAfterSeconds, std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(Target));
    }
}

// It is the proxy's port that refuses the connection, yet the cause carries the page's address,
// the one the caller knows.
TEST(DownloadRefused, ReportsTheRefusalWhenNobodyListens) {
    TTempFolder folder;
    TProxyEnv proxy("http://127.0.0.1:" + std::to_string(ClosedPort()));
    const TDownloadResult result = DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), Quick);
    EXPECT_EQ(result.Cause, "connection refused: http://blog.tumblr.com/page/1");
    EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
}

// Without a proxy, a name that leads to the local host is refused at the
// connection, while an address that is itself local may be asked for.
TEST(DownloadPeer, RefusesAPrivatePeerForAHostThatIsNotPrivate) {
    TTestServer server([](const std::string&, httplib::Response& response) {
        response.set_content("served", "text/plain");
    });
    TProxyEnv noProxy("");
    TTempFolder folder;
    const std::string port = std::to_string(server.Port());
    TDownloadOptions options = Quick;
    // The entry has the form host:port:address and pins the name to the local host, so no name
    // server is asked. The name itself does not look private; only the peer it leads to does.
    options.Resolve = {"blog.example:" + port + ":127.0.0.1"};
    for (TRoad road : BothRoads) {
        SCOPED_TRACE(RoadName(road));
        // The server is shared by both roads, and the first road's direct request is already in
        // its list when the second begins, so the test compares counts and does not expect an
        // empty list.
        const std::size_t servedBefore = server.Urls().size();
        const TDownloadResult pinned =
            Fetch(road, "http://blog.example:" + port + "/page/1", folder.File("pinned.tmp"), options);
        EXPECT_EQ(pinned.Cause, "private address refused: blog.example (127.0.0.1)");
        // An unchanged count shows that the connection was refused before a request was sent over
        // it.
        EXPECT_EQ(server.Urls().size(), servedBefore);
        EXPECT_FALSE(std::filesystem::exists(folder.File("pinned.tmp")));

        const TDownloadResult direct =
            Fetch(road, "http://127.0.0.1:" + port + "/page/1", folder.File("direct.tmp"), Quick);
        EXPECT_TRUE(direct.Ok) << direct.Cause;
        EXPECT_EQ(ReadFile(folder.File("direct.tmp")), "served");
    }
}

// Completes a head whose lines each end in CRLF with the body's true length and the blank line.
// The cases built with it therefore arrive whole, and a failure comes from the body's coding, not
// from a transfer cut short.
std::string Answer(const std::string& head, const std::string& body) {
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Answers no sound server gives: each fails with what really happened, on
// both roads, and leaves no file behind; the sound but unusual ones are read
// whole.
TEST(DownloadBrokenAnswer, NamesTheTrueCause) {
    const std::string text = "<img src=\"http://a.example/" + std::string(20000, 'x') + ".jpg\">";
    // The same text in one coding each; some cases wrap these again. Compressed(deflate) is gzip
    // around deflate, and its header must list deflate first and gzip last, in the order they were
    // applied. A list of two is undone, while the list of five is refused before its body is
    // judged.
    const std::string gzip = Compressed(text);
    const std::string deflate = Compressed(text, 15);
    const std::string notHttp = "not an HTTP answer (HTTP/0.9 or a broken status line): ";
    const std::string damaged = "the page arrived damaged (gzip): ";
    const std::string tooLarge = "page larger than 1 MiB: ";
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // The lengths probe the limit of 1048576 bytes. Exactly that many are accepted; 0001048577 is
    // one too many in spite of its zeros; and 24 digits do not fit a 64-bit number but must still
    // count as too large. A 500 answer that declares 100 MiB is reported by its status, not its
    // size.
    const struct {
        const char* Path;
        std::string Bytes;
        std::string Cause;  // before the address; empty: read whole
        std::string Body{};  // what was read whole, when not text
    } cases[] = {
        {"/http09", "hello, this is no status line\n", notHttp},
        {"/httx", "HTTX/1.1 200 OK\r\n\r\nbody", notHttp},
        {"/abc", "HTTP/1.1 abc\r\n\r\nbody", notHttp},
        {"/version", "HTTP/9.9 200 OK\r\n\r\nbody", notHttp},
        {"/zero", "HTTP/1.1 000 Nothing\r\n\r\nbody", notHttp},
        {"/location", "HTTP/1.1 302 Found\r\nLocation: http://a.example/" + std::string(200000, 'l') + "\r\n\r\n",
         "a header larger than 64 KiB: "},
        {"/header", ok + "X-Big: " + std::string(1 << 20, 'h') + "\r\n\r\n", "a header larger than 64 KiB: "},
        {"/declared", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 104857600\r\n\r\n",
         "HTTP 500 Internal Server Error: "},
        {"/switched", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         "the server switched protocols: "},
        {"/continue", "HTTP/1.1 100 Continue\r\n\r\n", "empty answer: "},
        {"/continue-twice", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n", "empty answer: "},
        // Refused at the head, whether the body would have come or not.
        {"/declares-more", ok + "Content-Length: 2097152\r\n\r\n", tooLarge},
        {"/declares-more-padded", ok + "Content-Length: 0001048577\r\n\r\n" + std::string(1048577, 'x'), tooLarge},
        {"/declares-24-digits", ok + "Content-Length: 999999999999999999999999\r\n\r\n" + text, tooLarge},
        {"/half-gzip", Answer(ok + "Content-Encoding: gzip\r\n", gzip.substr(0, gzip.size() / 2)), damaged},
        {"/bad-gzip", Answer(ok + "Content-Encoding: gzip\r\n", "this is not gzip at all"), damaged},
        // The codings are undone last first: in the header's order it is damage.
        {"/stacked-backwards", Answer(ok + "Content-Encoding: gzip, deflate\r\n", Compressed(deflate)),
         "the page arrived damaged (gzip, deflate): "},
        {"/stacked-too-high", Answer(ok + "Content-Encoding: gzip,gzip,gzip,gzip,gzip\r\n", gzip),
         "the page arrived in an encoding not asked for (gzip, gzip, gzip, gzip, gzip): "},
        {"/whole", Answer(ok + "Content-Encoding: gzip\r\n", gzip), ""},
        // Bytes after a whole member are padding, not damage.
        {"/padded", Answer(ok + "Content-Encoding: gzip\r\n", gzip + std::string("\n\0\0\0", 4)), ""},
        {"/gzip-twice", Answer(ok + "Content-Encoding: gzip, gzip\r\n", Compressed(gzip)), ""},
        {"/deflate-then-gzip", Answer(ok + "Content-Encoding: Deflate ,, GZIP\r\n", Compressed(deflate)), ""},
        {"/identity-between", Answer(ok + "Content-Encoding: deflate, identity\r\n", deflate), ""},
        {"/declares-the-limit", ok + "Content-Length: 1048576\r\n\r\n" + std::string(1 << 20, 'x'), "",
         std::string(1 << 20, 'x')},
    };
    TRawServer server([&](const std::string& line) {
        // The request line holds the address followed by a blank. Matching that blank as well
        // keeps /continue from matching /continue-twice, and the host's ending before the path
        // makes the match start where the path does.
        for (const auto& c : cases)
            if (line.find(std::string(".example") + c.Path + " ") != std::string::npos) return c.Bytes;
        return std::string();
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    for (TRoad road : BothRoads) {
        for (const auto& c : cases) {
            const std::string url = std::string("http://blog.example") + c.Path;
            const TDownloadResult result = Fetch(road, url, folder.File("page.tmp"), Quick);
            if (c.Cause.empty()) {
                EXPECT_TRUE(result.Ok) << RoadName(road) << " " << url << ": " << result.Cause;
                // EXPECT_TRUE on a comparison, where EXPECT_EQ would print both bodies on a
                // mismatch, up to 1 MiB each.
                EXPECT_TRUE(ReadFile(folder.File("page.tmp")) == (c.Body.empty() ? text : c.Body)) << url;
            } else {
                EXPECT_EQ(result.Cause, c.Cause + url) << RoadName(road);
                // All cases share one target, and the last case of the first road leaves a good
                // page there, so the second road's first failure must also remove an older file.
                EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp"))) << url;
            }
        }
    }
}

// With no descriptor left for the file or the socket, the cause says so,
// whichever of the two ran out first.
TEST(DownloadDescriptors, RunningOutOfDescriptorsIsNamed) {
    TTestServer server(Respond);
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    TDownloadSession session;
    // A first download gets the one-time work of the session done while descriptors are plentiful,
    // so that the tight limit later meets just the page file and the connection.
    ASSERT_TRUE(session.Download("http://blog.tumblr.com/page/1", folder.File("warm"), Quick));  // the handle is made
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> held;
    // A new descriptor takes the lowest free number, so opening many fills the gaps among those in
    // use and the last one held ends up as the highest. The loop also stops at 64, in case the
    // limit is far away.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        held.push_back(fd);
        if (held.size() == 64) break;
    }
    // Only the descriptors open now, then hand back one at a time.
    rlimit tight = saved;
    // The limit is one above the highest allowed number: if the last descriptor held is 70, it
    // becomes 71, and with 0 to 70 all taken the next open fails.
    tight.rlim_cur = static_cast<rlim_t>(held.back() + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<std::string> causes;
    // The turns leave 0, 1, 2 and 3 descriptors free. With none the page file cannot be opened,
    // with one the file opens but the socket does not, and by the last turn there is room for
    // both.
    for (int spare = 0; spare < 4; ++spare) {
        if (spare > 0) {
            ::close(held.back());
            held.pop_back();
        }
        causes.push_back(session.Download("http://blog.tumblr.com/page/1", folder.File("page.tmp"), Quick).Cause);
    }
    // The limit belongs to the whole process, so it is put back before any check: a failed ASSERT
    // leaves the test at once and would otherwise starve the tests after it. That is why the loop
    // just collects the causes.
    setrlimit(RLIMIT_NOFILE, &saved);
    for (int fd : held) ::close(fd);
    ASSERT_GE(causes.size(), 2u);
    EXPECT_EQ(causes[0], "no file descriptors left (raise ulimit -n)");  // not even the page file
    EXPECT_EQ(causes[1], "no file descriptors left (raise ulimit -n)");  // the file, but no socket
    EXPECT_EQ(causes.back(), "");  // enough again
}

// A name that leads to the local host is refused at the connection unless the
// request goes through the proxy: the proxy's address alone (another port, or
// the proxy's own port reached directly) is no pass. evil.test is pinned to
// 127.0.0.1, as a hostile name server would answer.
TEST(DownloadPeer, OnlyTheProxyItselfIsAPrivatePeer) {
    // Both servers are on the local host and differ by port, so a rule that looked at the proxy's
    // IP address alone could not tell them apart.
    TTestServer proxyServer(Respond);
    TTestServer service([](const std::string&, httplib::Response& response) {
        response.set_content("a local service's secrets", "text/plain");
    });
    TProxyEnv proxy(proxyServer.Address());
    setenv("no_proxy", "evil.test", 1);  // put back by TProxyEnv
    TTempFolder folder;
    const std::string proxyPort = std::to_string(proxyServer.Port());
    const std::string servicePort = std::to_string(service.Port());
    TDownloadOptions options = Quick;
    // A pin holds for one host and port, so each port used below needs its own entry; 443 is the
    // one an https address means when it names none.
    options.Resolve = {"evil.test:" + proxyPort + ":127.0.0.1", "evil.test:" + servicePort + ":127.0.0.1",
                       "evil.test:443:127.0.0.1"};
    TDownloadOptions fromPage = options;
    fromPage.AddressFromPage = true;
    const std::string refused = "private address refused: evil.test (127.0.0.1)";
    const struct {
        std::string Url;
        const TDownloadOptions& Options;
    } cases[] = {
        {"http://evil.test:" + servicePort + "/", options},                         // no_proxy names it
        {"http://evil.test:" + proxyPort + "/", options},                           // the proxy's port, directly
        {"https://evil.test/", options},                                            // no proxy for https
        {"http://blog.tumblr.com/to?http://evil.test:" + servicePort + "/", options},  // a redirect there
        {"http://evil.test:" + servicePort + "/a.jpg", fromPage},                   // an image link
    };
    for (TRoad road : BothRoads) {
        for (const auto& c : cases) {
            const TDownloadResult result = Fetch(road, c.Url, folder.File("page.tmp"), c.Options);
            EXPECT_EQ(result.Cause, refused) << RoadName(road) << " " << c.Url;
            EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
        }
    }
    // No request reached the local service on either road. The proxy saw just the first step of
    // the redirect case, since the refused targets were to be reached without it.
    EXPECT_TRUE(service.Urls().empty());
    for (const std::string& url : proxyServer.Urls()) EXPECT_TRUE(url.starts_with("http://blog.tumblr.com/")) << url;
    // Through the proxy, the same pinned names change nothing.
    EXPECT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), options));
}

TEST(DownloadDeadline, EndsAPageThatTricklesPastItsDeadline) {
    // Declared before the server because its handler reads this flag through a reference and may
    // still be running while the server is torn down.
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        // 3 bytes a second: never slow enough to count as stalled.
        response.set_chunked_content_provider("text/html", [&](size_t, httplib::DataSink& sink) {
            // Up to 100 bytes at 330 ms each would take about 33 seconds. A byte comes well within
            // the one second of StallSeconds, so the stall rule stays quiet and the page's
            // deadline has to end the transfer.
            for (int i = 0; i < 100 && !release; ++i) {
                if (!sink.write("x", 1)) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(330));
            }
            sink.done();
            return true;
        });
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    TDownloadOptions options = Quick;
    options.PageTimeoutSeconds = 1;
    for (TRoad road : BothRoads) {
        SCOPED_TRACE(RoadName(road));
        const auto start = std::chrono::steady_clock::now();
        const TDownloadResult result = Fetch(road, "http://blog.tumblr.com/page/1", folder.File("page.tmp"), options);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.Cause, "page not complete after 1 s: http://blog.tumblr.com/page/1");
        // The bound is loose to allow for a slow machine but stays below the 33 seconds of the
        // full trickle.
        EXPECT_LT(took, std::chrono::seconds(20));  // ended at all, long before the trickle would
        EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
    }
    // Lets a handler that is still in its loop finish at once, so the server's end need not wait
    // for the rest of the trickle.
    release = true;
}

TEST(DownloadStall, GivesUpOnAServerThatSendsNothing) {
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        // Holds the answer back for up to 10 seconds, well past the one second of StallSeconds,
        // unless released earlier.
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("too late", "text/html");
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    const TDownloadResult result = DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), Quick);
    release = true;
    EXPECT_EQ(result.Cause, "no answer for 1 s: http://blog.tumblr.com/page/1");
    EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
}

TEST(DownloadStop, EndsAStalledTransferWhenStopped) {
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        // Holds the answer for up to 30 seconds, so a call that ends soon after the stop cannot
        // have waited for the server.
        for (int i = 0; i < 3000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("too late", "text/html");
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    std::atomic<bool> stop{false};
    // Not Quick: its one-second stall limit could end the call before the stop on a slow machine,
    // and the cause would then be another one.
    TDownloadOptions options;
    // The options hold a pointer, so the flag must outlive the download; it is atomic because
    // another thread sets it during the call.
    options.Stop = &stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const TDownloadResult result = DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), options);
    // The server still holds the answer: only the stop can have ended the call.
    const bool serverStillHolding = !release;
    release = true;
    // Must come before the end of the test: destroying a thread that has not been joined ends the
    // program, and this one writes to a local variable.
    stopper.join();
    EXPECT_TRUE(serverStillHolding);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Cause, "stopped");
    EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
}

// Missing folders are not created for the target. This cause names the file and the system's
// reason, not the page's address, because the failure lies on the local side.
TEST(DownloadFile, ReportsFalseWhenTheFileCannotBeMade) {
    TTestServer server(Respond);
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    const std::string file = folder.File("no/such/dir/page.tmp");
    EXPECT_EQ(DownloadToFile("http://blog.tumblr.com/page/1", file, Quick).Cause,
              "could not create " + file + ": No such file or directory");
}

}  // namespace
}  // namespace gleanwright::testing
