// gleanwright-cli --jobs and --download against the local server: pages
// fetched ahead with the results of one at a time, and the listed images saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "CliProcess.h"
#include "CliRun.h"
#include "TempFolder.h"
#include "TestServer.h"

extern char** environ;

namespace gleanwright::testing {
namespace {

const std::string PagePrefix = "http://someblog.tumblr.com/page/";

// 0 means "not a page of someblog", so callers can use the result as a condition.
int PageNumber(const std::string& url) {
    return url.rfind(PagePrefix, 0) == 0 ? std::atoi(url.c_str() + PagePrefix.size()) : 0;
}

// The URL inside makes each image's bytes its own, so a file saved under another image's name is
// noticed. The padding keeps every image above the 1500-byte file limit that one test sets.
std::string ImageBytes(const std::string& url) { return "image at " + url + std::string(2000, '\xff'); }

// "sizes": three images in two sizes each, over two pages; page 2 offers two
// of them larger, the third smaller.
std::string SizesPage(int n) { return "http://sizes.tumblr.com/page/" + std::to_string(n); }
const std::string Media = "http://64.media.tumblr.com/";
const std::vector<std::string> SizesFirst = {Media + "a1a1/b2b2-c3/s640x960/pa.jpg", Media + "d4d4/e5e5-f6/s1280x1920/pb.jpg",
                                             Media + "0a0b/tumblr_k1k2_500.jpg"};
// In the order of SizesFirst: the same index is the same image in both lists.
const std::vector<std::string> SizesSecond = {Media + "a1a1/b2b2-c3/s1280x1920/pa.jpg", Media + "d4d4/e5e5-f6/s640x960/pb.jpg",
                                              Media + "0a0b/tumblr_k1k2_1280.jpg"};

// Page n shows its own image and one that every page shares; page Broken
// fails, and page 2 also shows an image that is gone. With Slow, every page
// shows only "slow.jpg", which sends a few bytes and holds the rest back
// until Release.
struct TBlog {
    // Broken and Slow are plain because tests set them before the program is started. Release and
    // SlowStarted change while the server is answering, so they are atomic.
    int Broken = 0;
    bool Slow = false;
    std::atomic<bool> Release{false};
    std::atomic<int> SlowStarted{0};

    // The order of the cases matters: the last one answers any URL not matched before it as an
    // image, the Tumblr media addresses included.
    void Answer(const std::string& url, httplib::Response& response) {
        if (url == SizesPage(1) || url == SizesPage(2)) {
            std::string page;
            for (const std::string& image : url == SizesPage(1) ? SizesFirst : SizesSecond)
                page += "<img src=\"" + image + "\">\n";
            return response.set_content(page, "text/html");
        }
        if (const int n = PageNumber(url)) {
            // Page 1 waits 35 ms, page 4 waits 20 ms, page 8 and later not at all, so pages asked
            // for together tend to arrive out of order.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 40 - 5 * n)));  // later ones sooner
            if (n == Broken) {
                response.status = 500;
                return;
            }
            std::string page = "<img src=\"http://img.example/" + std::to_string(n) + ".jpg\">\n"
                               "<img src=\"http://img.example/shared.jpg\">\n";
            if (Slow) page = "<img src=\"http://img.example/slow.jpg\">\n";
            if (n == 2 && !Slow) page += "<img src=\"http://img.example/gone.jpg\">\n";
            response.set_content(page, "text/html");
        } else if (url.find("/gone") != std::string::npos) {
            response.status = 404;
        } else if (url.find("slow") != std::string::npos) {
            ++SlowStarted;
            // No length is announced, and returning false breaks the transfer off, so this image
            // is never complete, not even after Release.
            response.set_chunked_content_provider("image/jpeg", [this](size_t, httplib::DataSink& sink) {
                sink.write("half", 4);
                // 3000 waits of 10 ms: at most about 30 s, even if a test never sets Release.
                for (int i = 0; i < 3000 && !Release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            });
        } else {
            response.set_content(ImageBytes(url), "image/jpeg");
        }
    }
};

class CliDownloadTest : public ::testing::Test {
protected:
    using TResult = TCliResult;
    TResult Run(const std::string& arguments) { return RunCli(Folder.Path(), arguments); }
    std::vector<int> RequestedPages() const {
        std::vector<int> pages;
        for (const std::string& url : Server.Urls())
            if (const int n = PageNumber(url)) pages.push_back(n);
        // Parallel jobs may ask in any order; sorting puts the highest page last.
        std::sort(pages.begin(), pages.end());
        return pages;
    }
    int ImageRequests() const {
        int n = 0;
        for (const std::string& url : Server.Urls()) n += url.rfind("http://img.example/", 0) == 0;
        return n;
    }
    std::string Image(const std::string& name) const { return ReadFile((Folder.Path() / "pics" / name).string()); }

    TBlog Blog;
    // The members' order counts: the handler uses Blog, and Proxy takes the server's address, so
    // each is made after what it needs and destroyed before it.
    TTestServer Server{[this](const std::string& url, httplib::Response& r) { Blog.Answer(url, r); }};
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
};

TEST_F(CliDownloadTest, JobsGiveTheSameOutputAsOnePageAtATime) {
    // The run with one job is the reference: the list, the messages and the result file of the
    // parallel runs must equal it byte for byte, whatever order the pages arrived in.
    const TResult one = Run("someblog 8 --jobs 1 -o one.txt");
    ASSERT_EQ(one.Exit, 0) << one.Err;
    for (const char* jobs : {"4", "8"}) {
        const TResult many = Run(std::string("someblog 8 -o many.txt --jobs ") + jobs);
        EXPECT_EQ(many.Exit, 0) << many.Err;
        EXPECT_EQ(many.Out, one.Out) << jobs;
        EXPECT_EQ(many.Err, one.Err) << jobs;
        EXPECT_EQ(ReadFile(Folder.File("many.txt")), ReadFile(Folder.File("one.txt"))) << jobs;
    }
}

TEST_F(CliDownloadTest, AFailedPageListsNothingAfterItAndRequestsNothingBeyondTheJobs) {
    Blog.Broken = 3;
    const TResult r = Run("someblog 12 --jobs 4");
    EXPECT_EQ(r.Exit, 1);
    // The shared image appears once for each page: without --media the list keeps repeats.
    EXPECT_EQ(r.Out, "http://img.example/1.jpg\nhttp://img.example/shared.jpg\nhttp://img.example/2.jpg\n"
                     "http://img.example/shared.jpg\nhttp://img.example/gone.jpg\n");
    EXPECT_EQ(ReadFile(Folder.File("VeriZezu-result.txt")), "http://img.example/1.jpg\r\nhttp://img.example/shared.jpg\r\n"
                                                            "http://img.example/2.jpg\r\nhttp://img.example/shared.jpg\r\n"
                                                            "http://img.example/gone.jpg\r\n");
    const std::vector<int> pages = RequestedPages();
    ASSERT_FALSE(pages.empty());
    // With 4 jobs, pages up to 7 may have been asked for before page 3 was known to fail; page 8
    // or later would mean that fetching went on after it.
    EXPECT_LE(pages.back(), 3 + 4);
}

TEST_F(CliDownloadTest, DownloadSavesEachImageOnceReportsTheFailedOneAndExitsOne) {
    const TResult r = Run("someblog 3 --download pics");
    EXPECT_EQ(r.Exit, 1) << r.Err;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "shared.jpg"})
        EXPECT_EQ(Image(name), ImageBytes(std::string("http://img.example/") + name)) << name;
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "pics" / "gone.jpg"));
    EXPECT_NE(r.Err.find("gleanwright-cli: image not saved: HTTP 404 Not Found: http://img.example/gone.jpg\n"), std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("Images: 4 saved, 0 skipped, 1 failed"), std::string::npos) << r.Err;
    // The five are 1, 2, 3, shared and gone: the missing image is not asked for again either.
    EXPECT_EQ(ImageRequests(), 5);  // the shared image once
    // The listing is the same as without --download.
    EXPECT_EQ(r.Out.substr(0, 25), "http://img.example/1.jpg\n");
}

TEST_F(CliDownloadTest, ASecondRunFetchesNoImageAgain) {
    ASSERT_EQ(Run("someblog 1 --download pics").Exit, 0);
    // The server's list of URLs covers both runs, so the count between them is what the second
    // must not raise.
    const int imagesBefore = ImageRequests();
    const TResult again = Run("someblog 1 --download pics");
    EXPECT_EQ(again.Exit, 0) << again.Err;
    // The two skipped are 1.jpg and shared.jpg.
    EXPECT_NE(again.Err.find("Images: 0 saved, 2 skipped, 0 failed"), std::string::npos) << again.Err;
    EXPECT_EQ(ImageRequests(), imagesBefore);
}

TEST_F(CliDownloadTest, AnInterruptedDownloadLeavesOnlyThePartFile) {
    Blog.Slow = true;
    const std::string cli = GLEANWRIGHT_CLI_PATH;
    const std::string folder = (Folder.Path() / "pics").string();
    const std::string result = Folder.File("result.txt");
    // argv only points into the strings above, which must outlive the spawn.
    const char* argv[] = {cli.c_str(), "someblog", "1", "--download", folder.c_str(), "-o", result.c_str(), nullptr};
    pid_t pid = 0;
    // Spawned directly to have the process id for the kill; environ hands on this process's
    // environment.
    ASSERT_EQ(posix_spawn(&pid, cli.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    for (int i = 0; i < 1000 && Blog.SlowStarted == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // SlowStarted counts the request, not the bytes received: the pause gives the first four time
    // to reach the part file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // SIGKILL cannot be caught, so the program has no chance to tidy up: what is on the disk at
    // this moment stays.
    kill(pid, SIGKILL);
    int status = 0;
    // Waits for the process to be gone before its files are looked at.
    waitpid(pid, &status, 0);
    Blog.Release = true;
    EXPECT_EQ(Blog.SlowStarted, 1);
    EXPECT_TRUE(std::filesystem::exists(Folder.Path() / "pics" / "slow.jpg.part"));
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "pics" / "slow.jpg"));
}

TEST_F(CliDownloadTest, AStopSignalStopsTheImagesUnderWayToo) {
    Blog.Slow = true;
    std::filesystem::create_directory(Folder.Path() / "tmp");
    TCliProcess cli({{"someblog", "1", "--download", "pics"}, Folder.Path().string(),
                     (Folder.Path() / "tmp").string(), {}, -1, 0, {}});
    // Up to 10 s for the image to be asked for; a signal sent earlier would test a run with no
    // transfer under way.
    for (int i = 0; i < 1000 && Blog.SlowStarted == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Blog.SlowStarted, 1);
    cli.Signal(SIGINT);
    const int status = cli.Wait(20);  // the server holds the image for 30 s
    Blog.Release = true;
    // 128 plus 2, the number of SIGINT.
    EXPECT_EQ(status, 130);
    const std::string err = ReadFile(Folder.File("err.txt"));
    EXPECT_NE(err.find("Images: 0 saved, 0 skipped, 0 failed, 1 stopped"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "pics" / "slow.jpg"));
    // Unlike after a SIGKILL, the program ends by itself here and removes its part file.
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "pics" / "slow.jpg.part"));
}

TEST_F(CliDownloadTest, ThePageTimeoutHoldsForEachImageToo) {
    Blog.Slow = true;
    const TResult r = Run("someblog 1 --download pics --page-timeout 2");
    // Set only after the run has ended, so the timeout alone can have stopped the image.
    Blog.Release = true;
    EXPECT_EQ(r.Exit, 1);
    EXPECT_NE(r.Err.find("image not saved: image not complete after 2 s: http://img.example/slow.jpg\n"),
              std::string::npos)
        << r.Err;
}

// A later page's larger size replaces the smaller file under its name: one
// file per image, at its largest, and the summary counts images. Standard
// output, a file here, gets the list once at the end, each image at its
// largest, as the result file holds it.
TEST_F(CliDownloadTest, MediaModeKeepsOneFilePerImageAtItsLargest) {
    const TResult r = Run("sizes 2 --media --download pics");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Page 2 has the larger size of the first and third image, page 1 that of the second.
    const std::vector<std::string> largest = {SizesSecond[0], SizesFirst[1], SizesSecond[2]};
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path() / "pics"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // The third file keeps the name it got on page 1, with 500 in it, though its bytes are those
    // of the 1280 size. The names are sorted because a directory is read in no set order.
    EXPECT_EQ(files, (std::vector<std::string>{".gleanwright-images", "pa.jpg", "pb.jpg", "tumblr_k1k2_500.jpg"}));
    const char* names[] = {"pa.jpg", "pb.jpg", "tumblr_k1k2_500.jpg"};
    // Compared inside EXPECT_TRUE, so that a failure prints the name and not two thousand bytes of
    // image.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Image(names[i]) == ImageBytes(largest[i])) << names[i];
    EXPECT_NE(r.Err.find("Images: 3 saved, 0 skipped, 0 failed"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, largest[0] + "\n" + largest[1] + "\n" + largest[2] + "\n");
    EXPECT_EQ(ReadFile(Folder.File("VeriZezu-result.txt")), largest[0] + "\r\n" + largest[1] + "\r\n" + largest[2] + "\r\n");
}

// A cause that does not name the image (a file too large to write here) is
// followed by its address: identical causes still say which image each was.
TEST_F(CliDownloadTest, EachImageNotSavedIsNamedByItsAddress) {
    std::filesystem::create_directory(Folder.Path() / "tmp");
    TCliRun run{{"someblog", "1", "--download", "pics", "--jobs", "1"}, Folder.Path().string(),
                (Folder.Path() / "tmp").string(), {}, -1, 1500, {}};  // the images are larger, the result file is not
    TCliProcess cli(run);
    EXPECT_EQ(cli.Wait(), 1);
    const std::string err = ReadFile(Folder.File("err.txt"));
    // Both images of page 1 fail for the same cause, so each message is looked for with its own
    // file name and address.
    for (const char* name : {"1.jpg", "shared.jpg"})
        EXPECT_NE(err.find(std::string("gleanwright-cli: image not saved: could not write ") + name +
                           ".part: File too large: http://img.example/" + name + "\n"),
                  std::string::npos)
            << name << ": " << err;
}

TEST_F(CliDownloadTest, JobsOutsideOneToEightAreUsageErrors) {
    // 0 and 9 lie just outside the range, x is no number, and the last lacks the folder that
    // --download takes.
    for (const char* arguments : {"someblog --jobs 0", "someblog --jobs 9", "someblog --jobs x", "someblog --download"}) {
        const TResult r = Run(arguments);
        EXPECT_EQ(r.Exit, 2) << arguments;
    }
    // A usage error must be found before anything is requested.
    EXPECT_TRUE(Server.Urls().empty());
}

}  // namespace
}  // namespace gleanwright::testing
