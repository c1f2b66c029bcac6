// The harvest run on loopback: gleanwright's page loop (libcurl download,
// TRegExpr scan, filter, result file) over many generated blog pages, with the
// default rule (with and without its media-mode hint, also over pages where
// media mode finds nothing more, so that the hint reads all its budget), in media mode and
// through the blog's read API (50 posts an answer, as many answers as pages),
// beside the shell loop a user would otherwise write (curl per page into
// grep) over the first pages. The local server stands in as the proxy, so
// the real page addresses go out.
//
//   harvest_bench [PAGES [PAGE_BYTES [SHELL_PAGES [REPEATS]]]]
//   defaults: 1000 pages of 100000 bytes, 1000 for the shell, 3 rounds
#include <httplib.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ApiBlog.h"
#include "BenchProxy.h"
#include "Harvest.h"
#include "MediaLinks.h"
#include "ReadApi.h"
#include "TumblrPage.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr const char* Blog = "benchblog";
// Pages of the gallery's older addresses only, which the default rule lists
// whole: media mode finds nothing more there.
constexpr const char* PlainBlog = "plainbench";

// The generated listing's photos carry sized names ("name-s500x750/..."),
// where the link pattern stops at the hyphen, so few of them count. A gallery
// of image addresses in the service's older form, all of which count, gives
// every page about 100 links and lets the result file grow through the run.
constexpr int GalleryLinks = 100;
// Today's photos: each page shows this many new ones at a middle size and
// offers the previous page's at their largest, so that in media mode every
// page upgrades earlier links. The default rule stops at the hyphen in their
// paths and lists none of them.
constexpr int ModernPhotos = 50;

// Hex digits that depend only on seed.
struct THex {
    std::uint32_t State;
    std::string operator()(int digits) {
        std::string out;
        for (int i = 0; i < digits; ++i) {
            State = State * 1664525u + 1013904223u;
            out += "0123456789abcdef"[State >> 28];
        }
        return out;
    }
};

std::string ModernPhoto(int photo, const char* size) {
    THex hex{2166136261u ^ std::uint32_t(photo) * 16777619u};
    const std::string h1 = hex(20), h2 = hex(12) + "-" + hex(2), name = hex(16);
    return "https://64.media.tumblr.com/" + h1 + "/" + h2 + "/" + size + "/" + name + ".jpg";
}

std::string Gallery(int page, int modernPhotos = ModernPhotos) {
    std::string gallery = "<section class=\"gallery\">\n";
    THex hex{2166136261u ^ std::uint32_t(page)};
    for (int i = 0; i < GalleryLinks; ++i)
        gallery += "<img src=\"https://" + std::to_string(64 + 4 * (i % 4)) + ".media.tumblr.com/" + hex(32) +
                   "/tumblr_" + hex(19) + "_1280.jpg\" alt=\"\">\n";
    for (int i = 0; i < modernPhotos; ++i) {
        gallery += "<img src=\"" + ModernPhoto(page * ModernPhotos + i, "s500x750") + "\" alt=\"\">\n";
        if (page > 1)
            gallery += "<img src=\"" + ModernPhoto((page - 1) * ModernPhotos + i, "s1280x1920") + "\" alt=\"\">\n";
    }
    return gallery + "</section>\n";
}

std::string BenchPage(int page, std::size_t bytes) {
    const std::string gallery = Gallery(page);
    std::string listing = MakeTumblrPage(bytes > gallery.size() ? bytes - gallery.size() : 0, 1000u + std::uint32_t(page));
    const std::size_t main = listing.find("</main>");
    listing.insert(main == std::string::npos ? listing.size() : main, gallery);
    return listing;
}

// The plain blog's page: text without links, then the gallery's older
// addresses; made as it is asked for (filler: the same text for every page).
std::string PlainPage(int page, const std::string& filler) { return filler + Gallery(page, 0) + "</body></html>\n"; }

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// On a shared machine the time a run takes depends on the others; the CPU it
// uses much less so.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Notes when each page is done; the links themselves only count.
class TTimingView : public gleanwright::THarvestView {
public:
    TTimingView(int pages, std::string blog) : Pages(pages), BlogName(std::move(blog)) {}
    std::string BlogNameText() override { return BlogName; }
    std::string PageCountText() override { return std::to_string(Pages); }
    void AddLink(std::string_view) override {}
    void ShowCount(int count) override { Count = count; }
    void PageDone(int, int, int) override { Done.push_back(TClock::now()); }
    void ShowMediaHint(int more) override { Hint = more; }

    int Pages;
    std::string BlogName;
    int Count = 0;
    int Hint = 0;
    std::vector<TClock::time_point> Done;
};

struct TRunFigures {
    double Seconds = 0;
    double CpuSeconds = 0;  // the whole process's, the local server's included
    int Links = 0;
    int Hint = 0;
    std::uintmax_t FileBytes = 0;
    std::size_t FileLines = 0;
    double FirstMs = 0, LastMs = 0;  // median time per page around page 10 and at the end
    std::string Check;               // what the result file was found to hold
};

// The median time of the pages first..last (1-based, inclusive), in ms.
double MedianMs(const std::vector<double>& perPage, int first, int last) {
    first = std::max(first, 1);
    last = std::min<int>(last, int(perPage.size()));
    std::vector<double> span(perPage.begin() + first - 1, perPage.begin() + last);
    std::nth_element(span.begin(), span.begin() + span.size() / 2, span.end());
    return span[span.size() / 2] * 1000.0;
}

std::string ShellLoop(int pages, const std::string& out) {
    // What a user would type: one curl per page, grep -oE for the addresses
    // (the link pattern in POSIX terms), a second grep for the endings, and
    // the exclusions so that both sides list the same links.
    return "for p in $(seq 1 " + std::to_string(pages) + "); do "
           "curl -s \"http://" + Blog + ".tumblr.com/page/$p\" "
           "| grep -oE 'https?://[-A-Za-z0-9_.]+(:[0-9]+)?(/[A-Za-z0-9_/.]*(\\?[^[:space:]]+)?)?' "
           "| grep -iE '(jpg|gif|png|bmp)$' | grep -vF -e x.gif -e tumblr.com/avatar; "
           "done > '" + out + "'";
}

std::size_t LineCount(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// The result file's lines, without their CR LF.
std::vector<std::string> FileLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// Media mode's file: one line per image, each at the largest size the run
// offered (the last page's new photos were never offered larger).
std::string CheckMediaFile(const std::vector<std::string>& lines, int pages) {
    std::set<std::string> keys;
    std::size_t middle = 0, largest = 0;
    for (const std::string& line : lines) {
        keys.insert(gleanwright::IdentifyImage(line).Key);
        middle += line.find("/s500x750/") != std::string::npos;
        largest += line.find("/s1280x1920/") != std::string::npos;
    }
    const bool ok = keys.size() == lines.size() && middle == std::size_t(ModernPhotos) &&
                    largest == std::size_t(pages - 1) * ModernPhotos;
    return ok ? "one line per image, each at its largest" : "NOT one line per image at its largest";
}

// The API's run: every image of the blog once, at its largest, in post order.
std::string CheckApiFile(const std::vector<std::string>& lines, const std::vector<std::string>& images) {
    return lines == images ? "every image once, at its largest" : "NOT every image once at its largest";
}

TRunFigures Median(std::vector<TRunFigures> runs) {
    std::sort(runs.begin(), runs.end(), [](const TRunFigures& a, const TRunFigures& b) { return a.Seconds < b.Seconds; });
    return runs[runs.size() / 2];
}

enum class TRunKind { Bare, Plain, Media, Api };

TRunFigures TimedRun(int pages, const std::string& resultFile, TRunKind kind,
                     const std::vector<std::string>& apiImages, const char* blog = Blog) {
    TTimingView view(pages, blog);
    gleanwright::THarvestOptions options;
    options.ResultFile = resultFile;
    options.MediaMode = kind == TRunKind::Media;
    options.MediaHint = kind != TRunKind::Bare;
    options.ReadApi = kind == TRunKind::Api;
    const double cpuStart = CpuSeconds();
    const auto start = TClock::now();
    gleanwright::HarvestPages(view, options);
    TRunFigures figures;
    figures.Seconds = Seconds(TClock::now() - start);
    figures.CpuSeconds = CpuSeconds() - cpuStart;
    std::vector<double> perPage;
    auto previous = start;
    for (auto done : view.Done) {
        perPage.push_back(Seconds(done - previous));
        previous = done;
    }
    figures.Links = view.Count;
    figures.Hint = view.Hint;
    figures.FileBytes = std::filesystem::file_size(resultFile);
    figures.FileLines = LineCount(resultFile);
    figures.FirstMs = MedianMs(perPage, 1, 20);
    figures.LastMs = MedianMs(perPage, pages - 19, pages);
    if (kind == TRunKind::Media) figures.Check = CheckMediaFile(FileLines(resultFile), pages);
    if (kind == TRunKind::Api) figures.Check = CheckApiFile(FileLines(resultFile), apiImages);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::size_t pageBytes = argc > 2 ? std::size_t(std::atol(argv[2])) : 100000;
    if (pages < 20) {
        std::fprintf(stderr, "harvest_bench: at least 20 pages\n");
        return 2;
    }

    std::fprintf(stderr, "Generating %d pages of about %zu bytes...\n", pages, pageBytes);
    std::vector<std::string> site(pages);
    std::size_t totalBytes = 0;
    for (int p = 0; p < pages; ++p) {
        site[p] = BenchPage(p + 1, pageBytes);
        totalBytes += site[p].size();
    }

    // The same number of API answers, made as they are asked for.
    const gleanwright::testing::TApiBlog apiBlog(Blog, pages * gleanwright::ApiPostsPerAnswer);
    const std::vector<std::string> apiImages = apiBlog.LargestImages();

    httplib::Server server;
    server.set_keep_alive_max_count(pages * 8);
    server.set_tcp_nodelay(true);
    const std::string prefix = std::string("http://") + Blog + ".tumblr.com/page/";
    const std::string apiPrefix = std::string("http://") + Blog + ".tumblr.com/api/read/json?";
    const std::string plainPrefix = std::string("http://") + PlainBlog + ".tumblr.com/page/";
    std::string filler = "<html><body>\n";
    while (filler.size() + Gallery(1, 0).size() < pageBytes)
        filler += "<p>A caption of a post, with no link in it, as long as a line of text is.</p>\n";
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string& url = request.target;
        if (url.rfind(apiPrefix, 0) == 0) {
            const std::size_t start = url.find("start=");
            const int first = start == std::string::npos ? 0 : std::atoi(url.c_str() + start + 6);
            response.set_content(apiBlog.Answer(first), "application/octet-stream");
            return;
        }
        if (url.rfind(plainPrefix, 0) == 0) {
            const int p = std::atoi(url.c_str() + plainPrefix.size());
            if (p >= 1 && p <= pages) return response.set_content(PlainPage(p, filler), "application/octet-stream");
        }
        const int p = url.rfind(prefix, 0) == 0 ? std::atoi(url.c_str() + prefix.size()) : 0;
        if (p < 1 || p > pages) {
            response.status = 404;
            return;
        }
        // A type the server does not compress: both sides then get the same
        // plain bytes, and the figures measure the clients, not brotli.
        response.set_content(site[p - 1], "application/octet-stream");
    });
    std::thread serverThread = ServeAsProxy(server);

    std::string dir = (std::filesystem::temp_directory_path() / "gleanwright-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;

    // Gleanwright's own runs: the default rule (with its media-mode hint), then media mode.
    // Interleaved repetitions, so that a slow spell of the shared machine
    // falls on every run alike; each run's figures are those of its median time.
    const int repeats = std::max(1, argc > 4 ? std::atoi(argv[4]) : 3);
    std::vector<TRunFigures> bares, plains, medias, apis, plainBares, plainPlains;
    for (int r = 0; r < repeats; ++r) {
        std::fprintf(stderr, "Round %d of %d...\n", r + 1, repeats);
        bares.push_back(TimedRun(pages, dir + "/bare.txt", TRunKind::Bare, apiImages));
        plains.push_back(TimedRun(pages, dir + "/plain.txt", TRunKind::Plain, apiImages));
        medias.push_back(TimedRun(pages, dir + "/media.txt", TRunKind::Media, apiImages));
        apis.push_back(TimedRun(pages, dir + "/api.txt", TRunKind::Api, apiImages));
        plainBares.push_back(TimedRun(pages, dir + "/plain-bare.txt", TRunKind::Bare, apiImages, PlainBlog));
        plainPlains.push_back(TimedRun(pages, dir + "/plain-plain.txt", TRunKind::Plain, apiImages, PlainBlog));
    }
    const TRunFigures bare = Median(bares), plain = Median(plains), media = Median(medias), api = Median(apis);
    const TRunFigures plainBare = Median(plainBares), plainPlain = Median(plainPlains);

    // The shell loop.
    const std::string shellOut = dir + "/shell.txt";
    const auto shellStart = TClock::now();
    // A process or three per page: a thousand pages tell its rate.
    const int shellPages = std::min(pages, argc > 3 ? std::atoi(argv[3]) : 1000);
    const int shellStatus = std::system(ShellLoop(shellPages, shellOut).c_str());
    const double shellSeconds = Seconds(TClock::now() - shellStart);
    const std::size_t shellLinks = LineCount(shellOut);
    const std::uintmax_t shellBytes = std::filesystem::file_size(shellOut);

    server.stop();
    serverThread.join();
    std::filesystem::remove_all(dir);

    std::printf("Harvest over loopback: %d pages, %.1f KB a page on average (%.1f MB in all), median of %d rounds\n\n",
                pages, double(totalBytes) / pages / 1000.0, double(totalBytes) / 1e6, repeats);
    std::printf("| Run | Seconds | CPU seconds | Pages/s | MB/s | Links | File |\n|---|---:|---:|---:|---:|---:|---:|\n");
    auto row = [&](const char* name, const TRunFigures& run) {
        std::printf("| %s | %.2f | %.2f | %.0f | %.1f | %d | %.1f MB |\n", name, run.Seconds, run.CpuSeconds,
                    pages / run.Seconds, double(totalBytes) / 1e6 / run.Seconds, run.Links,
                    double(run.FileBytes) / 1e6);
    };
    row("gleanwright, default rule without the hint", bare);
    row("gleanwright, default rule", plain);
    row("gleanwright --media", media);
    row("gleanwright --api (answers of 50 posts)", api);
    row("gleanwright, default rule without the hint, where media mode finds nothing more", plainBare);
    row("gleanwright, default rule, where media mode finds nothing more", plainPlain);
    std::printf("| shell loop (curl + grep), the first %d pages | %.2f | | %.0f | | %zu | %.1f MB |\n", shellPages,
                shellSeconds, shellPages / shellSeconds, shellLinks, double(shellBytes) / 1e6);
    if (shellStatus != 0) std::printf("(the shell loop failed)\n");
    std::printf("\nMedia mode against the default rule: %.2fx the time, %.2fx the CPU (without the hint: %.2fx, %.2fx)\n",
                media.Seconds / plain.Seconds, media.CpuSeconds / plain.CpuSeconds, media.Seconds / bare.Seconds,
                media.CpuSeconds / bare.CpuSeconds);
    std::printf("The default rule with its hint: %.2fx the time, %.2fx the CPU of the rule alone; where media mode "
                "finds nothing more, %.2fx, %.2fx\n",
                plain.Seconds / bare.Seconds, plain.CpuSeconds / bare.CpuSeconds,
                plainPlain.Seconds / plainBare.Seconds, plainPlain.CpuSeconds / plainBare.CpuSeconds);
    std::printf("Media mode's file: %zu lines, %s\n", media.FileLines, media.Check.c_str());
    std::printf("The API's file: %zu lines, %s\n", api.FileLines, api.Check.c_str());
    if (plain.Hint == gleanwright::MoreImagesUncounted)
        std::printf("The default rule's hint: media mode finds more images (not counted)\n");
    else
        std::printf("The default rule's hint: media mode finds %d more images\n", plain.Hint);
    std::printf("\nTime per page (median of 20 pages):\n");
    std::printf("| Run | around page 10 | around page %d |\n|---|---:|---:|\n", pages);
    std::printf("| default rule without the hint | %.2f ms | %.2f ms |\n", bare.FirstMs, bare.LastMs);
    std::printf("| default rule | %.2f ms | %.2f ms |\n", plain.FirstMs, plain.LastMs);
    std::printf("| media mode | %.2f ms | %.2f ms |\n", media.FirstMs, media.LastMs);
    std::printf("| the API (answers) | %.2f ms | %.2f ms |\n", api.FirstMs, api.LastMs);
    return 0;
}
