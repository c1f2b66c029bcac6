// gleanwright-cli on a terminal: links and the updating progress line share
// the screen, and no screen line may ever hold both.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "CliProcess.h"
#include "PseudoTerminal.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// someblog: pages 1 to 3 and 5 show two images each, page 4 fails; the image
// "gone.jpg" on page 2 is missing.
void Serve(const std::string& url, httplib::Response& response) {
    const std::string prefix = "http://someblog.tumblr.com/page/";
    if (url.starts_with(prefix) && url != prefix + "4") {
        const std::string n = url.substr(prefix.size());
        std::string page = "<img src=\"http://img.example/" + n + "a.jpg\"> <img src=\"http://img.example/" + n + "b.png\">";
        if (n == "2") page += " <img src=\"http://img.example/gone.jpg\">";
        return response.set_content(page, "text/html");
    }
    if (url.starts_with("http://img.example/") && url.find("gone") == std::string::npos)
        return response.set_content(std::string(3000, 'i'), "image/jpeg");
    response.status = url.starts_with(prefix) ? 500 : 404;
}

class CliTerminalTest : public ::testing::Test {
protected:
    // Runs the program with standard output and standard error on one
    // terminal; the screen's lines at the end.
    std::vector<std::string> RunOnTerminal(std::vector<std::string> arguments, int& exit) {
        TPseudoTerminal terminal;
        TCliRun run;
        run.Arguments = std::move(arguments);
        run.Folder = Folder.Path().string();
        run.StdoutFd = run.StderrFd = terminal.ChildFd();
        TCliProcess cli(run);
        const std::string shown = terminal.ReadUntilEnd(cli);
        exit = cli.Wait();
        return ScreenLines(shown);
    }

    TTestServer Server{Serve};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
};

bool IsLink(const std::string& line) { return line.starts_with("http://img.example/"); }

TEST_F(CliTerminalTest, NoScreenLineHoldsProgressAndALink) {
    const struct {
        std::vector<std::string> Arguments;
        int Exit;
        std::string LastProgress;  // on a line of its own
    } cases[] = {
        {{"someblog", "3", "--jobs", "1"}, 0, "Page 3 of 3, 7 links"},
        {{"someblog", "3"}, 0, "Page 3 of 3, 7 links"},
        {{"someblog", "5", "--jobs", "1"}, 1, "Page 3 of 5, 7 links"},  // the failed page 4 is never done
        {{"someblog", "3", "--download", "pics"}, 1, "Images: 6 saved, 0 skipped, 1 failed (0.0 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        std::filesystem::remove_all(Folder.Path() / "pics");
        int exit = -1;
        const std::vector<std::string> lines = RunOnTerminal(c.Arguments, exit);
        EXPECT_EQ(exit, c.Exit);
        std::string screen;
        for (const std::string& line : lines) screen += line + "\n";
        int links = 0;
        for (const std::string& line : lines) {
            const bool progress = line.find("Page ") != std::string::npos;
            EXPECT_FALSE(progress && line.find("http") != std::string::npos) << screen;
            links += IsLink(line) && line.find(' ') == std::string::npos;  // alone on its line
        }
        EXPECT_EQ(links, 7) << screen;
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.LastProgress), lines.end()) << screen;
    }
}

TEST_F(CliTerminalTest, QuietShowsTheLinksAndTheErrorsOnly) {
    int exit = -1;
    const std::vector<std::string> lines = RunOnTerminal({"-q", "someblog", "5", "--download", "pics"}, exit);
    EXPECT_EQ(exit, 1);
    std::vector<std::string> others;
    for (const std::string& line : lines)
        if (!IsLink(line)) others.push_back(line);
    std::sort(others.begin(), others.end());  // the image's failure may come at any time
    EXPECT_EQ(others, (std::vector<std::string>{
                          "HTTP 500 Internal Server Error: http://someblog.tumblr.com/page/4",
                          "gleanwright-cli: Could not read page 4 of someblog.tumblr.com",
                          "gleanwright-cli: image not saved: HTTP 404 Not Found: http://img.example/gone.jpg"}));
}

}  // namespace
}  // namespace gleanwright::testing
