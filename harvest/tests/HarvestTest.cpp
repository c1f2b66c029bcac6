/*
 * Drives HarvestPages from start to end and checks what it tells its view, what it writes to the
 * result file and how it ends. The HarvestTest fixture replaces the download with a table of
 * pages, so those runs use no network; the HarvestOverHttp tests keep the built-in downloader and
 * point it, through a proxy setting, at a local server. A test fills the pages and the view, runs,
 * then compares the recorded calls and the bytes of the file. The records grow from run to run, so
 * a test that runs twice has to clear or replace them. Tests that take a jobs value repeat the
 * same checks for pages fetched one by one and fetched ahead, since both must look alike to the
 * user.
 */
#include "Harvest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

using namespace std::string_literals;

// Records what a run shows; the blog name can change between reads.
class TRecordingView : public THarvestView {
public:
    // Must hold at least one name before a run, because BlogNameText takes the front without
    // asking whether there is one.
    std::deque<std::string> NameReads;  // one per read; the last one stays
    std::string Count = "3";
    std::vector<std::string> Links;
    std::vector<int> Counts;
    std::vector<std::string> PageTexts;
    std::vector<bool> Busy;
    std::vector<std::string> Waits;  // "SECONDS REASON"

    std::string BlogNameText() override {
        // The name is copied before the pop, and the last entry is never popped. With {"a", "b"}
        // the reads give a, b, b, b and so on, so a single entry acts as a name that doesn't
        // change.
        std::string name = NameReads.front();
        if (NameReads.size() > 1) NameReads.pop_front();
        return name;
    }
    std::string PageCountText() override { return Count; }
    // The text is copied into the record, as a string_view need not stay valid after the call
    // returns.
    void AddLink(std::string_view link) override { Links.emplace_back(link); }
    void ShowCount(int count) override { Counts.push_back(count); }
    void ShowPageText(std::string_view text) override { PageTexts.emplace_back(text); }
    void SetBusy(bool busy) override { Busy.push_back(busy); }
    void ShowWait(int seconds, std::string_view reason) override {
        // Both values go into one string, so a test can compare a whole wait at once, such as "120
        // Tumblr is limiting requests (HTTP 429)".
        Waits.push_back(std::to_string(seconds) + " " + std::string(reason));
    }
};

// Builds a failed download with the details the run judges it by. A status of 0 stands for no
// answer from a server; a retryAfter of 0 asks for a repeat without delay, while nullopt asks for
// none.
TDownloadResult Answer(long status, std::string cause, std::optional<int> retryAfter = std::nullopt) {
    TDownloadResult result(false);
    result.HttpStatus = status;
    result.Cause = std::move(cause);
    result.RetryAfterSeconds = retryAfter;
    return result;
}

// Serves pages from a table; an address not in it fails the download.
struct TFakeWeb {
    std::map<std::string, std::string> Pages;
    std::vector<std::string> Fetched;
    std::vector<std::string> Files;  // where each page was put
    bool ClaimSuccessWithoutFile = false;

    // The returned function keeps a pointer to this object, so the fake web must outlive each copy
    // of it. Copies share the one Pages table and the same records, which lets a test change Pages
    // after the downloader was handed out.
    TDownloader Downloader() {
        return [this](const std::string& url, const std::string& file) {
            Fetched.push_back(url);
            Files.push_back(file);
            // The address is recorded before this return, so a test still sees the request
            // although no file was written.
            if (ClaimSuccessWithoutFile) return true;
            const auto page = Pages.find(url);
            if (page == Pages.end()) return false;
            // Binary mode keeps CR and LF as the test wrote them. The stream is a temporary, so
            // the file is flushed and closed at the end of this statement, before the run opens
            // it.
            std::ofstream(file, std::ios::binary) << page->second;
            return true;
        };
    }
};

std::string Page(int n) { return "http://someblog.tumblr.com/page/" + std::to_string(n); }

class HarvestTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so Web and ResultFile are ready here. The name
    // and the downloader set here are defaults that a test may replace before it calls Run.
    HarvestTest() {
        View.NameReads = {"someblog"};
        Options.Download = Web.Downloader();
        Options.ResultFile = ResultFile;
    }
    void Run() { HarvestPages(View, Options); }
    // Gives the error text as a value, or "(no error)" when the run ends normally, so a test that
    // expects a failure can't pass by silence. A stopped run comes through here too, so this
    // relies on THarvestStopped being caught as a THarvestError.
    std::string RunExpectingError() {
        try {
            Run();
        } catch (const THarvestError& e) {
            return e.what();
        }
        return "(no error)";
    }

    TTempFolder Folder;
    // Declared after Folder because its value is made from it; members are initialised in the
    // order they are declared.
    std::string ResultFile = Folder.File("VeriZezu-result.txt");
    TFakeWeb Web;
    TRecordingView View;
    THarvestOptions Options;
};

// Page 1 holds an image and a plain link, and only the image is listed. Page 2 is empty yet still
// a complete page.
TEST_F(HarvestTest, ACleanRunListsCountsAndFilesEveryPage) {
    Web.Pages[Page(1)] = "<img src=\"http://a.example/1.jpg\">\n<a href=\"http://a.example/about\">";
    Web.Pages[Page(2)] = "";
    Web.Pages[Page(3)] = "line\rone http://b.example/2.png\n http://b.example/3.gif\r\n";
    Run();

    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{Page(1), Page(2), Page(3)}));
    EXPECT_EQ(View.Links, (std::vector<std::string>{"http://a.example/1.jpg", "http://b.example/2.png",
                                                    "http://b.example/3.gif"}));
    // The count is a running total, shown once per page: 1 after page 1, still 1 after the empty
    // page 2, then 1 + 2 = 3.
    EXPECT_EQ(View.Counts, (std::vector<int>{1, 1, 3}));
    // Page 3 mixes a lone CR, a lone LF and a CR LF; each comes out as one CR LF, and the existing
    // pair is not doubled.
    EXPECT_EQ(View.PageTexts.back(), "line\r\none http://b.example/2.png\r\n http://b.example/3.gif\r\n");
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\nhttp://b.example/2.png\r\nhttp://b.example/3.gif\r\n");
    // One true and false pair for each of the three pages, so the busy sign goes off between pages
    // and is off at the end.
    EXPECT_EQ(View.Busy, (std::vector<bool>{true, false, true, false, true, false}));
    // The page went to "page.tmp" in a private folder that is gone now.
    const std::filesystem::path pageFile = Web.Files.front();
    EXPECT_EQ(pageFile.filename(), "page.tmp");
    EXPECT_FALSE(std::filesystem::exists(pageFile.parent_path()));
    EXPECT_NE(pageFile.parent_path(), std::filesystem::current_path());
}

// Eight addresses go in and five come out. The ending may be in upper case, and an address that
// stands twice on a page is listed twice, as duplicates are not removed. The index.gif and avatar
// addresses are left out.
TEST_F(HarvestTest, TheLinkPatternAndTheFilterDecideWhatIsListed) {
    Web.Pages[Page(1)] =
        "<img src=\"http://a.example/upper.JPG\">"
        "<img src=\"http://a.example/SPACER/X.GIF\">"
        "<img src=\"http://a.example/index.gif\">"
        "<img src=\"http://a.example/a-photo.jpg\">"        // the match ends at the hyphen
        "<img src=\"http://a.example/b.png-large.html\">"   // the match ends at "b.png"
        "<img src=\"https://api.tumblr.com/avatar/someblog/64.png\">"
        "<img src=\"http://a.example/twice.bmp\"> http://a.example/twice.bmp";
    View.Count = "1";
    Run();
    EXPECT_EQ(View.Links, (std::vector<std::string>{"http://a.example/upper.JPG", "http://a.example/SPACER/X.GIF",
                                                    "http://a.example/b.png", "http://a.example/twice.bmp",
                                                    "http://a.example/twice.bmp"}));
    EXPECT_EQ(View.Counts, (std::vector<int>{5}));
}

// Four names serve three pages: one read comes before the loop and one before each page. Page 1
// takes the second entry, page 2 the third, and page 3 the fourth, which is why only page 3 goes
// to other-blog.
TEST_F(HarvestTest, TheNameIsTrimmedLowerCasedAndReadAgainForEveryPage) {
    View.NameReads = {" MyBlog ", " MyBlog ", "\tMyBlog\r\n", "Other-Blog"};
    Web.Pages["http://myblog.tumblr.com/page/1"] = "";
    Web.Pages["http://myblog.tumblr.com/page/2"] = "";
    Web.Pages["http://other-blog.tumblr.com/page/3"] = "";
    Run();
    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{"http://myblog.tumblr.com/page/1", "http://myblog.tumblr.com/page/2",
                                                     "http://other-blog.tumblr.com/page/3"}));
}

TEST_F(HarvestTest, ACountThatIsNoNumberFetchesTwoPages) {
    View.Count = "abc";
    // Both pages must be in the table, even if empty; a missing one would fail the download and
    // end the run with an error.
    Web.Pages[Page(1)] = Web.Pages[Page(2)] = "";
    Run();
    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{Page(1), Page(2)}));
}

// These runs return without an error, since Run is called without a catch. A name of nothing but
// white space counts as no name, and a negative count as no pages. The result file isn't even
// created.
TEST_F(HarvestTest, NoNameOrNoPagesDoesNothingAtAll) {
    struct TCase {
        const char* Name;
        const char* Count;
    };
    for (const TCase& c : {TCase{"", "3"}, TCase{" \t\r\n", "3"}, TCase{"someblog", "0"}, TCase{"someblog", "-3"}}) {
        View.NameReads = {c.Name};
        View.Count = c.Count;
        Run();
        EXPECT_TRUE(Web.Fetched.empty()) << c.Name << "/" << c.Count;
        EXPECT_TRUE(View.Counts.empty());
        EXPECT_FALSE(std::filesystem::exists(ResultFile));
    }
}

TEST_F(HarvestTest, ANameThatIsNoHostNameIsRefusedBeforeAnyFetch) {
    for (const char* name : {"evil.example/x?", "a b", "x:80", "@", "user@evil.example#"}) {
        View.NameReads = {name};
        EXPECT_EQ(RunExpectingError(), MessageBadBlogName) << name;
        EXPECT_TRUE(Web.Fetched.empty()) << name;
        EXPECT_TRUE(View.Counts.empty());
        EXPECT_FALSE(std::filesystem::exists(ResultFile));
    }
}

TEST_F(HarvestTest, ANameSpoiledDuringTheRunStopsItBeforeTheNextFetch) {
    // The first entry meets the check before the loop, the second is used for page 1, and the
    // third is refused before page 2 because of its dot. Page 1 is complete by then, so its link
    // stays in the file.
    View.NameReads = {"someblog", "someblog", "some.blog"};
    Web.Pages[Page(1)] = "http://a.example/1.jpg";
    EXPECT_EQ(RunExpectingError(), MessageBadBlogName);
    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{Page(1)}));
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\n");
}

TEST_F(HarvestTest, AFailingFourthPageKeepsTheFirstThreeAndFetchesNoMore) {
    View.Count = "6";
    Web.Pages[Page(1)] = "http://a.example/1.jpg http://a.example/2.jpg";
    Web.Pages[Page(2)] = "http://a.example/3.png";
    Web.Pages[Page(3)] = "http://a.example/4.gif";
    // Page 4 is missing from the table, while page 5 is there on purpose: a run that skipped the
    // failed page would show up in Fetched, Links and the file.
    Web.Pages[Page(5)] = "http://a.example/5.gif";
    EXPECT_EQ(RunExpectingError(), MessageNoConnection);
    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{Page(1), Page(2), Page(3), Page(4)}));
    // The failed page 4 also reports a count, unchanged from page 3, so the view always gets the
    // final total before the error.
    EXPECT_EQ(View.Counts, (std::vector<int>{2, 3, 4, 4}));
    EXPECT_EQ(ReadFile(ResultFile),
              "http://a.example/1.jpg\r\nhttp://a.example/2.jpg\r\nhttp://a.example/3.png\r\nhttp://a.example/4.gif\r\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(Web.Files.front()).parent_path()));
}

TEST_F(HarvestTest, AStopDuringAPageKeepsTheEarlierPagesWholeAndFetchesNoMore) {
    for (int n = 1; n <= 5; ++n) Web.Pages[Page(n)] = "http://a.example/" + std::to_string(n) + ".jpg";
    std::atomic<bool> stop{false};
    Options.Stop = &stop;
    // Taken before Options.Download is replaced. Page 3 never reaches this copy, so Fetched ends
    // at page 2 although page 3 was asked for.
    const TDownloader serve = Web.Downloader();
    // The return type is written out because one return gives a bool and the other a
    // TDownloadResult, which a lambda can't reconcile by itself.
    Options.Download = [&](const std::string& url, const std::string& file) -> TDownloadResult {
        if (url == Page(3)) {
            stop = true;  // the transfer of page 3 is cut short
            std::ofstream(file, std::ios::binary) << "http://a.example/half";
            return false;
        }
        return serve(url, file);
    };
    View.Count = "5";
    try {
        Run();
        FAIL() << "the run went on after the stop";
    } catch (const THarvestStopped& stopped) {
        // Only whole pages are counted: the stop came during page 3, so two are done.
        EXPECT_EQ(stopped.PagesDone, 2);
        EXPECT_STREQ(stopped.what(), "Stopped after page 2.");
    }
    EXPECT_EQ(View.Links, (std::vector<std::string>{"http://a.example/1.jpg", "http://a.example/2.jpg"}));
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\nhttp://a.example/2.jpg\r\n");
    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{Page(1), Page(2)}));
}

TEST_F(HarvestTest, SuccessWithoutAFileEndsTheRun) {
    Web.ClaimSuccessWithoutFile = true;
    EXPECT_EQ(RunExpectingError(), MessageNoFile);
    EXPECT_EQ(Web.Fetched, (std::vector<std::string>{Page(1)}));
    EXPECT_EQ(View.Counts, (std::vector<int>{0}));
}

// A failed transfer doesn't discard what did arrive. The link from the partial page 2 is listed,
// counted and written, and only then is the error raised. This holds after a complete first page;
// when the first page itself fails, the result file is left alone.
TEST_F(HarvestTest, AFailedDownloadThatLeftAFileIsStillScanned) {
    View.Count = "2";
    Web.Pages[Page(1)] = "http://a.example/1.jpg";
    Options.Download = [serve = Web.Downloader()](const std::string& url, const std::string& file) {
        if (url == Page(1)) return serve(url, file);
        std::ofstream(file) << "http://a.example/partial.jpg";
        return TDownloadResult(false);
    };
    EXPECT_EQ(RunExpectingError(), MessageNoConnection);
    EXPECT_EQ(View.Counts, (std::vector<int>{1, 2}));
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\nhttp://a.example/partial.jpg\r\n");
}

// Whatever ends a run before its first page is complete, the list of the run
// before stays as it was (or absent, when there was none).
TEST_F(HarvestTest, AFirstPageThatFailsLeavesThePreviousFileAsItWas) {
    std::atomic<bool> stop{false};
    const std::map<std::string, TDownloader> firstPages = {
        {"download fails after a part", [](const std::string&, const std::string& file) {
             std::ofstream(file) << "http://a.example/partial.jpg";
             return false;
         }},
        {"success without a file", [](const std::string&, const std::string&) { return true; }},
        {"stopped", [&stop](const std::string&, const std::string&) {
             stop = true;
             return false;
         }},
    };
    Options.Stop = &stop;
    for (const bool hadFile : {true, false}) {
        for (const auto& [name, download] : firstPages) {
            std::filesystem::remove(ResultFile);
            if (hadFile) std::ofstream(ResultFile, std::ios::binary) << "http://old.example/1.jpg\r\n";
            // The map goes through its cases by name, so "stopped" comes before "success without a
            // file". Without this reset the flag would still be set and the latter case would end
            // as a stop, not for its missing file.
            stop = false;
            Options.Download = download;
            EXPECT_NE(RunExpectingError(), "(no error)") << name;
            if (hadFile)
                EXPECT_EQ(ReadFile(ResultFile), "http://old.example/1.jpg\r\n") << name;
            else
                EXPECT_FALSE(std::filesystem::exists(ResultFile)) << name;
            // Counts everything in the folder, so a helper file left by the run is noticed as
            // well: one entry when the old list was there, none when it wasn't.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                                    std::filesystem::directory_iterator()),
                      hadFile ? 1 : 0)
                << name << ": something was left beside the result file";
        }
    }
}

TEST_F(HarvestTest, ANulInAPageHidesNoLinkAfterIt) {
    View.Count = "1";
    // The s suffix makes a std::string that knows its length. A plain literal would end at the
    // first NUL, and the second image would never get into the page.
    Web.Pages[Page(1)] = "<img src=\"http://a.example/1.jpg\">\0\0<img src=\"http://a.example/2.png\">"s;
    Run();
    EXPECT_EQ(View.Links, (std::vector<std::string>{"http://a.example/1.jpg", "http://a.example/2.png"}));
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\nhttp://a.example/2.png\r\n");
}

TEST_F(HarvestTest, ASecondRunOnTheSameFileIsRefusedAtOnceAndSpoilsNothing) {
    View.Count = "2";
    Web.Pages[Page(1)] = "http://a.example/1.jpg";
    Web.Pages[Page(2)] = "http://a.example/2.jpg";
    std::string secondRun = "(not run)";
    const TDownloader serve = Web.Downloader();
    // The second run is started from inside the first one's download of page 2, which gives a
    // fixed overlap without threads: page 1 is done and the first run still holds the result file.
    Options.Download = [&](const std::string& url, const std::string& file) {
        if (url == Page(2)) {
            // While the first run is between its pages, a second one starts.
            TRecordingView other;
            other.NameReads = {"otherblog"};
            THarvestOptions otherOptions = Options;
            // If the second run weren't refused, this downloader would make it fail with the
            // message for a missing file, so the two outcomes can't be confused.
            otherOptions.Download = [](const std::string&, const std::string&) { return true; };
            try {
                HarvestPages(other, otherOptions);
            } catch (const THarvestError& e) {
                secondRun = e.what();
            }
        }
        return serve(url, file);
    };
    Run();
    EXPECT_EQ(secondRun, "The result file \"" + ResultFile + "\" is being written by another run.");
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\nhttp://a.example/2.jpg\r\n");
}

TEST_F(HarvestTest, AFailedDownloadNamesItsCauseOnASecondLine) {
    // Status 0 means that no server answered, so the first line is the one for no connection. A
    // failure without a cause, as from the fake web, gives that line alone.
    Options.Download = [](const std::string&, const std::string&) {
        return Answer(0, "could not resolve host someblog.tumblr.com");
    };
    EXPECT_EQ(RunExpectingError(), std::string(MessageNoConnection) + "\ncould not resolve host someblog.tumblr.com");
}

// Serves the page at url, as if the blog service had redirected it to finalUrl.
TDownloader ServeFrom(std::string finalUrl) {
    return [finalUrl](const std::string& url, const std::string& file) {
        std::ofstream(file) << "http://a.example/" + url.substr(url.rfind('/') + 1) + ".jpg";
        TDownloadResult result(true);
        // Only page 2 appears to come from elsewhere; the other pages report their own address, as
        // a download without a redirect would.
        result.FinalUrl = url == Page(2) ? finalUrl : url;
        return result;
    };
}

TEST_F(HarvestTest, APageWhereTumblrShowedItsConsentPageFailsAndListsNothingOfIt) {
    const std::string consent = "https://www.tumblr.com/privacy/consent?redirect=https%3A%2F%2Fsomeblog.tumblr.com";
    Options.Download = ServeFrom(consent);
    EXPECT_EQ(RunExpectingError(),
              "Tumblr showed its consent page instead of page 2: " + consent + "\n" + std::string(WallAdviceCli));
    // The body of page 2 did hold a link, 2.jpg. It is missing here because the final address is
    // judged before the page is scanned.
    EXPECT_EQ(View.Links, std::vector<std::string>{"http://a.example/1.jpg"});
    EXPECT_EQ(View.Counts, (std::vector<int>{1, 1}));
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/1.jpg\r\n");
}

TEST_F(HarvestTest, TheServicesOwnViewOfTheBlogIsScanned) {
    Options.Download = ServeFrom("https://www.tumblr.com/someblog");
    Run();
    EXPECT_EQ(View.Counts, (std::vector<int>{1, 2, 3}));
}

// The service asks for waits: each is shown, then the page is asked again, at
// most three times.
TEST_F(HarvestTest, RateLimitsAndBusyAnswersAreWaitedOutThreeTimesAtMost) {
    const struct {
        std::vector<long> Statuses;  // the answers to page 1, in turn; then 200
        std::vector<std::string> Waits;
        std::string Error;
    } cases[] = {
        {{429, 429}, {"0 Tumblr is limiting requests (HTTP 429)", "0 Tumblr is limiting requests (HTTP 429)"}, ""},
        {{503, 503, 503, 503},
         {"0 Tumblr is busy (HTTP 503)", "0 Tumblr is busy (HTTP 503)", "0 Tumblr is busy (HTTP 503)"},
         "Could not read page 1 of someblog.tumblr.com\nHTTP 503 Service Unavailable: " + Page(1)},
        {{404}, {}, "Could not read page 1 of someblog.tumblr.com\nHTTP 404 Not Found: " + Page(1)},
    };
    for (const auto& c : cases) {
        // A fresh view drops the waits and counts of the case before. It also drops the name and
        // resets the count to "3", so both must be set again.
        View = TRecordingView();
        View.NameReads = {"someblog"};
        View.Count = "1";
        std::size_t asked = 0;
        Options.Download = [&](const std::string& url, const std::string& file) -> TDownloadResult {
            // Once the listed answers are used up the page is served, without raising asked. A run
            // that asks too often therefore succeeds where an error was expected, and one that
            // gives up early leaves asked too small.
            if (asked == c.Statuses.size()) {
                std::ofstream(file) << "http://a.example/1.jpg";
                return true;
            }
            const long status = c.Statuses[asked++];
            return Answer(status, "HTTP " + std::to_string(status) + (status == 404 ? " Not Found: " : " Service Unavailable: ") + url,
                          status == 404 ? std::nullopt : std::optional<int>(0));
        };
        EXPECT_EQ(RunExpectingError(), c.Error.empty() ? "(no error)" : c.Error);
        EXPECT_EQ(View.Waits, c.Waits);
        EXPECT_EQ(asked, c.Statuses.size());
    }
}

TEST_F(HarvestTest, AStopEndsAWaitAtOnce) {
    std::atomic<bool> stop{false};
    Options.Stop = &stop;
    Options.Download = [](const std::string& url, const std::string&) {
        return Answer(429, "HTTP 429 Too Many Requests: " + url, 120);
    };
    // The flag is set from another thread because the run blocks this one in its wait.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // EXPECT and not ASSERT: a failed ASSERT would return from the test before the join, and
    // destroying a thread that can still be joined ends the whole program.
    EXPECT_THROW(Run(), THarvestStopped);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(View.Waits, std::vector<std::string>{"120 Tumblr is limiting requests (HTTP 429)"});
    EXPECT_LT(took, std::chrono::seconds(60));  // ended, long before the wait would have
    EXPECT_TRUE(View.Counts.empty());
}

TEST_F(HarvestTest, ASecondRunStartsAfreshAndReplacesTheFile) {
    View.Count = "2";
    Web.Pages[Page(1)] = "http://a.example/1.jpg";
    Web.Pages[Page(2)] = "http://a.example/2.jpg";
    Run();
    Web.Pages[Page(1)] = "http://a.example/new.jpg";
    View.Count = "1";
    // The view adds to its lists, so they are emptied here; a count of 1 then shows that the
    // second run started from zero, not from the 2 of the first.
    View.Links.clear();
    View.Counts.clear();
    Run();
    EXPECT_EQ(View.Counts, (std::vector<int>{1}));
    EXPECT_EQ(ReadFile(ResultFile), "http://a.example/new.jpg\r\n");
}

TEST_F(HarvestTest, AResultFileThatCannotBeWrittenEndsTheRun) {
    Options.ResultFile = Folder.File("no-such-folder/result.txt");
    Web.Pages[Page(1)] = "http://a.example/1.jpg";
    // The error comes before any fetch, so a path that can't be written costs no downloads.
    const std::string message = RunExpectingError();
    EXPECT_NE(message.find("no-such-folder/result.txt"), std::string::npos) << message;
    EXPECT_TRUE(Web.Fetched.empty());
}

// Runs the view's blog with the built-in downloader, the server as the proxy;
// the run's error message, or "(no error)".
std::string HarvestThrough(const TTestServer& server, TRecordingView& view, const std::string& resultFile,
                           int jobs = 1) {
    // The proxy setting lives in this local and so covers the whole run. Download is left unset in
    // the options, which selects the built-in downloader.
    TProxyEnv proxy(server.Address());
    THarvestOptions options;
    options.ResultFile = resultFile;
    options.Jobs = jobs;
    try {
        HarvestPages(view, options);
    } catch (const THarvestError& e) {
        return e.what();
    }
    return "(no error)";
}

TRecordingView ViewOf(const std::string& name, const std::string& count) {
    TRecordingView view;
    view.NameReads = {name};
    view.Count = count;
    return view;
}

// Pages fetched ahead may reach the server in any order, so requests are compared sorted; repeated
// addresses are kept, which lets a test count the repeats.
std::vector<std::string> Sorted(std::vector<std::string> urls) {
    std::sort(urls.begin(), urls.end());
    return urls;
}

// The whole road: real downloads of the real page addresses, through a local
// server standing in as the proxy; the first answer is a rate limit. Pages
// fetched ahead (jobs 3) wait and end alike.
TEST(HarvestOverHttp, FetchesThePagesOfTheBlogThroughTheProxy) {
    for (int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        // Atomic because the server may handle requests on several threads at once when pages are
        // fetched ahead.
        std::atomic<int> asked{0};
        TTestServer server([&asked](const std::string& url, httplib::Response& response) {
            // The && raises asked for page 1 only. Its first request gets the 429 with a wait of
            // one second, its second falls through to the next branch and gets the page.
            if (url == Page(1) && ++asked == 1) {
                response.status = 429;
                response.set_header("Retry-After", "1");
            } else if (url == Page(1))
                response.set_content("<img src=\"http://a.example/1.jpg\">", "text/html");
            else if (url == Page(2))
                response.set_content("<img src=\"http://a.example/2.png\">", "text/html");
            else
                response.status = 404;
        });
        TTempFolder folder;
        TRecordingView view = ViewOf("SomeBlog", "3");
        EXPECT_EQ(HarvestThrough(server, view, folder.File("result.txt"), jobs),
                  "Could not read page 3 of someblog.tumblr.com\nHTTP 404 Not Found: " + Page(3));
        EXPECT_EQ(Sorted(server.Urls()), (std::vector<std::string>{Page(1), Page(1), Page(2), Page(3)}));
        EXPECT_EQ(view.Waits, std::vector<std::string>{"1 Tumblr is limiting requests (HTTP 429)"});
        EXPECT_EQ(view.Counts, (std::vector<int>{1, 2, 2}));
        EXPECT_EQ(ReadFile(folder.File("result.txt")), "http://a.example/1.jpg\r\nhttp://a.example/2.png\r\n");
    }
}

TEST(HarvestOverHttp, ABusyServerIsAskedFourTimesThenTheRunFailsWithTheCause) {
    for (int jobs : {1, 2}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        TTestServer server([](const std::string&, httplib::Response& response) {
            response.status = 503;
            response.set_header("Retry-After", "0");
        });
        TTempFolder folder;
        TRecordingView view = ViewOf("someblog", "2");
        EXPECT_EQ(HarvestThrough(server, view, folder.File("result.txt"), jobs),
                  "Could not read page 1 of someblog.tumblr.com\nHTTP 503 Service Unavailable: " + Page(1));
        const std::vector<std::string> urls = server.Urls();
        // Four is the first request plus one after each of the three waits. Only page 1 is
        // counted, since with two jobs page 2 may also be asked for, an unfixed number of times.
        EXPECT_EQ(std::count(urls.begin(), urls.end(), Page(1)), 4);
        // Even if page 2 was refused in the background, only the waits of page 1, the page the
        // loop is at, reach the view.
        EXPECT_EQ(view.Waits, std::vector<std::string>(3, "0 Tumblr is busy (HTTP 503)"));
    }
}

// The service's detour is judged on where the page came from after its
// redirects, whether it was fetched alone or ahead of the loop.
TEST(HarvestOverHttp, APageRedirectedToTheConsentPageFailsTheRun) {
    // Plain http, so the redirected request also arrives at the local server as an ordinary one;
    // for https a proxy is asked for a tunnel instead.
    const std::string consent = "http://www.tumblr.com/privacy/consent?redirect=someblog";
    for (int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        TTestServer server([&consent](const std::string& url, httplib::Response& response) {
            if (url == Page(2))
                response.set_redirect(consent);
            else
                response.set_content("<img src=\"http://a.example/" + url.substr(url.rfind('/') + 1) + ".jpg\">",
                                     "text/html");
        });
        TTempFolder folder;
        TRecordingView view = ViewOf("someblog", "3");
        EXPECT_EQ(HarvestThrough(server, view, folder.File("result.txt"), jobs),
                  "Tumblr showed its consent page instead of page 2: " + consent + "\n" + std::string(WallAdviceCli));
        // With three jobs page 3 may already be downloaded when page 2 fails, yet its link is not
        // listed: pages are taken in order and the list ends before the failed one.
        EXPECT_EQ(view.Links, std::vector<std::string>{"http://a.example/1.jpg"});
        EXPECT_EQ(ReadFile(folder.File("result.txt")), "http://a.example/1.jpg\r\n");
    }
}

}  // namespace
}  // namespace gleanwright::testing


namespace gleanwright::testing {
namespace {

// The first line of a failed page says whether the server answered: any
// answer (an error status, a refused redirect, a body cut short) means the
// page could not be read; no answer at all means no connection.
TEST(HarvestOverHttp, AFailedPagesFirstLineSaysWhetherTheServerAnswered) {
    const std::string notRead = "Could not read page 1 of ";
    const std::string noConnection(MessageNoConnection);
    // The blog "gone" appears twice, with and without a server, so the same address gives both
    // first lines. For "cut" and the case without a server only the address is expected in the
    // cause, not the words around it.
    const struct {
        std::string Blog;
        bool ServerUp;
        std::string FirstLine;
        std::string Cause;
    } cases[] = {
        {"gone", true, notRead + "gone.tumblr.com", "HTTP 404 Not Found: http://gone.tumblr.com/page/1"},
        {"broken", true, notRead + "broken.tumblr.com", "HTTP 500 Internal Server Error: http://broken.tumblr.com/page/1"},
        {"private", true, notRead + "private.tumblr.com", "redirect to a private address refused: http://10.0.0.1/x"},
        {"nowhere", true, notRead + "nowhere.tumblr.com", "HTTP 302 Found without a usable Location: http://nowhere.tumblr.com/page/1"},
        {"cut", true, notRead + "cut.tumblr.com", "http://cut.tumblr.com/page/1"},
        {"gone", false, noConnection, "http://gone.tumblr.com/page/1"},
    };
    TTestServer server([](const std::string& url, httplib::Response& response) {
        // A proxy receives the full address in the request, so the blog can be told by how the
        // address begins.
        if (url.starts_with("http://broken.")) {
            response.status = 500;
        } else if (url.starts_with("http://private.")) {
            response.set_redirect("http://10.0.0.1/x");
        } else if (url.starts_with("http://nowhere.")) {
            response.status = 302;
        } else if (url.starts_with("http://cut.")) {
            // 1000 bytes promised, 10 sent, then the connection closes.
            response.set_content_provider(1000, "text/html", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("0123456789", 10);
                // Returning false ends the body early, so the client gets a success status but 10
                // of the 1000 bytes; that still counts as an answer.
                return false;
            });
        } else {
            response.status = 404;
        }
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Blog + (c.ServerUp ? "" : " (no server)"));
        TTempFolder folder;
        TRecordingView view = ViewOf(c.Blog, "2");
        // Without a server the proxy address names a local port where nothing listens, so the
        // connection is refused at once and no outside host is contacted.
        TProxyEnv proxy(c.ServerUp ? server.Address() : "http://127.0.0.1:" + std::to_string(ClosedPort()));
        THarvestOptions options;
        options.ResultFile = folder.File("result.txt");
        std::string message = "(no error)";
        try {
            HarvestPages(view, options);
        } catch (const THarvestError& e) {
            message = e.what();
        }
        const std::size_t lineEnd = message.find('\n');
        // ASSERT stops here if there is no second line, as the checks below split the message at
        // this position.
        ASSERT_NE(lineEnd, std::string::npos) << message;
        EXPECT_EQ(message.substr(0, lineEnd), c.FirstLine);
        // The search starts at the line break, so the cause must stand after the first line and
        // can't be matched by it.
        EXPECT_NE(message.find(c.Cause, lineEnd), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace gleanwright::testing
