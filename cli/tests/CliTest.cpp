// Runs the real gleanwright-cli, with http_proxy pointing at a local server
// that plays the blog service.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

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
    struct TResult {
        int Exit;
        std::string Out;
        std::string Err;
    };

    // Runs the program in the test's folder with the given arguments.
    TResult Run(const std::string& arguments) {
        const std::string command = "cd '" + Folder.Path().string() + "' && '" GLEANWRIGHT_CLI_PATH "' " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(Folder.File("out.txt")),
                ReadFile(Folder.File("err.txt"))};
    }

    TTestServer Server{BlogService};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    std::string ResultFile = Folder.File("VeriZezu-result.txt");
};

TEST_F(CliTest, ACleanRunPrintsTheLinksAndWritesTheResultFile) {
    const TResult r = Run("SomeBlog 3");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\n"));
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
    EXPECT_EQ(r.Err, "Page 1 of 3, 2 links\nPage 2 of 3, 4 links\nPage 3 of 3, 6 links\n");
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{Page(1), Page(2), Page(3)}));
}

TEST_F(CliTest, AFailedPageExitsOneWithTheLinksSoFarInTheFile) {
    const TResult r = Run("someblog 5");
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Out, LinksOf({1, 2, 3}, "\n"));
    EXPECT_NE(r.Err.find("Unable to connect to the Internet, make sure you are connected!"), std::string::npos)
        << r.Err;
    EXPECT_EQ(ReadFile(ResultFile), LinksOf({1, 2, 3}, "\r\n"));
    EXPECT_EQ(Server.Urls().size(), 4u);
}

TEST_F(CliTest, PagesWithLeadingZerosAreStillDecimal) {
    const TResult r = Run("someblog 03");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(Server.Urls(), (std::vector<std::string>{Page(1), Page(2), Page(3)}));
}

TEST_F(CliTest, AnotherResultFileAndTheDefaultOfTwoPages) {
    const TResult r = Run("someblog -o other.txt");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(ReadFile(Folder.File("other.txt")), LinksOf({1, 2}, "\r\n"));
    EXPECT_FALSE(std::filesystem::exists(ResultFile));
}

TEST_F(CliTest, UsageErrorsExitTwoNameTheirCauseAndFetchNothing) {
    const std::string pagesError = "PAGES must be a whole number from 1 to 10000, not ";
    const std::string badName = "Invalid blog name: use letters, digits and hyphens only.";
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
    };
    for (const auto& [arguments, message] : cases) {
        const TResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 2) << arguments;
        EXPECT_NE(r.Err.find(message), std::string::npos) << arguments << ": " << r.Err;
        EXPECT_EQ(r.Out, "") << arguments;
    }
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
