// Pages fetched ahead (THarvestOptions::Jobs) against the local server: the
// same results as one page at a time, the failure rule, stopping, retries.
#include "PageFetcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "Harvest.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// Also passed to TPageFetcher as the function that turns a page number into its address.
std::string Page(int n) { return "http://someblog.tumblr.com/page/" + std::to_string(n); }

// Gives 0 for an address that does not start with the prefix or has no number after it. TSlowBlog
// answers 0 with an error, so a wrongly built address cannot pass for a page.
int PageNumber(const std::string& url) {
    const std::string prefix = "http://someblog.tumblr.com/page/";
    return url.rfind(prefix, 0) == 0 ? std::atoi(url.c_str() + prefix.size()) : 0;
}

// Later pages answer sooner, so they arrive out of order; page Broken fails.
struct TSlowBlog {
    // 0 stands for no broken page, since page numbers start at 1.
    int Broken = 0;
    void operator()(const std::string& url, httplib::Response& response) const {
        const int n = PageNumber(url);
        // Page 1 waits 54 ms, page 9 only 6 ms and pages from 10 on not at all, so pages requested
        // together tend to finish in reverse order.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 60 - 6 * n)));
        if (n == Broken || n == 0) {
            response.status = 500;
            return;
        }
        response.set_content("<img src=\"http://img.example/" + std::to_string(n) + "a.jpg\">\n"
                             "<img src=\"http://img.example/" + std::to_string(n) + "b.png\">\n",
                             "text/html");
    }
};

class TListView : public THarvestView {
public:
    explicit TListView(int pages) : Pages(pages) {}
    std::string BlogNameText() override { return "someblog"; }
    std::string PageCountText() override { return std::to_string(Pages); }
    // The text is copied into a string, because a string_view does not own what it points to.
    void AddLink(std::string_view link) override { Links.emplace_back(link); }
    void ShowCount(int count) override { Counts.push_back(count); }
    int Pages;
    std::vector<std::string> Links;
    std::vector<int> Counts;
};

// What a run leaves behind, copied out so that tests can compare runs after their view and folder
// are gone. An empty Error means that HarvestPages did not throw a THarvestError.
struct TRun {
    std::vector<std::string> Links;
    std::vector<int> Counts;
    std::string ResultFile;
    std::string Error;
};

TRun Harvest(int pages, int jobs, const std::atomic<bool>* stop = nullptr) {
    TTempFolder folder;
    TListView view(pages);
    THarvestOptions options;
    options.ResultFile = folder.File("result.txt");
    options.Jobs = jobs;
    options.Stop = stop;
    TRun run;
    try {
        HarvestPages(view, options);
    } catch (const THarvestError& e) {
        run.Error = e.what();
    }
    // Filled in after a failure too, so tests can see what was listed before the error. The result
    // file has to be read here, while the local folder still exists.
    run.Links = view.Links;
    run.Counts = view.Counts;
    run.ResultFile = ReadFile(options.ResultFile);
    return run;
}

// Sorted because parallel requests reach the server in no fixed order; back() is then the highest
// page asked for. Repeats are kept, so a page's requests can be counted.
std::vector<int> RequestedPages(const TTestServer& server) {
    std::vector<int> pages;
    for (const std::string& url : server.Urls()) pages.push_back(PageNumber(url));
    std::sort(pages.begin(), pages.end());
    return pages;
}

TEST(PageFetcher, PagesArrivingOutOfOrderAreListedAndWrittenInOrder) {
    TTestServer server(TSlowBlog{});
    TProxyEnv proxy(server.Address());
    // The run with one job is the yardstick: links, running counts and file must match it whatever
    // the number of jobs.
    const TRun sequential = Harvest(9, 1);
    for (int jobs : {2, 4, 8}) {
        const TRun parallel = Harvest(9, jobs);
        EXPECT_EQ(parallel.Error, "") << jobs;
        EXPECT_EQ(parallel.Links, sequential.Links) << jobs;
        EXPECT_EQ(parallel.Counts, sequential.Counts) << jobs;
        EXPECT_EQ(parallel.ResultFile, sequential.ResultFile) << jobs;
    }
    // Nine pages with two images each. This also rules out that the comparisons above passed on
    // empty lists.
    ASSERT_EQ(sequential.Links.size(), 18u);
    EXPECT_EQ(sequential.Links.front(), "http://img.example/1a.jpg");
    EXPECT_EQ(sequential.Links.back(), "http://img.example/9b.png");
}

TEST(PageFetcher, AFailedPageEndsTheRunWithNothingFromLaterPagesAndNoRequestBeyondTheWindow) {
    constexpr int Broken = 4, Jobs = 3;
    TTestServer server(TSlowBlog{Broken});
    TProxyEnv proxy(server.Address());
    const TRun run = Harvest(12, Jobs);
    EXPECT_EQ(run.Error, "Could not read page 4 of someblog.tumblr.com\n"
                         "HTTP 500 Internal Server Error: http://someblog.tumblr.com/page/4");
    ASSERT_EQ(run.Links.size(), 6u);  // pages 1 to 3
    EXPECT_EQ(run.Links.back(), "http://img.example/3b.png");
    // The totals after pages 1, 2 and 3, then 6 once more as the failing page 4 adds nothing.
    EXPECT_EQ(run.Counts, (std::vector<int>{2, 4, 6, 6}));
    // Page 5 waits 30 ms and page 4 waits 36 ms, so page 5 may already have arrived when page 4
    // fails. It must still be dropped.
    EXPECT_EQ(run.ResultFile.find("http://img.example/5"), std::string::npos);
    EXPECT_NE(run.ResultFile.find("http://img.example/3b.png"), std::string::npos);
    // Asked for page k, the fetcher has pages k..k+Jobs-1 under way, no more.
    const std::vector<int> requested = RequestedPages(server);
    // back() on an empty vector is undefined, so this has to end the test first.
    ASSERT_FALSE(requested.empty());
    EXPECT_LE(requested.back(), Broken + Jobs - 1);
    // An HTTP 500 ends the run without a second try.
    EXPECT_EQ(std::count(requested.begin(), requested.end(), Broken), 1);
}

// One page at a time, the run's session keeps one connection for all pages.
// Five pages: the server answers at most five requests on a connection.
TEST(PageFetcher, NoMoreConnectionsThanJobsEachKeptAliveAndNamingTheProgram) {
    for (std::size_t jobs : {1u, 2u}) {
        TTestServer server(TSlowBlog{}, /*keepAlive=*/true);
        TProxyEnv proxy(server.Address());
        ASSERT_EQ(Harvest(5, static_cast<int>(jobs)).Error, "") << jobs;
        // Connections open at the same time have different client ports, so the number of distinct
        // ports shows how many connections served the five requests.
        std::set<int> clientPorts;
        for (const TServedRequest& request : server.Requests()) {
            clientPorts.insert(request.ClientPort);
            EXPECT_EQ(request.UserAgent, "Gleanwright/2.1.0.0") << jobs;
        }
        EXPECT_EQ(server.Requests().size(), 5u) << jobs;
        EXPECT_LE(clientPorts.size(), jobs) << jobs;
    }
}

TEST(PageFetcher, StoppingEndsEveryTransferAndTheRun) {
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        // Holds an answer back until release is set, or for about 30 seconds (3000 steps of 10
        // ms), so no page can finish before the stop at 300 ms.
        for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("too late", "text/html");
    });
    TProxyEnv proxy(server.Address());
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const TRun run = Harvest(20, 4, &stop);
    const auto took = std::chrono::steady_clock::now() - start;
    const bool serverStillHolding = !release;
    // Lets handlers that are still waiting return at once instead of sleeping out their 30
    // seconds.
    release = true;
    // A std::thread destroyed while still joinable terminates the program.
    stopper.join();
    EXPECT_TRUE(serverStillHolding);  // only the stop can have ended the run
    // Page 0 means that no page had been completed when the stop came.
    EXPECT_EQ(run.Error, "Stopped after page 0.");
    EXPECT_TRUE(run.Links.empty());
    EXPECT_LT(took, std::chrono::seconds(10));
    // With four jobs, at most pages 1 to 4 of the 20 can have been requested.
    EXPECT_LE(RequestedPages(server).size(), 4u);
}

TEST(PageFetcher, APageAskedForAgainIsFetchedAgainAndTheWindowStaysAtJobs) {
    TTestServer server(TSlowBlog{});
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    // Ten pages with three under way at a time: asking for page 1 covers pages 1 to 3, and asking
    // for page 2 moves the window on to page 4.
    TPageFetcher fetcher(Page, 10, 3, TDownloadOptions{});
    const std::string target = folder.File("page.tmp");
    ASSERT_TRUE(fetcher.Fetch(Page(1), target));
    EXPECT_EQ(ReadFile(target).substr(0, 34), "<img src=\"http://img.example/1a.jp");
    ASSERT_TRUE(fetcher.Fetch(Page(1), target));  // a retry after a wait
    ASSERT_TRUE(fetcher.Fetch(Page(2), target));
    EXPECT_NE(ReadFile(target).find("/2b.png"), std::string::npos);
    const std::vector<int> requested = RequestedPages(server);
    // The second Fetch of page 1 must go back to the server, not hand out the first answer again;
    // a retry would otherwise see the same content.
    EXPECT_EQ(std::count(requested.begin(), requested.end(), 1), 2);
    // Page 2 plus two pages ahead is 4. Repeating page 1 must not push the window further.
    EXPECT_LE(requested.back(), 4);
}

TEST(PageFetcher, AnAddressOffTheListIsFetchedOnItsOwn) {
    TTestServer server(TSlowBlog{});
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    // The list ends at page 5, so page 7 is outside it.
    TPageFetcher fetcher(Page, 5, 2, TDownloadOptions{});
    ASSERT_TRUE(fetcher.Fetch("http://someblog.tumblr.com/page/7", folder.File("page.tmp")));
    EXPECT_NE(ReadFile(folder.File("page.tmp")).find("/7a.jpg"), std::string::npos);
    // Exactly one request: an address off the list starts no fetching ahead, not even of page 1.
    EXPECT_EQ(server.Urls(), std::vector<std::string>{"http://someblog.tumblr.com/page/7"});
}

}  // namespace
}  // namespace gleanwright::testing
