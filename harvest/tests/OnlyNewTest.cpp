// Runs a user repeats with --new: the result file is the memory, the run
// ends after the first page that brings nothing it does not hold, and the
// file then holds the new links first, then what it held; over the local
// server standing in as the proxy.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "ApiBlog.h"
#include "FixedSite.h"
#include "TempFolder.h"

namespace gleanwright::testing {
namespace {

const std::string Blog = "http://someblog.tumblr.com";
std::string Page(int n) { return Blog + "/page/" + std::to_string(n); }
std::string Api(int start) { return Blog + "/api/read/json?num=50&start=" + std::to_string(start); }
std::string Image(int post) { return "http://a.example/" + std::to_string(post) + ".jpg"; }

// A theme page showing these posts, each with its image.
std::string ThemePage(const std::vector<int>& posts) {
    std::string html;
    for (int post : posts)
        html += "<a href=\"/post/" + std::to_string(post) + "\"><img src=\"" + Image(post) + "\"></a>\n";
    return html;
}

void WriteFile(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::vector<std::string> Images(const std::vector<int>& posts) {
    std::vector<std::string> images;
    for (int post : posts) images.push_back(Image(post));
    return images;
}

class OnlyNewTest : public ::testing::Test {
protected:
    OnlyNewTest() {
        Options.ResultFile = Folder.File("result.txt");
        Options.OnlyNew = true;
        Options.AllPages = true;
    }
    // The run's error, the addresses it asked for and what its view listed.
    std::string Run() {
        View = TListView();
        const std::size_t before = Server.Urls().size();
        std::string error = "(no error)";
        try {
            HarvestPages(View, Options);
        } catch (const THarvestError& e) {
            error = e.what();
        }
        const std::vector<std::string> all = Server.Urls();
        Asked.assign(all.begin() + long(before), all.end());
        return error;
    }

    TFixedSite Fixed;
    std::map<std::string, std::string>& Site = Fixed.Pages;
    TTestServer& Server = Fixed.Server;
    TTempFolder Folder;
    TListView View;
    THarvestOptions Options;
    std::vector<std::string> Asked;
};

TEST_F(OnlyNewTest, ABlogThatGainedPostsIsReadToThePageThatShowsItIsDone) {
    // The first run has no file yet: it reads the whole blog.
    Site = {{Page(1), ThemePage({6, 5})}, {Page(2), ThemePage({4, 3})}, {Page(3), ThemePage({2, 1})},
            {Page(4), ThemePage({})}};
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(Asked, (std::vector<std::string>{Page(1), Page(2), Page(3), Page(4)}));
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(Images({6, 5, 4, 3, 2, 1})));

    // Three posts later, with an old post pinned on top of page 1.
    Site = {{Page(1), ThemePage({1, 9, 8})}, {Page(2), ThemePage({7, 6})}, {Page(3), ThemePage({5, 4})},
            {Page(4), ThemePage({3, 2})}, {Page(5), ThemePage({1})}};
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(Asked, (std::vector<std::string>{Page(1), Page(2), Page(3)}));
    EXPECT_EQ(View.Links, Images({9, 8, 7}));
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(Images({9, 8, 7, 6, 5, 4, 3, 2, 1})));
    EXPECT_EQ(View.Notes, std::vector<std::string>{"3 new links; stopped at page 3 because " + Options.ResultFile +
                                                   " already held it."});

    // Nothing new: page 1 ends the run and the file stays as it was.
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(Asked, std::vector<std::string>{Page(1)});
    EXPECT_TRUE(View.Links.empty());
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(Images({9, 8, 7, 6, 5, 4, 3, 2, 1})));
}

TEST_F(OnlyNewTest, AnInterruptedRunLeavesTheFileWholeWithThePagesRead) {
    for (const bool firstFails : {false, true}) {
        SCOPED_TRACE(firstFails ? "page 1 fails" : "page 3 fails");
        WriteFile(Options.ResultFile, Lines(Images({2, 1})));
        Site = {{Page(2), ThemePage({4, 3})}};  // no page 3: it fails
        if (!firstFails) Site[Page(1)] = ThemePage({6, 5});
        EXPECT_NE(Run(), "(no error)");
        EXPECT_EQ(ReadFile(Options.ResultFile),
                  Lines(firstFails ? Images({2, 1}) : Images({6, 5, 4, 3, 2, 1})));
    }
}

TEST_F(OnlyNewTest, AnImageTheFileHoldsSmallerIsUpgradedInPlaceThroughTheApi) {
    const TApiBlog blog("someblog", 120);
    for (int start : {0, 50, 100}) Site[Api(start)] = blog.Answer(start);
    Options.ReadApi = true;
    std::vector<std::string> old = blog.LargestImages();
    const std::vector<std::string> fresh(old.begin(), old.begin() + 3);
    old.erase(old.begin(), old.begin() + 3);
    std::vector<std::string> held = old;
    ASSERT_TRUE(held[0].ends_with("_1280.jpg"));
    held[0].replace(held[0].size() - 9, 9, "_500.jpg");
    WriteFile(Options.ResultFile, Lines(held));

    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(Asked, (std::vector<std::string>{Api(0), Api(50)}));
    EXPECT_EQ(View.Links, fresh);
    std::vector<std::string> whole = fresh;
    whole.insert(whole.end(), old.begin(), old.end());
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(whole));
}

TEST_F(OnlyNewTest, AWeeklyRunOfALargeBlogAsksForTheAnswersWithNewPostsAndOneMore) {
    // 20,000 posts, 50 of them new since the file was written.
    const TApiBlog blog("someblog", 20050);
    for (int start = 0; start < 20050; start += 50) Site[Api(start)] = blog.Answer(start);
    Options.ReadApi = true;
    Options.Jobs = 4;
    const std::vector<std::string> all = blog.LargestImages();
    const std::size_t fresh = blog.LargestImages().size() - TApiBlog("someblog", 20000).LargestImages().size();
    WriteFile(Options.ResultFile, Lines({all.begin() + long(fresh), all.end()}));
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(Asked, (std::vector<std::string>{Api(0), Api(50)}));
    EXPECT_EQ(View.Links, std::vector<std::string>(all.begin(), all.begin() + long(fresh)));
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(all));

    // Without --new the whole blog is read again.
    Options.OnlyNew = false;
    EXPECT_EQ(Run(), "(no error)");
    EXPECT_EQ(Asked.size(), 401u);
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(all));
}

}  // namespace
}  // namespace gleanwright::testing
