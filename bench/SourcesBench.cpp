// One blog read whole through each source, in media mode, against the local
// server standing in as the proxy: its theme pages (10 posts a page, to the
// first page past the end), the read API (50 posts an answer) and the web
// app (its page, then the API's answers by cursor, 20 posts each). Prints
// the requests each made and the time each took.
//
//   sources_bench [POSTS [JOBS]]   defaults: 1000 posts, 1 job
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "ApiBlog.h"
#include "Harvest.h"
#include "ReadApi.h"
#include "TempFolder.h"
#include "TestServer.h"
#include "WebBlog.h"

namespace {

using namespace gleanwright;
using namespace gleanwright::testing;

constexpr int PostsPerThemePage = 10;

class TQuietView : public THarvestView {
public:
    std::string BlogNameText() override { return "benchblog"; }
    std::string PageCountText() override { return "all"; }
    void AddLink(std::string_view) override { ++Links; }
    void ShowCount(int) override {}
    int Links = 0;
};

std::string ThemePage(int page, int posts) {
    std::string html = "<html><body>";
    for (int i = (page - 1) * PostsPerThemePage; i < std::min(posts, page * PostsPerThemePage); ++i)
        html += "<article><a href=\"/post/" + std::to_string(800000 + i) + "\">post</a><img src=\"https://"
                "64.media.tumblr.com/h" + std::to_string(i) + "/k" + std::to_string(i) + "/s1280x1920/p.jpg\">"
                "</article>";
    return html + "</body></html>";
}

}  // namespace

int main(int argc, char** argv) {
    const int posts = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int jobs = argc > 2 ? std::atoi(argv[2]) : 1;
    std::map<std::string, std::string> site;
    for (int page = 1; page <= posts / PostsPerThemePage + 1; ++page)
        site["http://benchblog.tumblr.com/page/" + std::to_string(page)] = ThemePage(page, posts);
    const TApiBlog api("benchblog", posts);
    for (int start = 0; start < posts; start += ApiPostsPerAnswer)
        site[ApiAddress("benchblog", "", start)] = api.Answer(start);
    const TWebBlog web("benchblog", posts);
    site["http://www.tumblr.com/benchblog"] = web.AppPage();
    for (int k = 2; k <= web.Answers(); ++k) site[web.AnswerUrl(k)] = web.Answer(k);

    TTestServer server(
        [&site](const std::string& url, httplib::Response& response) {
            const auto found = site.find(url);
            if (found == site.end()) return void(response.status = 404);
            response.set_content(found->second, "text/html");
        },
        true);
    TProxyEnv proxy(server.Address());
    TTempFolder folder;
    std::printf("%d posts, %d job(s)\n%-16s %9s %7s %9s\n", posts, jobs, "source", "requests", "links", "seconds");
    for (const auto& [name, source] : {std::pair("theme pages", TSourceChoice::ThemePages),
                                       std::pair("read API", TSourceChoice::ReadApi),
                                       std::pair("web app", TSourceChoice::WebApp)}) {
        THarvestOptions options;
        options.MediaMode = true;
        options.AllPages = true;
        options.Source = source;
        options.Jobs = jobs;
        options.ResultFile = folder.File("result.txt");
        TQuietView view;
        const std::size_t before = server.Requests().size();
        const auto start = std::chrono::steady_clock::now();
        try {
            HarvestPages(view, options);
        } catch (const THarvestError& e) {
            std::printf("%s failed: %s\n", name, e.what());
            return 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-16s %9zu %7d %9.3f\n", name, server.Requests().size() - before, view.Links, seconds);
    }
    return 0;
}
