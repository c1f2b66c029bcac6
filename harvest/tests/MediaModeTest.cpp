// Media mode over whole pages: the fixture pages (fixtures/media-page*.html)
// hold both address shapes with srcsets, JSON-escaped state, avatars of both
// kinds, theme assets and a photo that page 2 offers larger than page 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <utility>

#include "Harvest.h"
#include "MediaHint.h"
#include "TempFolder.h"

namespace gleanwright::testing {
namespace {

std::string Fixture(const std::string& name) { return ReadFile(GLEANWRIGHT_FIXTURES "/" + name); }

std::string Page(int n) { return "http://someblog.tumblr.com/page/" + std::to_string(n); }

const std::string PhotoA1280 = "https://64.media.tumblr.com/1a2b3c4d5e6f7a8b/9c8d7e6f-a1/s1280x1920/f1280.jpg";
const std::string PhotoA2048 = "https://64.media.tumblr.com/1a2b3c4d5e6f7a8b/9c8d7e6f-a1/s2048x3072/f2048.jpg";
const std::vector<std::string> PageOnePhotos = {
    PhotoA1280,
    "https://64.media.tumblr.com/0d0c0b0a/tumblr_oldpost1x2y3z_1280.jpg",
    "https://64.media.tumblr.com/2b3c4d5e/6f7a8b9c-d4/s500x750/d500.gifv",
    "https://64.media.tumblr.com/3c4d5e6f/7a8b9c0d-e5/s540x810/e540.webp",
    "https://images.example.net/gallery/sea-shore-17.png?w=800&h=600",
    "https://64.media.tumblr.com/4d5e6f7a/8b9c0d1e-c3/s1280x1920/c1280.pnj",
};
const std::string PhotoG = "https://65.media.tumblr.com/5e6f7a8b/9c0d1e2f-g7/s1280x1920/g1280.png";

std::string Lines(const std::vector<std::string>& links) {
    std::string text;
    for (const std::string& link : links) text += link + "\r\n";
    return text;
}

// Records what the view is told, and the result file as each page left it.
class TMediaView : public THarvestView {
public:
    explicit TMediaView(std::string resultFile) : ResultFile(std::move(resultFile)) {}
    std::string Pages = "2";
    std::vector<std::string> Added;
    std::vector<std::pair<int, std::string>> Replaced;
    std::vector<int> Counts;
    std::vector<std::string> FileAfterPage;
    std::vector<int> Hints;

    std::string BlogNameText() override { return "someblog"; }
    std::string PageCountText() override { return Pages; }
    void AddLink(std::string_view link) override { Added.emplace_back(link); }
    void ReplaceLink(int index, std::string_view link) override { Replaced.emplace_back(index, link); }
    void ShowCount(int count) override { Counts.push_back(count); }
    void PageDone(int, int, int) override { FileAfterPage.push_back(ReadFile(ResultFile)); }
    void ShowMediaHint(int more) override { Hints.push_back(more); }

private:
    std::string ResultFile;
};

class MediaModeTest : public ::testing::Test {
protected:
    MediaModeTest() {
        Options.ResultFile = ResultFile;
        Options.MediaMode = true;
        Options.Download = [this](const std::string& url, const std::string& file) {
            const auto page = Web.find(url);
            if (page == Web.end()) return false;
            std::ofstream(file, std::ios::binary) << page->second;
            return true;
        };
    }

    TTempFolder Folder;
    std::string ResultFile = Folder.File("VeriZezu-result.txt");
    std::map<std::string, std::string> Web = {{Page(1), Fixture("media-page1.html")},
                                              {Page(2), Fixture("media-page2.html")}};
    TMediaView View{ResultFile};
    THarvestOptions Options;
};

TEST_F(MediaModeTest, EachPhotoOnceAtTheLargestSizeWithAnUpgradeAcrossPages) {
    HarvestPages(View, Options);

    std::vector<std::string> added = PageOnePhotos;
    added.push_back(PhotoG);
    EXPECT_EQ(View.Added, added);
    // Page 2 offers the first photo larger: replaced in place, not listed again.
    EXPECT_EQ(View.Replaced, (std::vector<std::pair<int, std::string>>{{0, PhotoA2048}}));
    EXPECT_EQ(View.Counts, (std::vector<int>{6, 7}));

    // One upgrade among seven lines is not yet worth a rewrite: page 2's new
    // photo is appended, and the upgrade comes in when the run ends.
    ASSERT_EQ(View.FileAfterPage.size(), 2u);
    EXPECT_EQ(View.FileAfterPage[0], Lines(PageOnePhotos));
    EXPECT_EQ(View.FileAfterPage[1], Lines(added));
    std::vector<std::string> final = added;
    final[0] = PhotoA2048;
    EXPECT_EQ(ReadFile(ResultFile), Lines(final));
    // Nothing is left beside the result file by its rewrite.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

TEST_F(MediaModeTest, AFailedPageStillBringsTheUpgradesIn) {
    Web[Page(3)] = "<img src=\"https://h.example/late.jpg\"> https://h.example/late.jpg";
    View.Pages = "4";  // page 4 fails
    EXPECT_THROW(HarvestPages(View, Options), THarvestError);

    std::vector<std::string> final = PageOnePhotos;
    final[0] = PhotoA2048;
    final.push_back(PhotoG);
    final.push_back("https://h.example/late.jpg");
    EXPECT_EQ(ReadFile(ResultFile), Lines(final));
    EXPECT_EQ(View.Counts, (std::vector<int>{6, 7, 8, 8}));
}

TEST_F(MediaModeTest, OffTheSamePagesGiveThePatternsLinksUnchanged) {
    Options.MediaMode = false;
    Web[Page(1)] = "https://64.media.tumblr.com/1a/2b-c3/s400x600/d4.jpg https://h.example/a.jpg https://h.example/a.jpg "
                   "https:\\/\\/h.example\\/b.jpg https://assets.tumblr.com/images/default_avatar/cube_open_64.png";
    View.Pages = std::string(1, '1');  // not a literal: GCC 12 warns wrongly (-Wrestrict) on assigning one here
    HarvestPages(View, Options);
    EXPECT_EQ(View.Added, (std::vector<std::string>{"https://h.example/a.jpg", "https://h.example/a.jpg",
                                                    "https://assets.tumblr.com/images/default_avatar/cube_open_64.png"}));
    EXPECT_TRUE(View.Replaced.empty());
    EXPECT_EQ(ReadFile(ResultFile), Lines(View.Added));
    // Media mode would add the photo whose path holds a hyphen and the
    // JSON-escaped one; the avatar it leaves out, a.jpg is listed already.
    EXPECT_EQ(View.Hints, std::vector<int>{2});
}

TEST_F(MediaModeTest, TheHintCountsImagesOfWhichTheDefaultRuleListedNoSize) {
    Options.MediaMode = false;
    HarvestPages(View, Options);
    // The fixture pages hold seven photos; the default rule lists sizes of one.
    EXPECT_EQ(View.Hints, std::vector<int>{6});
    EXPECT_EQ(ReadFile(ResultFile), Lines(View.Added));
    EXPECT_EQ(View.Counts.back(), static_cast<int>(View.Added.size()));
}

TEST_F(MediaModeTest, NoHintWhenMediaModeWouldAddNothingOrTheRunFailed) {
    Options.MediaMode = false;
    Web = {{Page(1), "https://h.example/a.jpg https://h.example/avatar_1.png"},
           {Page(2), "https://h.example/a.jpg https://64.media.tumblr.com/1a/2b-c3/s400x600/d4.jpg"}};
    View.Pages = "1";
    HarvestPages(View, Options);
    EXPECT_TRUE(View.Hints.empty());
    View.Pages = "3";  // page 2 would give a hint, page 3 fails
    EXPECT_THROW(HarvestPages(View, Options), THarvestError);
    EXPECT_TRUE(View.Hints.empty());
}

// The hint reads every page whole up to its first bytes, and past them only
// while it has nothing to tell, one byte in ReadShare of what the run read, a
// page whole where it fits; where it did not read all, it tells of more
// images, uncounted.
TEST(MediaHintBudget, ReadsWithinItsBudgetAndCountsOnlyWhereItReadAll) {
    const std::size_t first = TMediaHint::FirstBytes;
    const std::size_t share = TMediaHint::ReadShare;
    const auto blank = [](std::size_t bytes) { return std::string(bytes, ' '); };
    // JSON-escaped: media mode's rules find them, the link pattern does not.
    const std::string a = "https:\\/\\/h.example\\/a.jpg", b = "https:\\/\\/h.example\\/b.jpg";
    // A link the budget ends in, where its first part is an image address of
    // its own: the page's length puts the cut just after "x.png".
    const std::string cutLink = "https://h.example/x.png.gif";
    const std::size_t total = share * ((first + 4) / (share - 1) + 1);
    const std::size_t before = first + total / share - std::string("https://h.example/x.png").size();
    const std::string cutPage = blank(before) + cutLink + blank(total - before - cutLink.size());
    using TPages = std::vector<std::pair<std::string, std::vector<std::string>>>;  // text, listed links
    // After the first bytes, pages of a sixteenth of them: the sixteenth is
    // the first the budget covers.
    TPages growing = {{blank(first), {}}};
    for (int page = 1; page < 16; ++page) growing.push_back({blank(first / 16), {}});
    growing.push_back({blank(first / 16 - a.size()) + a, {}});
    const struct {
        const char* Name;
        TPages Pages;
        int More;
    } cases[] = {
        {"Counted", {{blank(first / 2) + a, {}}, {blank(first / 4) + b, {}}}, 2},
        {"ALaterListingTakesOneBack", {{a + " " + b, {}}, {"https://h.example/a.jpg", {"https://h.example/a.jpg"}}}, 1},
        {"PastTheFirstBytesWithSomethingToTellItStops", {{blank(first) + a, {}}, {b, {}}}, MoreImagesUncounted},
        {"APagePastTheBudgetIsReadInPart", {{a + blank(2 * first), {}}}, MoreImagesUncounted},
        {"NothingWithinTheBudget", {{blank(2 * first) + a, {}}}, 0},
        {"ASmallPageTheBudgetDoesNotCoverWaits", {{blank(first), {}}, {blank(first / 16) + a, {}}}, 0},
        {"TheBudgetGrowsWithWhatTheRunReads", growing, MoreImagesUncounted},
        {"ALinkTheBudgetCutsIsNotTaken", {{cutPage, {cutLink}}}, 0},
    };
    for (const auto& c : cases) {
        TMediaHint hint;
        for (const auto& [text, listed] : c.Pages) hint.ReadPage(text, listed);
        EXPECT_EQ(hint.MoreImages(), c.More) << c.Name;
    }
}

// A run of many pages, each listing new images and offering larger sizes of
// the previous page's: the file keeps every image after every page and ends
// with each at its largest, rewritten only now and then.
class MediaUpgradesTest : public MediaModeTest {
protected:
    static std::string Photo(int image, int size) {
        return "https://64.media.tumblr.com/h" + std::to_string(image) + "/p-" + std::to_string(image) + "/s" +
               std::to_string(size) + "x" + std::to_string(size) + "/f.jpg";
    }
    static constexpr int New = 5;       // images each page adds
    static constexpr int Upgraded = 2;  // of the previous page's, offered larger

    MediaUpgradesTest() {
        for (int page = 1; page <= Pages; ++page) {
            std::string text;
            for (int i = 0; i < New; ++i) text += "<img src=\"" + Photo(page * New + i, 100) + "\">\n";
            for (int i = 0; i < Upgraded && page > 1; ++i)
                text += "<img src=\"" + Photo((page - 1) * New + i, 200) + "\">\n";
            Web[Page(page)] = text;
        }
        View.Pages = std::to_string(Pages);
    }

    std::vector<std::string> Final(int pages) const {
        std::vector<std::string> links;
        for (int page = 1; page <= pages; ++page)
            for (int i = 0; i < New; ++i)
                links.push_back(Photo(page * New + i, i < Upgraded && page < pages ? 200 : 100));
        return links;
    }

    static constexpr int Pages = 300;
};

TEST_F(MediaUpgradesTest, EveryImageInTheFileAfterEveryPageAndRewritesFew) {
    struct TFileWatch : TMediaView {
        using TMediaView::TMediaView;
        std::string Name;
        ino_t Inode = 0;
        int Rewrites = 0;
        std::vector<std::size_t> LinesAfterPage;
        void PageDone(int, int, int) override {
            struct stat now {};
            ASSERT_EQ(::stat(Name.c_str(), &now), 0);
            Rewrites += now.st_ino != Inode;  // a rewrite renames a new file over the name
            Inode = now.st_ino;
            const std::string text = ReadFile(Name);
            LinesAfterPage.push_back(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        }
    } view{ResultFile};
    view.Name = ResultFile;
    view.Pages = std::to_string(Pages);
    HarvestPages(view, Options);

    for (int page = 1; page <= Pages; ++page) EXPECT_EQ(view.LinesAfterPage[page - 1], std::size_t(page * New));
    EXPECT_EQ(ReadFile(ResultFile), Lines(Final(Pages)));
    // Each rewrite waits for upgrades worth a quarter of the file, so their
    // number grows with the log of the pages (page 1 and 5 more here), not
    // with the pages.
    EXPECT_LE(view.Rewrites, 12);
    EXPECT_EQ(view.Replaced.size(), std::size_t((Pages - 1) * Upgraded));
}

TEST_F(MediaUpgradesTest, APipeGetsTheListOnceWholeAtTheEnd) {
    // What is written to a pipe stays written: a rewrite there would only add
    // the list again.
    const std::string fifo = Folder.File("list.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = ReadFile(fifo); });
    Options.ResultFile = fifo;
    HarvestPages(View, Options);
    reader.join();
    EXPECT_EQ(read, Lines(Final(Pages)));
}

TEST_F(MediaUpgradesTest, AStopBringsTheUpgradesSoFarIn) {
    std::atomic<bool> stop{false};
    Options.Stop = &stop;
    struct TStopAt : TMediaView {
        using TMediaView::TMediaView;
        std::atomic<bool>* Stop = nullptr;
        int Done = 0;
        void PageDone(int, int, int) override {
            if (++Done == 40) Stop->store(true);
        }
    } view{ResultFile};
    view.Stop = &stop;
    view.Pages = std::to_string(Pages);
    EXPECT_THROW(HarvestPages(view, Options), THarvestStopped);
    // Page 40's upgrades of page 39 are in; page 40's own images are not upgraded.
    EXPECT_EQ(ReadFile(ResultFile), Lines(Final(40)));
}

}  // namespace
}  // namespace gleanwright::testing
