// Runs the real gleanwright-cli, with http_proxy pointing at a local server
// that plays the blog service.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "CliRun.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

std::string Page(int n) { return "http://someblog.tumblr.com/page/" + std::to_string(n); }

// Pages 1 to 3 and 5 hold two images each; page 4 is broken.
void BlogService(const std::string& url, httplib::Response& response) {
    for (int n : {1, 2, 3, 5}) {
        if (url != Page(n)) continue;
        const std::string image = "http://" + std::to_string(n) + ".media.example/img";
        response.set_content("<img src=\"" + image + "a.jpg\">\n<img src=\"" + image + "b.png\">\n"
                             "<a href=\"http://someblog.tumblr.com/post/1\">post</a>",
                             "text/html");
        return;
    }
    response.status = 500;
}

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
    TResult Run(const std::string& arguments) { return RunCli(Folder.Path(), arguments); }

    TTestServer Server{BlogService};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    std::string ResultFile = Folder.File("VeriZezu-result.txt");
};

TEST_F(CliTest, ACleanRunPrintsTheLinksAndWritesTheResultFile) {
    const TResult r = Run("SomeBlog 3 --jobs 1");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\n"));
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
    EXPECT_EQ(r.Err, "Page 1 of 3, 2 links\nPage 2 of 3, 4 links\nPage 3 of 3, 6 links\n");
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{Page(1), Page(2), Page(3)}));
}

TEST_F(CliTest, AFailedPageExitsOneWithTheLinksSoFarInTheFile) {
    const TResult r = Run("someblog 5 --jobs 1");
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\n"));
    EXPECT_NE(r.Err.find("Unable to connect to the Internet, make sure you are connected!"), std::string::npos)
        << r.Err;
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
    EXPECT_EQ(Server.Urls().size(), 4u);
}

TEST_F(CliTest, AnotherResultFileAndTheDefaultOfTwoPages) {
    const TResult r = Run("someblog -o other.txt");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(ReadFile(Folder.File("other.txt")), LinksOf({1, 2}, "\r\n"));
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
}

TEST_F(CliTest, UsageErrorsExitTwoAndFetchNothing) {
    for (const char* arguments : {"", "someblog 0", "someblog 10001", "someblog abc", "someblog 2 3",
                                  "--no-such-option someblog", "'evil.example/x?' 2", "'a b'", "' '"}) {
        const TResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 2) << arguments;
        EXPECT_FALSE(r.Err.empty()) << arguments;
        EXPECT_EQ(r.Out, "") << arguments;
    }
    EXPECT_NE(Run("'x:80'").Err.find("Invalid blog name: use letters, digits and hyphens only."), std::string::npos);
    EXPECT_TRUE(Server.Urls().empty());
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
}

TEST_F(CliTest, HelpAndVersion) {
    const TResult version = Run("--version");
    EXPECT_EQ(version.Exit, 0);
    EXPECT_EQ(version.Out, "2.1.0.0\n");
    const TResult help = Run("--help");
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Out.find("BLOG"), std::string::npos);
    EXPECT_NE(help.Out.find("PAGES"), std::string::npos);
}

}  // namespace
}  // namespace gleanwright::testing
