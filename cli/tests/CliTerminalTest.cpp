// gleanwright-cli on a terminal: links and the updating progress line share
// the screen, and no screen line may ever hold both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "CliProcess.h"
#include "PseudoTerminal.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// someblog: pages 1 to 3 and 5 show two images each, page 4 fails; the image
// "gone.jpg" on page 2 is missing. slowblog: the same pages, its first one
// answered after half a second.
// longblog: one page of LongLinks long image links, more than a pipe holds;
// its images come slowly enough that several are under way at once.
constexpr int LongLinks = 400;

std::string LongLink(int n) { return "http://img.example/long" + std::to_string(n) + "_" + std::string(200, 'x') + ".jpg"; }

void Serve(const std::string& url, httplib::Response& response) {
    if (url == "http://longblog.tumblr.com/page/1") {
        std::string page;
        for (int n = 0; n < LongLinks; ++n) page += "<img src=\"" + LongLink(n) + "\">\n";
        return response.set_content(page, "text/html");
    }
    if (url.starts_with("http://img.example/long")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return response.set_content(std::string(3000, 'i'), "image/jpeg");
    }
    for (const char* n : {"1", "2"})
        if (url == std::string("http://mediablog.tumblr.com/page/") + n)
            return response.set_content(ReadFile(GLEANWRIGHT_FIXTURES "/media-page" + std::string(n) + ".html"),
                                        "text/html");
    if (url.starts_with("http://slowblog.tumblr.com/page/")) {
        if (url.ends_with("/page/1")) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return Serve("http://someblog.tumblr.com/page/" + url.substr(url.rfind('/') + 1), response);
    }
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
    // terminal; the bytes written to it.
    std::string WrittenToTerminal(std::vector<std::string> arguments, int& exit) {
        TPseudoTerminal terminal;
        TCliRun run;
        run.Arguments = std::move(arguments);
        run.Folder = Folder.Path().string();
        run.StdoutFd = run.StderrFd = terminal.ChildFd();
        TCliProcess cli(run);
        const std::string shown = terminal.ReadUntilEnd(cli);
        exit = cli.Wait();
        return shown;
    }
    // The same; the screen's lines at the end.
    std::vector<std::string> RunOnTerminal(std::vector<std::string> arguments, int& exit) {
        return ScreenLines(WrittenToTerminal(std::move(arguments), exit));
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

// The line says which page is asked for while the first page is awaited
// (and so before its links), not only once it is read. The line shows only
// its latest text, so the page comes slowly enough for the first to be drawn.
TEST_F(CliTerminalTest, TheFirstRequestIsShownBeforeThePageArrives) {
    const struct {
        std::vector<std::string> Arguments;
        std::string Started;
    } cases[] = {
        {{"slowblog", "3"}, "page 1 of 3\u2026"},
        {{"slowblog", "all"}, "page 1\u2026"},
        {{"slowblog", "3", "--download", "pics"}, "page 1 of 3\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Started);
        int exit = -1;
        const std::string written = WrittenToTerminal(c.Arguments, exit);
        const std::size_t started = written.find("\r\x1b[K" + c.Started);
        ASSERT_NE(started, std::string::npos) << written;
        EXPECT_LT(started, written.find("http://img.example/")) << written;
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

// A terminal shows each link as it is found: a larger size that a later page
// offers is not shown again (piped, the list would come at the end instead).
TEST_F(CliTerminalTest, MediaModeShowsLinksAsFoundOnATerminal) {
    int exit = -1;
    const std::vector<std::string> lines = RunOnTerminal({"mediablog", "--media"}, exit);
    EXPECT_EQ(exit, 0);
    const std::string photoA = "https://64.media.tumblr.com/1a2b3c4d5e6f7a8b/9c8d7e6f-a1/";
    EXPECT_EQ(lines.at(0), photoA + "s1280x1920/f1280.jpg");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("https://"); }),
              7);
}

// "| less" with the reader paused: standard output is a pipe that nobody
// reads for twice the page timeout, the progress line on the terminal. The
// images under way go on meanwhile and none runs out of time.
TEST_F(CliTerminalTest, APausedReaderOfStandardOutputHoldsBackNoImage) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    TPseudoTerminal terminal;
    TCliRun run;
    run.Arguments = {"longblog", "1", "--download", "pics", "--page-timeout", "1"};
    run.Folder = Folder.Path().string();
    run.StdoutFd = pipeFds[1];
    run.StderrFd = terminal.ChildFd();
    TCliProcess cli(run);
    ::close(pipeFds[1]);
    std::string screen;
    std::thread terminalReader([&] { screen = terminal.ReadUntilEnd(cli); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(got));
    ::close(pipeFds[0]);
    terminalReader.join();
    EXPECT_EQ(cli.Wait(), 0) << screen;
    EXPECT_NE(screen.find("Images: " + std::to_string(LongLinks) + " saved, 0 skipped, 0 failed"), std::string::npos)
        << screen;
    std::string links;
    for (int n = 0; n < LongLinks; ++n) links += LongLink(n) + "\n";
    EXPECT_EQ(out, links);
    int saved = 0;  // whole images, each under its own name
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path() / "pics"))
        saved += entry.path().extension() == ".jpg" && entry.file_size() == 3000;
    EXPECT_EQ(saved, LongLinks);
}

}  // namespace
}  // namespace gleanwright::testing
