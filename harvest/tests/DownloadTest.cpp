#include "Download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// Short time-outs so the failure cases end quickly.
const TDownloadOptions Quick{.ConnectTimeoutSeconds = 2, .StallSeconds = 1, .MaxBytes = 1 << 20};

// Answers like the blog service: a page body, or what the address asks for.
void Respond(const std::string& url, httplib::Response& response) {
    if (url == "http://blog.tumblr.com/page/1") {
        response.set_content("<img src=\"http://a.example/1.jpg\">\n", "text/html");
    } else if (url == "http://blog.tumblr.com/moved") {
        response.set_redirect("http://media.tumblr.com/final");
    } else if (url == "http://media.tumblr.com/final") {
        response.set_content("after the redirect", "text/html");
    } else if (url == "http://blog.tumblr.com/to-ftp") {
        response.set_redirect("ftp://media.tumblr.com/final");
    } else if (url == "http://blog.tumblr.com/big") {
        response.set_content(std::string((1 << 20) + 1, 'x'), "text/html");
    } else if (url == "http://blog.tumblr.com/big-unannounced") {
        // Chunked: no length ahead, so the limit must hold while receiving.
        response.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, 'x');
            for (int i = 0; i < 17; ++i)
                if (!sink.write(chunk.data(), chunk.size())) return false;
            sink.done();
            return true;
        });
    } else {
        response.status = 404;
        response.set_content("no such page", "text/html");
    }
}

class DownloadTest : public ::testing::Test {
protected:
    TTestServer Server{Respond};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    std::string Target = Folder.File("page.tmp");
};

TEST_F(DownloadTest, FetchesThePageIntoTheFileAndNamesItself) {
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", Target, Quick));
    EXPECT_EQ(ReadFile(Target), "<img src=\"http://a.example/1.jpg\">\n");
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Url, "http://blog.tumblr.com/page/1");
    EXPECT_EQ(requests[0].UserAgent, "Gleanwright/2.1.0.0");
}

TEST_F(DownloadTest, ReplacesAnExistingFile) {
    { std::ofstream(Target) << std::string(5000, 'o'); }
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", Target, Quick));
    EXPECT_EQ(ReadFile(Target), "<img src=\"http://a.example/1.jpg\">\n");
}

TEST(DownloadKeepAlive, KeepsTheConnectionForTheNextPage) {
    TTestServer server(Respond, /*keepAlive=*/true);
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", folder.File("1"), Quick));
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/page/1", folder.File("2"), Quick));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ClientPort, requests[1].ClientPort);
}

TEST_F(DownloadTest, FollowsARedirectToHttp) {
    ASSERT_TRUE(DownloadToFile("http://blog.tumblr.com/moved", Target, Quick));
    EXPECT_EQ(ReadFile(Target), "after the redirect");
    EXPECT_EQ(Server.Urls().back(), "http://media.tumblr.com/final");
}

// Each failure gives false and leaves no file that could pass for a page.
struct TFailure {
    const char* Name;
    const char* Url;
    friend void PrintTo(const TFailure& f, std::ostream* out) { *out << f.Url; }
};

class DownloadFailureTest : public DownloadTest, public ::testing::WithParamInterface<TFailure> {};

TEST_P(DownloadFailureTest, ReportsFalseAndLeavesNoFile) {
    { std::ofstream(Target) << "an older page"; }
    EXPECT_FALSE(DownloadToFile(GetParam().Url, Target, Quick));
    EXPECT_FALSE(std::filesystem::exists(Target));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTest,
    ::testing::Values(TFailure{"NotFound", "http://blog.tumblr.com/page/404"},
                      TFailure{"RedirectToFtp", "http://blog.tumblr.com/to-ftp"},
                      TFailure{"LargerThanTheLimit", "http://blog.tumblr.com/big"},
                      TFailure{"LargerThanTheLimitUnannounced", "http://blog.tumblr.com/big-unannounced"},
                      TFailure{"NotHttp", "file:///etc/hostname"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(DownloadTest, RedirectToFtpIsNeverFollowed) {
    EXPECT_FALSE(DownloadToFile("http://blog.tumblr.com/to-ftp", Target, Quick));
    EXPECT_EQ(Server.Urls(), std::vector<std::string>{"http://blog.tumblr.com/to-ftp"});
}

TEST(DownloadRefused, ReportsFalseWhenNobodyListens) {
    TTempFolder folder;
    TProxyEnv proxy("http://127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_FALSE(DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), Quick));
    EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
}

TEST(DownloadStall, GivesUpOnAServerThatSendsNothing) {
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("too late", "text/html");
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    const bool ok = bool(DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), Quick));
    release = true;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
}

TEST(DownloadCancel, EndsAStalledTransferWhenCancelled) {
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        for (int i = 0; i < 3000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("too late", "text/html");
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    std::atomic<bool> cancel{false};
    TDownloadOptions options;
    options.Cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const TDownloadResult result = DownloadToFile("http://blog.tumblr.com/page/1", folder.File("page.tmp"), options);
    // The server still holds the answer: only the cancel can have ended the call.
    const bool serverStillHolding = !release;
    release = true;
    canceller.join();
    EXPECT_TRUE(serverStillHolding);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(std::filesystem::exists(folder.File("page.tmp")));
}

TEST(DownloadFile, ReportsFalseWhenTheFileCannotBeMade) {
    TTestServer server(Respond);
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    EXPECT_FALSE(DownloadToFile("http://blog.tumblr.com/page/1", folder.File("no/such/dir/page.tmp"), Quick));
}

}  // namespace
}  // namespace gleanwright::testing
