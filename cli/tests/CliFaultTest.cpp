// The command line against hostile conditions: stop signals, a closed output
// pipe, a second run on the same file, a full disk, a failing first page and
// hostile bytes in a page. Runs that count requests fetch one page at a time
// (--jobs 1). Each run must lose nothing that was complete, say
// what happened, and leave no page folder behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "CliProcess.h"
#include "Compressed.h"
#include "PseudoTerminal.h"
#include "RawServer.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

using namespace std::string_literals;

std::string Page(const std::string& blog, int n) { return "http://" + blog + ".tumblr.com/page/" + std::to_string(n); }

// Long lines, so that a small file-size limit falls inside a page.
std::string LinksOf(int page, const char* end) {
    std::string links;
    for (const char* name : {"a.jpg", "b.png"})
        links += "http://" + std::to_string(page) + ".media.example/" + std::string(150, 'p') + name + end;
    return links;
}

std::string LinksOf(int from, int to, const char* end) {
    std::string links;
    for (int page = from; page <= to; ++page) links += LinksOf(page, end);
    return links;
}

// Over 300 KB of links: more than a pipe holds.
std::string WidePage() {
    std::string links;
    for (int n = 0; n < 1000; ++n) links += LinksOf(n, "\n");
    return links;
}

const std::string NulPage = "http://a.example/1.jpg\0http://a.example/2.png"s;
const std::string ControlLink = "http://a.example/p?\x1b]52;c;aGk=\x07\x1b[2Jx.jpg";

class CliFaultTest : public ::testing::Test {
protected:
    ~CliFaultTest() override { Held = 0; }  // lets a held answer go before the server stops

    // "someblog" has pages 1 to 60 of two links each; "failblog" fails its
    // first page; "nulblog" and "ctlblog" hold hostile bytes. The page
    // numbered Held is answered only once Held changes; each answer waits
    // DelayMs first.
    void Serve(const std::string& url, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs.load()));
        for (int waited = 0; Held != 0 && url == Page("someblog", Held) && waited < 3000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (url == Page("nulblog", 1)) return response.set_content(NulPage, "text/html");
        if (url == Page("ctlblog", 1)) return response.set_content("see " + ControlLink + " here", "text/html");
        if (url == Page("c1private", 1)) return response.set_redirect("http://127.0.0.1/\xc2\x9b" "2J\x9b" "5m");
        if (url == Page("c1consent", 1))
            return response.set_redirect("http://www.tumblr.com/privacy/consent?r=\xc2\x9b" "2J\x9b" "5m");
        if (url.starts_with("http://www.tumblr.com/privacy/consent")) return response.set_content("consent", "text/html");
        for (int n = 1; n <= 60; ++n)
            if (url == Page("someblog", n)) return response.set_content(LinksOf(n, "\n"), "text/html");
        if (url.starts_with("http://wideblog.")) return response.set_content(WidePage(), "text/html");
        response.status = 500;
    }

    TCliRun Cli(std::vector<std::string> arguments) const {
        return {std::move(arguments), Folder.Path().string(), Temp.string(), {}, -1, 0, {}};
    }
    // Waits until the server has been asked for this many pages in all.
    bool Asked(std::size_t pages) const {
        for (int waited = 0; waited < 2000 && Server.Urls().size() < pages; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Server.Urls().size() == pages;
    }
    bool PageFolderGone() const { return std::filesystem::is_empty(Temp); }
    std::string Err() const { return ReadFile(Folder.File("err.txt")); }
    std::string Out() const { return ReadFile(Folder.File("out.txt")); }

    std::atomic<int> Held{0};
    std::atomic<int> DelayMs{0};
    TTestServer Server{[this](const std::string& url, httplib::Response& response) { Serve(url, response); }};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
    std::filesystem::path Temp = Folder.Path() / "tmp";
    std::string ResultFile = Folder.File("VeriZezu-result.txt");

    void SetUp() override { std::filesystem::create_directory(Temp); }
};

TEST_F(CliFaultTest, AStopSignalEndsTheRunAtOnceKeepingTheCompletedPages) {
    Held = 3;
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove(ResultFile);
        const std::size_t askedBefore = Server.Urls().size();
        TCliProcess cli(Cli({"someblog", "5", "--jobs", "1"}));
        ASSERT_TRUE(Asked(askedBefore + 3));
        cli.Signal(signal);
        EXPECT_EQ(cli.Wait(), status);
        EXPECT_EQ(ReadFile(ResultFile), LinksOf(1, 2, "\r\n"));
        EXPECT_EQ(Out(), LinksOf(1, 2, "\n"));
        EXPECT_NE(Err().find("gleanwright-cli: Stopped after page 2.\n"), std::string::npos) << Err();
        EXPECT_TRUE(PageFolderGone());
        EXPECT_EQ(Server.Urls().size(), askedBefore + 3) << "a page after the stop was fetched";
    }
}

// A reader that never reads keeps a write waiting without end: a stop signal
// still ends the run at once.
TEST_F(CliFaultTest, AStopSignalEndsTheRunWhileAWriteWaitsForItsReader) {
    int unread[2];
    ASSERT_EQ(::pipe(unread), 0);
    TCliRun toPipe = Cli({"wideblog", "3", "--jobs", "1", "-o", "result.txt"});
    toPipe.StdoutFd = unread[1];
    ASSERT_EQ(::mkfifo(Folder.File("fifo").c_str(), 0600), 0);
    const TCliRun toFifo = Cli({"wideblog", "3", "--jobs", "1", "-o", "fifo"});
    for (const TCliRun& run : {toPipe, toFifo}) {
        const std::size_t askedBefore = Server.Urls().size();
        TCliProcess cli(run);
        ASSERT_TRUE(Asked(askedBefore + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the write is waiting by now
        EXPECT_TRUE(cli.Running());
        cli.Signal(SIGTERM);
        EXPECT_EQ(cli.Wait(5), 143) << Err();
        EXPECT_TRUE(PageFolderGone());
        EXPECT_EQ(Server.Urls().size(), askedBefore + 1);
    }
    ::close(unread[0]);
    ::close(unread[1]);
}

TEST_F(CliFaultTest, AStopSignalIgnoredAtTheStartStaysIgnored) {
    // As under nohup: the hangup passes, the run goes on to its end.
    Held = 2;
    TCliRun run = Cli({"someblog", "3", "--jobs", "1"});
    run.Ignored = {SIGHUP};
    TCliProcess cli(run);
    ASSERT_TRUE(Asked(2));
    cli.Signal(SIGHUP);
    Held = 0;
    EXPECT_EQ(cli.Wait(), 0) << Err();
    EXPECT_EQ(ReadFile(ResultFile), LinksOf(1, 3, "\r\n"));
}

TEST_F(CliFaultTest, AClosedOutputPipeEndsTheRunQuietly) {
    DelayMs = 30;
    const std::string command = "cd '" + Folder.Path().string() + "' && { TMPDIR='" + Temp.string() +
                                "' '" GLEANWRIGHT_CLI_PATH "' someblog 50 --jobs 1 2>err.txt; echo $? >status.txt; } | head -n 1 >out.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(Folder.File("status.txt")), "141\n");
    EXPECT_EQ(Out(), LinksOf(1, "\n").substr(0, LinksOf(1, "\n").find('\n') + 1));
    EXPECT_EQ(Err().find("gleanwright-cli:"), std::string::npos) << Err();
    EXPECT_LT(Server.Urls().size(), 50u);
    // Whole pages only, as many as were done.
    const std::size_t pages = Server.Urls().size();
    const std::string file = ReadFile(ResultFile);
    EXPECT_TRUE(file == LinksOf(1, static_cast<int>(pages), "\r\n") || file == LinksOf(1, static_cast<int>(pages) - 1, "\r\n"))
        << pages << " pages asked, file of " << file.size() << " bytes";
    EXPECT_TRUE(PageFolderGone());
}

TEST_F(CliFaultTest, ASecondRunOnTheSameFileFailsAtOnceAndTheFirstGoesOnWhole) {
    Held = 2;
    TCliProcess first(Cli({"someblog", "3", "--jobs", "1"}));
    ASSERT_TRUE(Asked(2));
    {
        const std::string secondFolder = Folder.File("second");
        std::filesystem::create_directory(secondFolder);
        TCliRun run = Cli({"someblog", "1", "-o", ResultFile});
        run.Folder = secondFolder;
        TCliProcess second(run);
        EXPECT_EQ(second.Wait(), 1);
        EXPECT_EQ(ReadFile(secondFolder + "/err.txt"),
                  "gleanwright-cli: The result file \"" + ResultFile + "\" is being written by another run.\n");
        EXPECT_TRUE(first.Running()) << "the second run ended only after the first";
    }
    EXPECT_EQ(ReadFile(ResultFile), LinksOf(1, "\r\n"));
    Held = 0;
    EXPECT_EQ(first.Wait(), 0) << Err();
    EXPECT_EQ(ReadFile(ResultFile), LinksOf(1, 3, "\r\n"));
    EXPECT_EQ(Server.Urls().size(), 3u) << "the second run fetched a page";
}

TEST_F(CliFaultTest, AFullDiskCutsTheFileBackToTheLastWholePage) {
    TCliRun run = Cli({"someblog", "5", "--jobs", "1"});
    run.FileSizeLimit = static_cast<long>(LinksOf(1, 2, "\r\n").size() + LinksOf(3, "\r\n").size() / 2);
    run.Stdout = "/dev/null";
    TCliProcess cli(run);
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_NE(Err().find("gleanwright-cli: Cannot write the result file \"VeriZezu-result.txt\": File too large\n"),
              std::string::npos)
        << Err();
    EXPECT_EQ(ReadFile(ResultFile), LinksOf(1, 2, "\r\n"));
    EXPECT_TRUE(PageFolderGone());
}

TEST_F(CliFaultTest, AFailingFirstPageLeavesTheOldFileAsItWas) {
    std::ofstream(ResultFile, std::ios::binary) << "http://old.example/1.jpg\r\n";
    TCliProcess cli(Cli({"failblog", "3"}));
    EXPECT_EQ(cli.Wait(), 1);
    EXPECT_NE(Err().find("Could not read page 1 of failblog.tumblr.com\n"), std::string::npos) << Err();
    EXPECT_EQ(ReadFile(ResultFile), "http://old.example/1.jpg\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 4)
        << "only tmp, out.txt, err.txt and the result file";
    EXPECT_TRUE(PageFolderGone());
}

// Answers no sound server gives: each failure says under its first line that
// the server answered, then what really happened; a body in stacked codings
// is read.
TEST_F(CliFaultTest, HostileAnswersTellTheirTrueCause) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string gzipTwice = Compressed(Compressed("see http://a.example/1.jpg here"));
    const struct {
        const char* Blog;
        std::string Bytes;  // the answer to its first page
        int Exit;
        std::string Shown;  // on standard error, or the link on standard output
    } cases[] = {
        {"continued", "HTTP/1.1 100 Continue\r\n\r\n", 1,
         "Could not read page 1 of continued.tumblr.com\nempty answer: http://continued.tumblr.com/page/1\n"},
        {"endless", ok + "Content-Length: 999999999999999999999999\r\n\r\nhttp://a.example/1.jpg", 1,
         "Could not read page 1 of endless.tumblr.com\npage larger than 64 MiB: http://endless.tumblr.com/page/1\n"},
        {"stacked", ok + "Content-Encoding: gzip, gzip\r\nContent-Length: " + std::to_string(gzipTwice.size()) +
                        "\r\n\r\n" + gzipTwice,
         0, "http://a.example/1.jpg\n"},
        // The redirect is answered; the page it leads to never comes. Last:
        // the raw server answers one request at a time and holds this one.
        {"moved", "HTTP/1.1 302 Found\r\nLocation: http://moved.tumblr.com/later\r\nContent-Length: 0\r\n\r\n", 1,
         "Could not read page 1 of moved.tumblr.com\npage not complete after 1 s: http://moved.tumblr.com/later\n"},
    };
    TRawServer raw([&](const std::string& line) {
        if (line.find("/later ") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            return std::string();
        }
        for (const auto& c : cases)
            if (line.find("//" + std::string(c.Blog) + ".tumblr.com/page/1 ") != std::string::npos) return c.Bytes;
        return std::string();
    });
    TProxyEnv proxy(raw.Address());
    for (const auto& c : cases) {
        TCliProcess cli(Cli({c.Blog, "1", "--page-timeout", "1", "--jobs", "1"}));
        EXPECT_EQ(cli.Wait(), c.Exit) << c.Blog << ": " << Err();
        EXPECT_NE((c.Exit == 0 ? Out() : Err()).find(c.Shown), std::string::npos) << Err();
        EXPECT_TRUE(PageFolderGone());
    }
}

TEST_F(CliFaultTest, AResultFileThatIsADanglingLinkIsMadeOrRefusedAtOnce) {
    const std::string beside = Folder.File("beside.txt");
    std::filesystem::create_symlink("missing.txt", beside);
    TCliProcess made(Cli({"someblog", "1", "-o", "beside.txt"}));
    EXPECT_EQ(made.Wait(10), 0) << Err();
    EXPECT_TRUE(std::filesystem::is_symlink(beside));
    EXPECT_EQ(ReadFile(Folder.File("missing.txt")), LinksOf(1, "\r\n"));

    std::filesystem::create_symlink("nowhere/t.txt", Folder.File("dangling.txt"));
    TCliProcess refused(Cli({"someblog", "1", "-o", "dangling.txt"}));
    EXPECT_EQ(refused.Wait(10), 1) << Err();
    EXPECT_EQ(Err(), "gleanwright-cli: Cannot write the result file \"dangling.txt\": No such file or directory\n");
    EXPECT_TRUE(PageFolderGone());
}

TEST_F(CliFaultTest, ANulInAPageHidesNoLink) {
    TCliProcess cli(Cli({"nulblog", "1"}));
    EXPECT_EQ(cli.Wait(), 0) << Err();
    EXPECT_EQ(Out(), "http://a.example/1.jpg\nhttp://a.example/2.png\n");
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\nhttp://a.example/2.png\r\n");
}

// Messages on standard error may quote a server's bytes or the user's: their
// control characters (C1 too, raw or as UTF-8) are shown escaped, wherever
// standard error goes.
TEST_F(CliFaultTest, MessagesShowControlCharactersEscaped) {
    const std::string escaped = "\\xc2\\x9b2J\\x9b5m";
    const struct {
        std::vector<std::string> Arguments;
        int Exit;
        std::string Shown;
    } cases[] = {
        {{"c1private", "1"}, 1, "redirect to a private address refused: http://127.0.0.1/" + escaped + "\n"},
        {{"c1consent", "1"}, 1, "instead of page 1: http://www.tumblr.com/privacy/consent?r=" + escaped + "\n"},
        {{"someblog", "1", "--x\xc2\x9b" "2J\x9b" "5m"}, 2, "Unknown option: --x" + escaped + "\n"},
        {{"someblog", "1", "--jobs", "\xc2\x9b" "2J\x9b" "5m"}, 2, escaped},
    };
    for (const auto& c : cases) {
        TCliProcess cli(Cli(c.Arguments));
        EXPECT_EQ(cli.Wait(), c.Exit) << Err();
        EXPECT_NE(Err().find(c.Shown), std::string::npos) << Err();
        EXPECT_EQ(Err().find("\x9b"), std::string::npos) << Err();
    }
}

TEST_F(CliFaultTest, ControlCharactersAreEscapedOnATerminalOnly) {
    TPseudoTerminal terminal;
    TCliRun onTerminal = Cli({"ctlblog", "1"});
    onTerminal.StdoutFd = terminal.ChildFd();
    TCliProcess cli(onTerminal);
    const std::string shown = terminal.ReadUntilEnd(cli);
    EXPECT_EQ(cli.Wait(), 0) << Err();
    EXPECT_EQ(shown, "http://a.example/p?\\x1b]52;c;aGk=\\x07\\x1b[2Jx.jpg\n");
    EXPECT_EQ(ReadFile(ResultFile), ControlLink + "\r\n");

    TCliProcess piped(Cli({"ctlblog", "1"}));
    EXPECT_EQ(piped.Wait(), 0) << Err();
    EXPECT_EQ(Out(), ControlLink + "\n");
}

}  // namespace
}  // namespace gleanwright::testing
