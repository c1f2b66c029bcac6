// Saving listed images into a folder, against the local server.
#include "ImageDownloader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "HarvestTexts.h"
#include "ImageNames.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// The body is made from the address, so a saved file shows which address it came from: 9 bytes of
// text, the address, then 3000 filler bytes. Tests call this again to get the expected content.
std::string ImageBytes(const std::string& url) { return "bytes of " + url + std::string(3000, '\x89'); }

// The first bytes of each type, for addresses with "?is=TYPE".
std::string TypedBytes(const std::string& url) {
    using namespace std::string_literals;
    // The address must contain "?is=". Everything after the mark is the type, so it has to be the
    // last thing in the address.
    const std::string type = url.substr(url.find("?is=") + 4);
    // The s suffix builds strings by length, which the webp head needs: it has zero bytes in it.
    // All 16 bytes are kept, where a plain C string would end after "RIFF\x10".
    const std::string head = type == "jpg"    ? "\xFF\xD8\xFF\xE0"s
                             : type == "png"  ? "\x89PNG\r\n\x1A\n"s
                             : type == "gif"  ? "GIF89a"s
                             : type == "webp" ? "RIFF\x10\0\0\0WEBPVP8 "s
                                              : "<html>"s;
    // The address follows the head, so two images of one type still differ and a mixed-up file is
    // noticed.
    return head + ImageBytes(url);
}

// Images under http://img.example/; "busy" answers 429 (Retry-After: 1) twice
// first; "big" is over the tests' size limit, "declared" only says it is;
// "gone" is a 404; a blog's "/photo/1280/…/tumblr_ID" redirects to
// ".../media/tumblr_ID_1280.jpg".
class TImageServer {
public:
    // Must stay declared before Proxy, which is built from its address: members are initialised in
    // the order of declaration. Answer gets the whole address, host included, and the checks on
    // served addresses rely on that.
    TTestServer Server{[this](const std::string& url, httplib::Response& response) { Answer(url, response); }};
    TProxyEnv Proxy{Server.Address()};
    // Shared by all "busy" addresses of one server, not kept per address. Atomic, because answers
    // may be given on several threads at once.
    std::atomic<int> BusyAnswers{0};
    std::atomic<bool> Release{false};  // lets "/held/" images go

    // Counts exact matches of the whole address; each comparison adds 0 or 1. Repeats after a 429
    // count too, which is how the rate limit tests see them.
    int RequestsFor(const std::string& url) const {
        int n = 0;
        for (const std::string& served : Server.Urls()) n += served == url;
        return n;
    }

private:
    // Tells the cases apart by substrings of the address, and the first match wins. An address
    // that matches none gets its ImageBytes as a JPEG. A "/held/" address is delayed first and
    // then goes through the same checks.
    void Answer(const std::string& url, httplib::Response& response) {
        // At most 500 turns of 10 ms, about 5 seconds, so a test that never sets Release goes on
        // in the end instead of hanging.
        for (int i = 0; i < 500 && !Release && url.find("/held/") != std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (url.find("/gone") != std::string::npos) {
            response.status = 404;
        } else if (url.find("/busy") != std::string::npos && BusyAnswers++ < 2) {
            // The counter is raised only for "busy" addresses, because && skips it for others. It
            // reads 0 and 1 for the first two requests, which get the 429; the third reads 2 and
            // falls through to the plain image.
            response.status = 429;
            response.set_header("Retry-After", "1");
        } else if (url.find("?is=") != std::string::npos) {
            // The content type says nothing about the image, so the right ending can only be
            // learned from the first bytes.
            response.set_content(TypedBytes(url), "application/octet-stream");
        } else if (const std::size_t size = url.find("/photo/1280/"); size != std::string::npos) {
            response.set_redirect("http://img.example/media/" + url.substr(url.rfind('/') + 1) + "_1280.jpg");
        } else if (url.find("/declared") != std::string::npos) {
            // Declares more than the limit, then ends before a byte of it.
            response.set_content_provider(std::size_t(300) << 20, "image/jpeg",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        } else if (url.find("/big") != std::string::npos) {
            // One byte more than the MaxBytes of 1 << 20 set in Options, the smallest body that is
            // over the limit.
            response.set_content(std::string((1 << 20) + 1, 'x'), "image/jpeg");
        } else {
            response.set_content(ImageBytes(url), "image/jpeg");
        }
    }
};

// GoogleTest builds a new fixture for each test, so server, folder and events start fresh. Within
// one test they last over several Download and Upgrade calls, which is how a second run meets the
// first run's files.
class ImageDownloaderTest : public ::testing::Test {
protected:
    // The folder is only named here, not created: most tests leave that to the downloader. The 1
    // MiB limit is also the one that the failure texts quote.
    TImageDownloadOptions Options() const {
        TImageDownloadOptions options;
        options.Folder = Folder.Path() / "images";
        options.Jobs = 3;
        options.Transfer.MaxBytes = 1 << 20;
        options.Transfer.StallSeconds = 2;
        return options;
    }
    // Adds the links, waits, and keeps what was reported.
    TImageTotals Download(const std::vector<std::string>& links, TImageDownloadOptions options) {
        // The callback locks because transfers run beside the test's thread. It uses the fixture
        // through this, and the downloader is a local that is gone before the fixture is.
        TImageDownloader downloader(std::move(options), [this](const TImageEvent& e) {
            std::lock_guard<std::mutex> guard(EventLock);
            Events.push_back(e);
        });
        // All links are added before Finish is called, so duplicates and name clashes are met
        // while other images may still be under way.
        for (const std::string& link : links) downloader.Add(link);
        return downloader.Finish();
    }
    // Returns a copy made under the lock, so callers can walk it without holding the lock. Events
    // from earlier runs in the same test are included, in the order they were reported.
    std::vector<TImageEvent> EventsOf(TImageEvent::TKind kind) {
        std::lock_guard<std::mutex> guard(EventLock);
        std::vector<TImageEvent> found;
        for (const TImageEvent& e : Events)
            if (e.Kind == kind) found.push_back(e);
        return found;
    }
    // small added, then large as its larger size: once small is saved, or
    // while it is still under way (a "/held/" address).
    TImageTotals Upgrade(const std::string& small, const std::string& large) {
        // Does not go through Download, because Replace has to be called between Add and Finish on
        // the same downloader.
        TImageDownloader downloader(Options(), [this](const TImageEvent& e) {
            std::lock_guard<std::mutex> guard(EventLock);
            Events.push_back(e);
        });
        downloader.Add(small);
        // A held image cannot finish before Release is set, so waiting for it to settle would only
        // use up the whole timeout.
        const bool held = small.find("/held/") != std::string::npos;
        // True once each image found has been saved, skipped or failed. With nothing found it is
        // true at once, since 0 equals 0.
        auto settled = [&downloader] {
            const TImageTotals totals = downloader.Totals();
            return totals.Saved + totals.Skipped + totals.Failed == totals.Found;
        };
        // Waits up to about 5 seconds for the smaller image, so that Replace meets a finished
        // file. For a held image the loop ends at once and Replace comes during the transfer.
        for (int i = 0; i < 500 && !held && !settled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        downloader.Replace(small, large);
        // Has to come after Replace. If it were set earlier, the held image could be saved first
        // and the case of a transfer still under way would not be tested.
        Web.Release = true;
        return downloader.Finish();
    }
    // Lists every entry, the record included, so a leftover part file would show up in a
    // comparison. Sorted because a directory is read in no fixed order.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder.Path() / "images"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Saved(const std::string& name) const { return ReadFile((Folder.Path() / "images" / name).string()); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Folder.Path() / "images" / name); }

    TImageServer Web;
    TTempFolder Folder;
    // Guards Events, which the downloader's callback fills while the test may be reading.
    std::mutex EventLock;
    std::vector<TImageEvent> Events;
};

// Five links, four addresses: the third repeats the first, and the second has a space and a line
// end around it that must be trimmed. Three share the name photo.jpg, and the query of the last
// one is no part of its name.
TEST_F(ImageDownloaderTest, SavesEachDistinctAddressOnceWithTheServersBytes) {
    const std::vector<std::string> links = {
        "http://img.example/a/photo.jpg", " http://img.example/b.png\r\n", "http://img.example/a/photo.jpg",
        "http://img.example/b/photo.jpg",  // another image, same name
        "http://img.example/c/photo.jpg?size=2"};
    const TImageTotals totals = Download(links, Options());
    EXPECT_EQ(totals.Found, 4);
    EXPECT_EQ(totals.Saved, 4);
    EXPECT_EQ(totals.Failed + totals.Skipped + totals.Stopped, 0);
    EXPECT_EQ(Saved("photo.jpg"), ImageBytes("http://img.example/a/photo.jpg"));
    // The numbers follow the order of adding, not the order in which the three parallel jobs
    // finish: b/photo.jpg was added before c/photo.jpg, so it gets (2).
    EXPECT_EQ(Saved("photo (2).jpg"), ImageBytes("http://img.example/b/photo.jpg"));
    EXPECT_EQ(Saved("photo (3).jpg"), ImageBytes("http://img.example/c/photo.jpg?size=2"));
    EXPECT_EQ(Saved("b.png"), ImageBytes("http://img.example/b.png"));
    // The repeated link must be dropped before it is fetched, not after.
    EXPECT_EQ(Web.RequestsFor("http://img.example/a/photo.jpg"), 1);
    std::int64_t bytes = 0;
    for (const char* url : {"http://img.example/a/photo.jpg", "http://img.example/b.png",
                            "http://img.example/b/photo.jpg", "http://img.example/c/photo.jpg?size=2"})
        bytes += std::int64_t(ImageBytes(url).size());
    // Bytes counts the content of the images alone; the record's own size is not in it.
    EXPECT_EQ(totals.Bytes, bytes);
}

TEST_F(ImageDownloaderTest, ASecondRunFetchesNothingAgainAndKeepsEachAddressOnItsName) {
    const std::vector<std::string> first = {"http://img.example/a/photo.jpg", "http://img.example/b/photo.jpg"};
    ASSERT_EQ(Download(first, Options()).Saved, 2);
    // Noted between the runs, because the server's list goes on growing through the whole test.
    const std::size_t requests = Web.Server.Urls().size();
    // Another order, and one new image with the same name.
    const std::vector<std::string> second = {"http://img.example/b/photo.jpg", "http://img.example/c/photo.jpg",
                                             "http://img.example/a/photo.jpg"};
    const TImageTotals totals = Download(second, Options());
    // If names were given by order alone, b would now claim photo.jpg. Both known addresses are
    // skipped under their old names, and the new c gets the next free number, (3).
    EXPECT_EQ(totals.Skipped, 2);
    EXPECT_EQ(totals.Saved, 1);
    // The one extra request is for c/photo.jpg; the skipped images are not even asked about.
    EXPECT_EQ(Web.Server.Urls().size(), requests + 1);
    EXPECT_EQ(Saved("photo.jpg"), ImageBytes("http://img.example/a/photo.jpg"));
    EXPECT_EQ(Saved("photo (2).jpg"), ImageBytes("http://img.example/b/photo.jpg"));
    EXPECT_EQ(Saved("photo (3).jpg"), ImageBytes("http://img.example/c/photo.jpg"));
}

TEST_F(ImageDownloaderTest, AnAddressWithoutAnEndingIsNamedFromWhereItLed) {
    // The address ends in "tumblr_abc", with no file ending. The server redirects it to
    // media/tumblr_abc_1280.jpg, and the file is named after that.
    const std::string photo = "http://someblog.tumblr.com/photo/1280/7001/1/tumblr_abc";
    const std::string plain = "http://img.example/other/tumblr_abc_1280.jpg";  // the same name, another image
    ASSERT_EQ(Download({photo, plain}, Options()).Saved, 2);
    const std::string target = ImageBytes("http://img.example/media/tumblr_abc_1280.jpg");
    // The redirected name is known only once the answer is in, so either image may get the plain
    // name first. The test finds out which one did and expects the other under (2).
    const bool photoFirst = Saved("tumblr_abc_1280.jpg") == target;
    EXPECT_EQ(Saved(photoFirst ? "tumblr_abc_1280.jpg" : "tumblr_abc_1280 (2).jpg"), target);
    EXPECT_EQ(Saved(photoFirst ? "tumblr_abc_1280 (2).jpg" : "tumblr_abc_1280.jpg"), ImageBytes(plain));
    // The name from the address itself must not be left behind once the redirect has given a
    // better one.
    EXPECT_FALSE(Exists("tumblr_abc"));
    // The record keeps the address on its name: a second run fetches nothing.
    const std::size_t requests = Web.Server.Urls().size();
    EXPECT_EQ(Download({photo}, Options()).Skipped, 1);
    EXPECT_EQ(Web.Server.Urls().size(), requests);
}

TEST_F(ImageDownloaderTest, AFileThatWasThereBeforeIsNeverOverwritten) {
    // The folder and a file are made before the run. The file is in no record, so the downloader
    // can only know of it by looking in the folder.
    std::filesystem::create_directories(Folder.Path() / "images");
    { std::ofstream(Folder.Path() / "images" / "photo.jpg") << "the user's own"; }
    ASSERT_EQ(Download({"http://img.example/a/photo.jpg"}, Options()).Saved, 1);
    EXPECT_EQ(Saved("photo.jpg"), "the user's own");
    EXPECT_EQ(Saved("photo (2).jpg"), ImageBytes("http://img.example/a/photo.jpg"));
}

TEST_F(ImageDownloaderTest, AnImageGetsTheEndingOfWhatItHoldsAndTheRecordKeepsItsAddress) {
    std::filesystem::create_directories(Folder.Path() / "images");
    { std::ofstream(Folder.Path() / "images" / "taken.png") << "the user's own"; }
    // Each address is paired with the name its file must end up with. The ending follows the bytes
    // that TypedBytes sends, not the address: w.jpg holds webp and becomes w.webp. An ending that
    // already fits, such as .JPEG, keeps its spelling.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://img.example/t/f.pnj?is=png", "f.png"},
        {"http://img.example/t/j.pnj?is=jpg", "j.jpg"},
        {"http://img.example/t/g.gifv?is=gif", "g.gif"},
        {"http://img.example/t/1280?is=jpg", "1280.jpg"},
        {"http://img.example/t/w.jpg?is=webp", "w.webp"},
        {"http://img.example/t/k.JPEG?is=jpg", "k.JPEG"},      // says JPEG already
        {"http://img.example/t/u.pnj?is=html", "u.pnj"},       // not an image type we know
        {"http://img.example/t/taken.pnj?is=png", "taken (2).png"},  // never over a file that is there
        {"http://img.example/u/f.pnj?is=png", "f (2).png"},    // nor over one this run saved
    };
    std::vector<std::string> links;
    for (const auto& [address, name] : cases) links.push_back(address);
    // Renamed files count as saved like others, so the total equals the number of cases.
    ASSERT_EQ(Download(links, Options()).Saved, int(cases.size()));
    for (const auto& [address, name] : cases) EXPECT_EQ(Saved(name), TypedBytes(address)) << address;
    EXPECT_EQ(Saved("taken.png"), "the user's own");
    // These are the names the addresses would have given. None may remain after the change of
    // ending; u.pnj is not among them because it keeps its name.
    for (const char* name : {"f.pnj", "g.gifv", "1280", "w.jpg", "taken.pnj"}) EXPECT_FALSE(Exists(name)) << name;
    // Transfers finish in any order, so the expected name is looked up by the event's address. The
    // event must carry the final name, such as f.png, and not the f.pnj of the address.
    for (const TImageEvent& saved : EventsOf(TImageEvent::TKind::Saved))
        EXPECT_EQ(saved.Name, std::find_if(cases.begin(), cases.end(), [&](const auto& c) {
                                  return c.first == saved.Address;
                              })->second);

    const std::string record = Saved(std::string(ImageRecordName));
    // A record line is the name, a tab, the address and a line end. The name is the one after the
    // change of ending, the address is as it was added.
    EXPECT_NE(record.find("f.png\thttp://img.example/t/f.pnj?is=png\n"), std::string::npos) << record;
    // The next run knows each address by the name it was saved under.
    const std::size_t requests = Web.Server.Urls().size();
    // The addresses still end in .pnj or .gifv while the files do not, so this works only through
    // the record.
    EXPECT_EQ(Download(links, Options()).Skipped, int(cases.size()));
    EXPECT_EQ(Web.Server.Urls().size(), requests);
}

// One file per image, at the largest size asked for: the larger replaces
// the smaller under its name, and the record gives that name the larger
// address.
TEST_F(ImageDownloaderTest, ALargerSizeReplacesTheSmallerFileUnderItsName) {
    const struct {
        std::string Small, Large, Name;
    } cases[] = {
        {"http://img.example/a/s640x960/x.jpg", "http://img.example/a/s1280x1920/x.jpg", "x.jpg"},
        {"http://img.example/tumblr_k_500.jpg", "http://img.example/tumblr_k_1280.jpg", "tumblr_k_500.jpg"},
        {"http://img.example/held/s640x960/y.jpg", "http://img.example/b/s1280x1920/y.jpg", "y.jpg"},  // under way
    };
    // Each case starts from nothing: without removing the folder, the record of the last case
    // would still be there, and without resetting Release, which Upgrade sets, the held image
    // would not be held.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Small);
        std::filesystem::remove_all(Folder.Path() / "images");
        Web.Release = false;
        const TImageTotals totals = Upgrade(c.Small, c.Large);
        // Two addresses but one image: Found and Saved count images, not transfers, even where the
        // smaller file was fully saved first.
        EXPECT_EQ(totals.Found, 1);
        EXPECT_EQ(totals.Saved, 1);
        EXPECT_EQ(totals.Failed + totals.Skipped + totals.Stopped, 0);
        // The exact list rules out a second file for the larger size and a part file left from the
        // one that was given up.
        EXPECT_EQ(Files(), (std::vector<std::string>{std::string(ImageRecordName), c.Name}));
        EXPECT_EQ(Saved(c.Name), ImageBytes(c.Large));
        const std::string record = Saved(std::string(ImageRecordName));
        // Only the end of the record is checked, so an earlier line for the smaller address may
        // stand before it. The name stays the smaller one's: tumblr_k_500.jpg is listed with the
        // _1280 address.
        EXPECT_TRUE(record.ends_with(c.Name + "\t" + c.Large + "\n")) << record;
    }
}

TEST_F(ImageDownloaderTest, AnEarlierRunsImageTakesALargerSizeAndThenKnowsBoth) {
    const std::string small = "http://img.example/a/s640x960/x.jpg", large = "http://img.example/a/s1280x1920/x.jpg";
    ASSERT_EQ(Download({small}, Options()).Saved, 1);
    // In this run the smaller image is known from the record and is first skipped. When the larger
    // one is saved, the image moves from Skipped to Saved instead of counting in both.
    const TImageTotals upgraded = Upgrade(small, large);
    EXPECT_EQ(upgraded.Saved, 1);
    EXPECT_EQ(upgraded.Skipped, 0);
    EXPECT_EQ(Saved("x.jpg"), ImageBytes(large));
    const std::size_t requests = Web.Server.Urls().size();
    const TImageTotals again = Upgrade(small, large);
    // Now both sizes are known under one name, so the image is skipped, still counts once, and no
    // request is sent for either size.
    EXPECT_EQ(again.Skipped, 1);
    EXPECT_EQ(again.Found, 1);
    EXPECT_EQ(Web.Server.Urls().size(), requests);
    EXPECT_EQ(Files(), (std::vector<std::string>{std::string(ImageRecordName), "x.jpg"}));
}

TEST_F(ImageDownloaderTest, ALargerSizeThatFailsKeepsTheSmallerAndCountsTheImageFailed) {
    const std::string small = "http://img.example/a/x.jpg", large = "http://img.example/gone/x.jpg";
    // The smaller size is saved before Replace asks for the larger one, which answers 404.
    const TImageTotals totals = Upgrade(small, large);
    EXPECT_EQ(totals.Found, 1);
    EXPECT_EQ(totals.Failed, 1);
    // The count moves from Saved to Failed, although the smaller file stays on disk. So Saved can
    // be 0 while there is an image in the folder.
    EXPECT_EQ(totals.Saved, 0);
    EXPECT_EQ(Saved("x.jpg"), ImageBytes(small));
    ASSERT_EQ(EventsOf(TImageEvent::TKind::Failed).size(), 1u);
    // The cause names the larger address, the one that failed, and not the one the image was first
    // added with.
    EXPECT_EQ(EventsOf(TImageEvent::TKind::Failed)[0].Cause, "HTTP 404 Not Found: " + large);
    // A link never added is added as it is.
    const TImageTotals added = Upgrade("", "http://img.example/c/z.jpg");
    // These totals come from the new downloader that Upgrade made, so the failure above is not in
    // them.
    EXPECT_EQ(added.Saved, 1);
    EXPECT_EQ(Saved("z.jpg"), ImageBytes("http://img.example/c/z.jpg"));
}

TEST_F(ImageDownloaderTest, FailingImagesAreReportedWithTheirCauseAndTheRestAreSaved) {
    // Eight links, of which only 1.jpg and 2.jpg can be saved. The good ones stand between the bad
    // ones, so a failure that ended the run early would lose 2.jpg.
    const std::vector<std::string> links = {"http://img.example/1.jpg", "http://img.example/gone.jpg",
                                            "http://img.example/big.jpg", "ftp://img.example/3.jpg",
                                            "http://img.example/2.jpg", "http://192.168.1.1/admin.jpg",
                                            "http://img.example/\x1b[31m\x07x.jpg", "http://img.example/declared.jpg"};
    const TImageTotals totals = Download(links, Options());
    EXPECT_EQ(totals.Saved, 2);
    EXPECT_EQ(totals.Failed, 6);
    std::vector<std::string> causes;
    for (const TImageEvent& e : EventsOf(TImageEvent::TKind::Failed)) causes.push_back(e.Cause);
    // Failures are reported in the order they happen, which changes from run to run, so both lists
    // are compared in sorted order.
    std::sort(causes.begin(), causes.end());
    // The declared image is refused for the 300 MiB it announces, though no byte of it was sent.
    // Control characters in an address are written out as text such as \x1b, so that they cannot
    // act on a terminal.
    EXPECT_EQ(causes, (std::vector<std::string>{"HTTP 404 Not Found: http://img.example/gone.jpg",
                                                "image larger than 1 MiB: http://img.example/big.jpg",
                                                "image larger than 1 MiB: http://img.example/declared.jpg",
                                                "link to a private address refused: http://192.168.1.1/admin.jpg",
                                                "not a valid address: http://img.example/\\x1b[31m\\x07x.jpg",
                                                "not an http or https address: ftp://img.example/3.jpg"}));
    // The part names are checked as well: a failed transfer must clear away what it had begun to
    // write.
    for (const char* name : {"gone.jpg", "big.jpg", "declared.jpg", "3.jpg", "admin.jpg", "gone.jpg.part", "big.jpg.part",
                             "declared.jpg.part", "3.jpg.part"})
        EXPECT_FALSE(Exists(name)) << name;
    // The ftp link and the private address must be refused before a request goes out, so the
    // server may see addresses of img.example only.
    for (const std::string& served : Web.Server.Urls()) EXPECT_TRUE(served.starts_with("http://img.example/")) << served;
    EXPECT_EQ(Saved("2.jpg"), ImageBytes("http://img.example/2.jpg"));
}

TEST_F(ImageDownloaderTest, ARateLimitIsWaitedOutAsRetryAfterSays) {
    const TImageTotals totals = Download({"http://img.example/busy.jpg"}, Options());
    EXPECT_EQ(totals.Saved, 1);
    const auto waits = EventsOf(TImageEvent::TKind::Waiting);
    // One waiting event for each of the two 429 answers; the third request gets the image, which
    // makes three requests in all.
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].WaitSeconds, 1);
    EXPECT_EQ(waits[0].Cause, "the server is limiting requests (HTTP 429)");
    EXPECT_EQ(Web.RequestsFor("http://img.example/busy.jpg"), 3);
}

TEST_F(ImageDownloaderTest, ARateLimitThatOutlastsTheWaitsFailsTheImage) {
    TImageDownloadOptions options = Options();
    // The first 429 uses up the one wait allowed, and the second then fails the image. The server
    // would have sent the image on the third request, which must not be made.
    options.MaxWaits = 1;
    const TImageTotals totals = Download({"http://img.example/busy.jpg"}, options);
    EXPECT_EQ(totals.Failed, 1);
    EXPECT_EQ(EventsOf(TImageEvent::TKind::Failed).at(0).Cause, "HTTP 429 Too Many Requests: http://img.example/busy.jpg");
    EXPECT_EQ(Web.RequestsFor("http://img.example/busy.jpg"), 2);
}

// Uses a server of its own that sends part of an image and then stalls, so no transfer can finish
// by itself.
TEST(ImageDownloaderStop, StopsEveryTransferAndLeavesNoHalfImage) {
    std::atomic<bool> release{false};
    TTestServer server([&](const std::string&, httplib::Response& response) {
        response.set_chunked_content_provider("image/jpeg", [&](size_t, httplib::DataSink& sink) {
            sink.write("half an image", 13);
            // Holds for up to 30 seconds, far longer than the 5 allowed to Finish below. A Finish
            // that waited for the server would therefore fail the test.
            for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    // The downloader is given a pointer to this flag, so the flag is declared before it and
    // outlives it.
    std::atomic<bool> stop{false};
    TImageDownloadOptions options;
    options.Folder = folder.Path();
    options.Stop = &stop;
    // The callback may be null; the totals are still kept.
    TImageDownloader downloader(options, nullptr);
    for (int i = 0; i < 6; ++i) downloader.Add("http://img.example/" + std::to_string(i) + ".jpg");
    // Gives transfers time to start and receive the first 13 bytes, so that stopping meets images
    // that are half written.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    const auto start = std::chrono::steady_clock::now();
    // Finish has to break off running transfers and return, not wait for them to run out.
    const TImageTotals totals = downloader.Finish();
    const auto took = std::chrono::steady_clock::now() - start;
    const bool serverStillHolding = !release;
    // Set only after Finish has been timed. It lets the server's handlers leave their loops, so
    // the test need not wait out the 30 seconds at the end.
    release = true;
    EXPECT_TRUE(serverStillHolding);
    EXPECT_LT(took, std::chrono::seconds(5));
    // Each of the six counts as stopped, whether its transfer had started or was still waiting for
    // its turn.
    EXPECT_EQ(totals.Stopped, 6);
    EXPECT_EQ(totals.Saved, 0);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(std::filesystem::exists(folder.Path() / (std::to_string(i) + ".jpg")));
}

// Nothing is written outside the folder or over an entry already in it: not
// through a leftover ".part" that is a link, not over a link (even a dangling
// one) that holds an image's name, not into a folder swapped in for it after
// the start.
TEST_F(ImageDownloaderTest, NothingIsWrittenThroughALinkOrOutsideTheFolder) {
    const std::filesystem::path images = Folder.Path() / "images", outside = Folder.Path() / "outside";
    std::filesystem::create_directories(images);
    std::filesystem::create_directories(outside);
    { std::ofstream(outside / "victim") << "the victim's own"; }
    // The target is relative to the folder holding the link, and "moved" will have the same parent
    // as "images". So the link still leads to the victim after the rename.
    std::filesystem::create_symlink("../outside/victim", images / "a.jpg.part");
    // This target does not exist. A check that followed the link would take b.jpg for a free name,
    // and writing there would create none.jpg outside.
    std::filesystem::create_symlink("../outside/none.jpg", images / "b.jpg");
    {
        // Built before the folder is swapped, and this order is the point of the test: the
        // downloader must hold on to the folder it opened at the start, whatever its path leads to
        // later.
        TImageDownloader downloader(Options(), nullptr);
        std::filesystem::rename(images, Folder.Path() / "moved");
        // From here on the path "images" leads to "outside", so any write that went by the path
        // would land there.
        std::filesystem::create_directory_symlink("outside", images);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) downloader.Add(std::string("http://img.example/") + name);
        EXPECT_EQ(downloader.Finish().Saved, 3);
    }
    const std::filesystem::path moved = Folder.Path() / "moved";
    EXPECT_EQ(ReadFile((outside / "victim").string()), "the victim's own");
    // The victim is the only entry allowed: no image, part file or record may have been added
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1) << "only the victim";
    EXPECT_EQ(ReadFile((moved / "a.jpg").string()), ImageBytes("http://img.example/a.jpg"));
    // The link held the name b.jpg, so the image gets the next one, and the link itself is left as
    // it was.
    EXPECT_EQ(ReadFile((moved / "b (2).jpg").string()), ImageBytes("http://img.example/b.jpg"));
    EXPECT_EQ(ReadFile((moved / "c.jpg").string()), ImageBytes("http://img.example/c.jpg"));
    EXPECT_TRUE(std::filesystem::is_symlink(moved / "b.jpg"));
    // symlink_status looks at the link itself. A plain exists would follow it, and would report a
    // dangling link as absent.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(moved / "a.jpg.part")));
    // The record too must be written to the folder held since the start, now called "moved".
    EXPECT_NE(ReadFile((moved / ".gleanwright-images").string()).find("c.jpg\thttp://img.example/c.jpg\n"),
              std::string::npos);
}

TEST(ImageDownloaderFolder, ARecordOrFolderThatIsALinkOrNoFileIsRefused) {
    TTempFolder folder;
    { std::ofstream(folder.File("elsewhere.txt")) << "not a record"; }
    std::filesystem::create_directory(folder.Path() / "images");
    // The link leads to a readable file, so a refusal can only come from its being a link, not
    // from a missing target.
    std::filesystem::create_symlink("../elsewhere.txt", folder.Path() / "images" / ".gleanwright-images");
    std::filesystem::create_directory_symlink("images", folder.Path() / "link");
    std::filesystem::create_directory(folder.Path() / "piped");
    // Opening a pipe for reading normally blocks until someone writes to it. Nobody does here, so
    // the downloader must find out what it is without hanging.
    ASSERT_EQ(::mkfifo((folder.Path() / "piped" / ".gleanwright-images").c_str(), 0600), 0);
    // The second folder leads to the first, whose record is bad as well. Its cause must name the
    // link, which shows that the folder is checked before its record.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder.Path() / "images", "its record .gleanwright-images cannot be opened"},
        {folder.Path() / "link", "it is a symbolic link"},
        {folder.Path() / "piped", "its record .gleanwright-images is not a regular file"},
    };
    for (const auto& [path, cause] : cases) {
        TImageDownloadOptions options;
        options.Folder = path;
        try {
            TImageDownloader downloader(options, nullptr);
            // Adds a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << path;
        } catch (const THarvestError& e) {
            EXPECT_NE(std::string(e.what()).find(cause), std::string::npos) << e.what();
        }
    }
    // The refusal must come before anything is written, or the file behind the link would have
    // changed.
    EXPECT_EQ(ReadFile(folder.File("elsewhere.txt")), "not a record");
}

// Between a retype and its rename, the image's part file still bears the old
// name: another image must not be given it.
TEST(ImageNames, ANameARetypeGaveUpStaysTakenForTheRun) {
    TTempFolder folder;
    // Opened here because TImageNames takes a directory descriptor. It is declared before names
    // and so outlives it.
    const TFd dir(::open(folder.Path().c_str(), O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir);
    TImageNames names(dir.Get(), folder.Path().string());
    const TNameChoice first = names.Choose("http://img.example/a/abc.pnj");
    ASSERT_EQ(first.Name, "abc.pnj");
    EXPECT_EQ(names.Retype("http://img.example/a/abc.pnj", first.Name, ".png"), "abc.png");
    // The test puts no file into the folder, so the old name abc.pnj can only be known as taken
    // from what names remembers of this run.
    EXPECT_EQ(names.Choose("http://img.example/b/abc.pnj").Name, "abc (2).pnj");
}

TEST(ImageDownloaderFolder, AFolderThatCannotBeMadeIsNamed) {
    TTempFolder folder;
    { std::ofstream(folder.File("file")) << "x"; }
    TImageDownloadOptions options;
    // "file" is a regular file, so no folder can be made below it. This fails for any user, where
    // a test relying on permissions would not fail for root.
    options.Folder = folder.Path() / "file" / "images";
    try {
        TImageDownloader downloader(options, nullptr);
        FAIL() << "no error";
    } catch (const THarvestError& e) {
        // The message must hold the whole path asked for, so the user can see which folder setting
        // is wrong.
        EXPECT_NE(std::string(e.what()).find("Cannot make the download folder " + options.Folder.string()),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace gleanwright::testing
