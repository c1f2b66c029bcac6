// Images at their original size: which addresses are capped, what an image
// page names, and the lookups of a run over the local server standing in as
// the proxy, where the service's image pages are fixtures written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "Harvest.h"
#include "OriginalLookups.h"
#include "OriginalSize.h"
#include "TempFolder.h"
#include "TestServer.h"

namespace gleanwright::testing {
namespace {

// An image of the modern shape on a media host, at a size.
std::string Image(const std::string& id, const std::string& size) {
    // The id goes into three parts of the path, so images of two ids differ in more than the size.
    // Plain http, because a proxy is sent the whole address of such a request, while for https it
    // would only be asked for a tunnel to the host.
    return "http://64.media.tumblr.com/h" + id + "/k" + id + "-b1/" + size + "/" + id + ".jpg";
}
std::string Capped(const std::string& id) { return Image(id, "s2048x3072"); }
// The lookup swaps the size segment for one fixed segment, so both capped sizes of an id give the
// same address. The address comes from the code under test; its exact form is checked against
// literals in CappedAddressesAndTheirLookup.
std::string LookupOf(const std::string& id, const std::string& size = "s2048x3072") {
    return OriginalLookupAddress(Image(id, size));
}
std::string Original(const std::string& id) { return Image(id, "s3840x5760"); }

// Slashes escaped, as the service's JSON has them.
std::string Escaped(const std::string& text) {
    std::string escaped;
    // Only slashes are escaped, so the text must hold no quotes, backslashes or control
    // characters, or the JSON built from it would break.
    for (const char c : text) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}
// The image page's state: its sizes, as imageResponse lists them.
std::string StateOf(const std::vector<std::pair<std::string, int>>& sizes) {
    std::string list;
    // The sizes keep the order given, which lets a case put the widest anywhere. The height
    // follows from the width as in the size segments: 2048 gives 3072, 3840 gives 5760, 640 gives
    // 960.
    for (const auto& [url, width] : sizes)
        list += std::string(list.empty() ? "" : ",") + "{\"url\":\"" + Escaped(url) + "\",\"width\":" +
                std::to_string(width) + ",\"height\":" + std::to_string(width * 3 / 2) + "}";
    return "{\"isLoggedIn\":{\"isLoggedIn\":false},\"ImageUrlPage\":{\"photo\":{\"imageResponse\":[" + list + "]}}}";
}
std::string ScriptState(const std::string& state) {
    return "<!doctype html><html><head><script type=\"application/json\" id=\"___INITIAL_STATE___\">" + state +
           "</script></head><body></body></html>";
}
// The older form, with a bare undefined in it.
std::string AssignedState(const std::string& state) {
    // The state's opening brace is cut off and written again before csrfToken, so the state must
    // be a non-empty object. A bare undefined is not JSON, so a strict parser refuses this text as
    // it stands.
    return "<html><body><script>window['___INITIAL_STATE___'] = {\"csrfToken\":undefined," + state.substr(1) +
           ";</script></body></html>";
}
std::string ImagePage(const std::string& id) {
    // The widest size stands in the middle: taking the first or the last entry would both give a
    // wrong answer.
    return ScriptState(StateOf({{Capped(id), 2048}, {Original(id), 3840}, {Image(id, "s640x960"), 640}}));
}

TEST(OriginalSizeTest, CappedAddressesAndTheirLookup) {
    struct TCase {
        std::string Address;
        std::string Lookup;  // empty: not capped
    };
    // Both 2048 and 1280 wide count as capped, 640 does not. Where there is a lookup, only the
    // size segment changes: host, file name, extension and query stay as they were.
    for (const TCase& c : {
             TCase{"https://64.media.tumblr.com/a1/b2-c3/s2048x3072/d4.jpg",
                   "https://64.media.tumblr.com/a1/b2-c3/s99999x99999/d4.jpg"},
             TCase{"https://66.media.tumblr.com/a1/b2-c3/s1280x1920/d4.pnj?x=1",
                   "https://66.media.tumblr.com/a1/b2-c3/s99999x99999/d4.pnj?x=1"},
             TCase{"https://64.media.tumblr.com/a1/b2-c3/s640x960/d4.jpg", ""},
             TCase{"https://64.media.tumblr.com/a1/b2-c3/s2048x3072_c1/d4.jpg", ""},  // a crop
             TCase{"https://64.media.tumblr.com/0d0c0b0a/tumblr_abc_1280.jpg", ""},  // the old shape
             TCase{"https://images.example.net/a1/b2-c3/s2048x3072/d4.jpg", ""},     // not the service's
         }) {
        EXPECT_EQ(IsCappedAddress(c.Address), !c.Lookup.empty()) << c.Address;
        if (!c.Lookup.empty()) {
            EXPECT_EQ(OriginalLookupAddress(c.Address), c.Lookup);
        }
    }
}

TEST(OriginalSizeTest, WhatAnImagePageNames) {
    const std::string img = "<img alt=\"\" src=\"" + Original("a") + "\">";
    struct TCase {
        std::string Why;
        std::string Page;
        std::string Original;  // empty: none
    };
    // In the third case the image zz comes first and is wider (4000 against 3840), and the capped
    // address of a comes last, so neither position nor width alone finds the answer; the image
    // must also be the one asked for. The last case has a state that ends in mid-object, which
    // must fall through to the image tag instead of ending the search.
    for (const TCase& c : {
             TCase{"the widest of the state, not the first", ImagePage("a"), Original("a")},
             TCase{"the older form with undefined",
                   AssignedState(StateOf({{Original("a"), 3840}, {Capped("a"), 2048}})), Original("a")},
             TCase{"no state: the image's <img src>",
                   "<p><img src='" + Image("zz", "s4000x6000") + "'>" + img + "<img src=\"" + Capped("a") + "\">",
                   Original("a")},
             TCase{"an <img src> of another image only", "<img src=\"" + Original("b") + "\">", ""},
             TCase{"the state names the capped address only", ScriptState(StateOf({{Capped("a"), 2048}})), ""},
             TCase{"neither", "<html><body>Not found</body></html>", ""},
             TCase{"a broken state, and the image's <img src>",
                   "<script id=\"___INITIAL_STATE___\">{\"ImageUrlPage\":</script>" + img, Original("a")},
         }) {
        const std::optional<std::string> found = OriginalFromImagePage(c.Page, Capped("a"));
        EXPECT_EQ(found.value_or(""), c.Original) << c.Why;
    }
}

// A site of fixed answers: an address to its status and body, or to a
// redirect ("->"); anything else is 404.
class OriginalLookupsTest : public ::testing::Test {
protected:
    struct TAnswer {
        int Status = 200;
        std::string Body;
    };
    std::vector<TServedRequest> Lookups() const {
        std::vector<TServedRequest> lookups;
        // The address a lookup redirects to does not hold the size segment, so a lookup that is
        // followed to its image page still counts once, and theme pages do not count.
        for (const TServedRequest& request : Server.Requests())
            if (request.Url.find(OriginalSizeSegment) != std::string::npos) lookups.push_back(request);
        return lookups;
    }
    std::vector<std::string> LookupUrls() const {
        std::vector<std::string> urls;
        for (const TServedRequest& request : Lookups()) urls.push_back(request.Url);
        return urls;
    }
    // id's lookup goes on to its image page.
    void ServeImagePage(const std::string& id, const std::string& page) {
        // Two entries are needed, since the redirect's target is asked for as a request of its own
        // and would otherwise be a 404.
        Site[LookupOf(id)] = {302, "http://www.tumblr.com/someblog/" + id + "/image"};
        Site["http://www.tumblr.com/someblog/" + id + "/image"] = {200, page};
    }

    // Declared before Server, whose handler reads it, so it is built first and destroyed last. The
    // handler takes no lock: fill the map before the first request goes out.
    std::map<std::string, TAnswer> Site;
    TTestServer Server{[this](const std::string& url, httplib::Response& response) {
        const auto found = Site.find(url);
        // Tests rely on this default: an image whose lookup has no entry here is one the service
        // does not know.
        if (found == Site.end()) {
            response.status = 404;
        } else if (found->second.Status == 302) {
            response.set_redirect(found->second.Body);
        } else {
            response.status = found->second.Status;
            response.set_content(found->second.Body, "text/html");
        }
    }};
    // Takes the address of the running server, so it has to stay below Server.
    TProxyEnv Proxy{Server.Address()};
    TTempFolder Folder;
};

TEST_F(OriginalLookupsTest, NoneForImagesAtTheirOriginalSize) {
    ServeImagePage("a", ImagePage("a"));
    ServeImagePage("b", ImagePage("b"));
    TOriginalLookups lookups({}, Folder.File("image.tmp"), std::chrono::milliseconds(0));
    // The first argument is the list index of the page's first link, so b, third here, is found at
    // 5 + 2 = 7. The last argument names a, which is then not looked up although its image page
    // would give an original; c is not capped.
    lookups.AddPage(5, {Capped("a"), Image("c", "s640x960"), Capped("b")}, {Capped("a")});

    const TOriginalFinds finds = lookups.Finish(nullptr);
    EXPECT_EQ(LookupUrls(), std::vector<std::string>{LookupOf("b")});
    EXPECT_EQ(finds.Found, (std::vector<std::pair<int, std::string>>{{7, Original("b")}}));
    EXPECT_FALSE(finds.GaveUp);
}

TEST_F(OriginalLookupsTest, ThreeRateLimitsInARowEndTheLookups) {
    // 429, 429, then a 404, which breaks the row; then three 429s in a row.
    for (const std::string id : {"a", "b", "d", "e", "f"}) Site[LookupOf(id)] = {429, "Slow down"};
    // The lookup of g would succeed, so its absence from the requests below shows that the lookups
    // ended and did not merely fail.
    ServeImagePage("g", ImagePage("g"));
    TOriginalLookups lookups({}, Folder.File("image.tmp"), std::chrono::milliseconds(0));
    // c has no entry and gets the 404. The row runs 1, 2 for a and b, back to 0 at c, then 1, 2, 3
    // for d, e and f, so six of the seven are asked.
    lookups.AddPage(0, {Capped("a"), Capped("b"), Capped("c"), Capped("d"), Capped("e"), Capped("f"), Capped("g")});

    const TOriginalFinds finds = lookups.Finish(nullptr);
    EXPECT_EQ(LookupUrls(), (std::vector<std::string>{LookupOf("a"), LookupOf("b"), LookupOf("c"), LookupOf("d"),
                                                      LookupOf("e"), LookupOf("f")}));
    EXPECT_TRUE(finds.Found.empty());
    EXPECT_TRUE(finds.GaveUp);
    // Said once; and later pages ask for nothing more.
    lookups.AddPage(7, {Capped("g")});
    // The second Finish reports false although the lookups are still ended: the flag tells of
    // giving up once, and the request count stays at 6.
    EXPECT_FALSE(lookups.Finish(nullptr).GaveUp);
    EXPECT_EQ(Lookups().size(), 6u);
}

TEST_F(OriginalLookupsTest, AStopEndsTheWaitForTheLookups) {
    std::atomic<bool> stop{true};
    // With 30 seconds between lookups the second cannot have gone out yet, so at most one request
    // is seen, and Finish has to drop what waits for Pending to be 0.
    TOriginalLookups lookups({}, Folder.File("image.tmp"), std::chrono::seconds(30));
    lookups.AddPage(0, {Capped("a"), Capped("b")});
    lookups.Finish(&stop);
    EXPECT_EQ(lookups.Pending(), 0);
    EXPECT_LE(Lookups().size(), 1u);
}

// A run of theme pages in media mode, its images looked up at their original size.
class TRunView : public THarvestView {
public:
    std::vector<std::string> Links;
    std::vector<std::string> Notes;
    std::vector<std::string> FileAfterPage;
    std::string ResultFile;

    std::string BlogNameText() override { return "someblog"; }
    std::string PageCountText() override { return "2"; }
    void AddLink(std::string_view link) override { Links.emplace_back(link); }
    // Replaces in place, so Links ends as the user would see the list; at() throws if the run
    // gives an index that was never added.
    void ReplaceLink(int index, std::string_view link) override { Links.at(std::size_t(index)) = link; }
    void ShowCount(int) override {}
    void ShowNote(std::string_view note) override { Notes.emplace_back(note); }
    // Read between pages, while the run goes on, so it shows what an interruption at that point
    // would leave in the file.
    void PageDone(int, int, int) override { FileAfterPage.push_back(ReadFile(ResultFile)); }
};

class OriginalSizeRunTest : public OriginalLookupsTest {
protected:
    OriginalSizeRunTest() {
        // The view reads the same file the run writes, so both paths are set together.
        Options.ResultFile = View.ResultFile = Folder.File("result.txt");
        Options.MediaMode = true;
        Options.OriginalSize = true;
    }
    void ServePages(const std::vector<std::string>& one, const std::vector<std::string>& two) {
        // Two pages, to match PageCountText. An empty list still gives a page with status 200, so
        // the run does not fail on it.
        for (const auto& [page, images] : {std::pair{1, one}, std::pair{2, two}}) {
            std::string html = "<html><body>";
            for (const std::string& image : images) html += "<img src=\"" + image + "\">";
            Site["http://someblog.tumblr.com/page/" + std::to_string(page)] = {200, html + "</body></html>"};
        }
    }
    static std::string Lines(const std::vector<std::string>& links) {
        std::string text;
        for (const std::string& link : links) text += link + "\r\n";
        return text;
    }

    TRunView View;
    THarvestOptions Options;
};

TEST_F(OriginalSizeRunTest, EachCappedImageLookedUpOnceAndListedAtItsOriginal) {
    // a is on both pages but must be listed and looked up once; b and e are capped at the smaller
    // size, and c is not capped. Six images thus give five links and four lookups.
    ServePages({Capped("a"), Image("b", "s1280x1920"), Image("c", "s640x960")},
               {Capped("d"), Image("e", "s1280x1920"), Capped("a")});
    ServeImagePage("a", ImagePage("a"));
    // b's lookup is 404; d's page has no state, only the image; e's names none.
    ServeImagePage("d", "<html><img src=\"" + Original("d") + "\"></html>");
    // Registered under the default size, yet it answers for e at s1280x1920 too, as both have the
    // same lookup address.
    ServeImagePage("e", "<html><body>This image is gone.</body></html>");
    HarvestPages(View, Options);

    const std::vector<std::string> listed = {Original("a"), Image("b", "s1280x1920"), Image("c", "s640x960"),
                                             Original("d"), Image("e", "s1280x1920")};
    EXPECT_EQ(View.Links, listed);
    EXPECT_EQ(ReadFile(Options.ResultFile), Lines(listed));
    // The first page was in the file after it, lookups or not.
    ASSERT_FALSE(View.FileAfterPage.empty());
    // Page 1 is written with the capped address of a, so links are not held back until their
    // lookups are answered; the original replaces it later.
    EXPECT_EQ(View.FileAfterPage[0], Lines({Capped("a"), Image("b", "s1280x1920"), Image("c", "s640x960")}));

    const std::vector<TServedRequest> lookups = Lookups();
    EXPECT_EQ(LookupUrls(), (std::vector<std::string>{LookupOf("a"), LookupOf("b", "s1280x1920"), LookupOf("d"),
                                                      LookupOf("e", "s1280x1920")}));
    for (std::size_t i = 0; i < lookups.size(); ++i) {
        // The lookup asks for a page and not for an image, which the Accept header has to say.
        EXPECT_EQ(lookups[i].Accept, "text/html") << lookups[i].Url;
        // One a second, as the server saw them (a little less for the way there).
        if (i > 0) {
            EXPECT_GE(lookups[i].Arrived - lookups[i - 1].Arrived, std::chrono::milliseconds(900)) << i;
        }
    }
}

TEST_F(OriginalSizeRunTest, ThreeRateLimitsInARowSaidOnce) {
    // The limits for a and b come from page 1 and the third from page 2, so the row is counted
    // across pages. d is then not asked for, and all four links stay as the pages gave them.
    ServePages({Capped("a"), Capped("b")}, {Capped("c"), Capped("d")});
    for (const std::string id : {"a", "b", "c", "d"}) Site[LookupOf(id)] = {429, "Slow down"};
    HarvestPages(View, Options);

    EXPECT_EQ(Lookups().size(), 3u);
    EXPECT_EQ(std::count(View.Notes.begin(), View.Notes.end(), OriginalLookupsLimitedNote), 1);
    EXPECT_EQ(View.Links, (std::vector<std::string>{Capped("a"), Capped("b"), Capped("c"), Capped("d")}));
}

TEST_F(OriginalSizeRunTest, NothingLookedUpWithoutMediaMode) {
    ServePages({Capped("a")}, {});
    // The lookup would succeed if it were made, so the absence of requests is due to the mode
    // alone.
    ServeImagePage("a", ImagePage("a"));
    Options.MediaMode = false;
    HarvestPages(View, Options);
    EXPECT_TRUE(Lookups().empty());
    // The two theme pages are all the server was asked for.
    EXPECT_EQ(Server.Urls().size(), 2u);
}

}  // namespace
}  // namespace gleanwright::testing
