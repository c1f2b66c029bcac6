// The harvest run on loopback: gleanwright's page loop (libcurl download,
// TRegExpr scan, filter, result file) over many generated blog pages, beside
// the shell loop a user would otherwise write (curl per page into grep). The
// local server stands in as the proxy, so the real page addresses go out.
//
//   harvest_bench [PAGES [PAGE_BYTES]]     defaults: 1000 pages of 100000 bytes
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProxy.h"
#include "Harvest.h"
#include "TumblrPage.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr const char* Blog = "benchblog";

// The generated listing's photos carry sized names ("name-s500x750/..."),
// where the link pattern stops at the hyphen, so few of them count. A gallery
// of image addresses in the service's older form, all of which count, gives
// every page about 100 links and lets the result file grow through the run.
constexpr int GalleryLinks = 100;

std::string Gallery(int page) {
    std::string gallery = "<section class=\"gallery\">\n";
    std::uint32_t state = 2166136261u ^ std::uint32_t(page);
    auto hex = [&](int digits) {
        std::string out;
        for (int i = 0; i < digits; ++i) {
            state = state * 1664525u + 1013904223u;
            out += "0123456789abcdef"[state >> 28];
        }
        return out;
    };
    for (int i = 0; i < GalleryLinks; ++i)
        gallery += "<img src=\"https://" + std::to_string(64 + 4 * (i % 4)) + ".media.tumblr.com/" + hex(32) +
                   "/tumblr_" + hex(19) + "_1280.jpg\" alt=\"\">\n";
    return gallery + "</section>\n";
}

std::string BenchPage(int page, std::size_t bytes) {
    const std::string gallery = Gallery(page);
    std::string listing = MakeTumblrPage(bytes > gallery.size() ? bytes - gallery.size() : 0, 1000u + std::uint32_t(page));
    const std::size_t main = listing.find("</main>");
    listing.insert(main == std::string::npos ? listing.size() : main, gallery);
    return listing;
}

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Notes when each page is done; the links themselves only count.
class TTimingView : public gleanwright::THarvestView {
public:
    explicit TTimingView(int pages) : Pages(pages) {}
    std::string BlogNameText() override { return Blog; }
    std::string PageCountText() override { return std::to_string(Pages); }
    void AddLink(std::string_view) override {}
    void ShowCount(int count) override { Count = count; }
    void PageDone(int, int, int) override { Done.push_back(TClock::now()); }

    int Pages;
    int Count = 0;
    std::vector<TClock::time_point> Done;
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

    httplib::Server server;
    server.set_keep_alive_max_count(pages * 4);
    const std::string prefix = std::string("http://") + Blog + ".tumblr.com/page/";
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const std::string& url = request.target;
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

    // Gleanwright's own run.
    TTimingView view(pages);
    gleanwright::THarvestOptions options;
    options.ResultFile = dir + "/VeriZezu-result.txt";
    const auto start = TClock::now();
    gleanwright::HarvestPages(view, options);
    const double harvestSeconds = Seconds(TClock::now() - start);
    std::vector<double> perPage;
    auto previous = start;
    for (auto done : view.Done) {
        perPage.push_back(Seconds(done - previous));
        previous = done;
    }

    // The shell loop.
    const std::string shellOut = dir + "/shell.txt";
    const auto shellStart = TClock::now();
    const int shellStatus = std::system(ShellLoop(pages, shellOut).c_str());
    const double shellSeconds = Seconds(TClock::now() - shellStart);
    const std::size_t shellLinks = LineCount(shellOut);

    server.stop();
    serverThread.join();
    std::filesystem::remove_all(dir);

    std::printf("Harvest over loopback: %d pages, %.1f KB a page on average (%.1f MB in all)\n\n", pages,
                double(totalBytes) / pages / 1000.0, double(totalBytes) / 1e6);
    std::printf("| Run | Seconds | Pages/s | MB/s | Links |\n|---|---:|---:|---:|---:|\n");
    std::printf("| gleanwright (HarvestPages) | %.2f | %.0f | %.1f | %d |\n", harvestSeconds, pages / harvestSeconds,
                double(totalBytes) / 1e6 / harvestSeconds, view.Count);
    std::printf("| shell loop (curl + grep) | %.2f | %.0f | %.1f | %zu%s |\n", shellSeconds, pages / shellSeconds,
                double(totalBytes) / 1e6 / shellSeconds, shellLinks, shellStatus == 0 ? "" : " (failed)");
    std::printf("\nTime per page (median of 20 pages), gleanwright:\n");
    std::printf("  around page 10:   %.2f ms (pages 1-20)\n", MedianMs(perPage, 1, 20));
    std::printf("  around page %d: %.2f ms (pages %d-%d)\n", pages, MedianMs(perPage, pages - 19, pages), pages - 19,
                pages);
    return 0;
}
