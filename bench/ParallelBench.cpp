// Where the user waits: a run's pages and images over a network with latency,
// played by a local server that answers each request after a delay. Times
// gleanwright-cli at --jobs 1, 4 and 8 beside curl --parallel over the same
// addresses, checks that every --jobs gives the same result file byte for
// byte, then times --download of many images beside curl --parallel.
//
//   parallel_bench [PAGES [DELAY_MS [IMAGES [IMAGE_BYTES]]]]
//   defaults: 40 pages, 100 ms, 200 images of 100000 bytes
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProxy.h"

namespace {

using TClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// MedianSeconds hands this count to its loop and then takes the middle of the sorted times, so an
// odd number leaves as many runs above the median as below it.
constexpr int LinksPerPage = 20;
constexpr int Repeats = 3;

// Main fills this by position, and the command line has another order: the delay is the second
// argument but the last field here. A field added or moved must be matched in that initializer.
struct TSite {
    int Pages;
    int Images;
    std::size_t ImageBytes;
    std::chrono::milliseconds Delay;

    // Main's request handler spells out this prefix and the image host's again, so a change to
    // either address has to be made there too, or the requests end in 404.
    std::string PageUrl(int n) const { return "http://benchblog.tumblr.com/page/" + std::to_string(n); }
    std::string ImageUrl(int n) const { return "http://img.example/photo_" + std::to_string(n) + ".jpg"; }

    // A page of the link blog: LinksPerPage image addresses, none on another page.
    std::string LinkPage(int n) const {
        std::string page = "<html><body>\n";
        // On page 2 the link at i = 3 is p2/tumblr_2003_1280.jpg. The 2000 spaces after each link
        // bring a page to about 41 KB, so a scan has more than bare links to pass over.
        for (int i = 0; i < LinksPerPage; ++i)
            page += "<img src=\"http://64.media.tumblr.com/p" + std::to_string(n) + "/tumblr_" +
                    std::to_string(n * 1000 + i) + "_1280.jpg\">\n" + std::string(2000, ' ') + "\n";
        return page + "</body></html>\n";
    }
    // The one page of the image blog: every image address.
    std::string ImagePage() const {
        std::string page;
        for (int i = 1; i <= Images; ++i) page += "<img src=\"" + ImageUrl(i) + "\">\n";
        return page;
    }
};

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The median wall time of Repeats runs of command; before each, prepare.
template <typename TPrepare>
double MedianSeconds(const std::string& command, TPrepare prepare) {
    std::vector<double> times;
    for (int i = 0; i < Repeats; ++i) {
        // Runs before the clock starts, so the time it takes to empty a folder is not charged to
        // the command.
        prepare();
        const auto start = TClock::now();
        const int status = std::system(command.c_str());
        times.push_back(Seconds(TClock::now() - start));
        // A failed run keeps its place among the times and is only reported. On POSIX the number
        // is the raw wait status, so an exit code of 1 prints as 256.
        if (status != 0) std::fprintf(stderr, "parallel_bench: failed (%d): %s\n", status, command.c_str());
    }
    std::sort(times.begin(), times.end());
    // Three runs of 1.9, 1.0 and 1.2 seconds sort to 1.0, 1.2, 1.9, and index 3 / 2 = 1 picks 1.2,
    // so a single slow run does not shift the result.
    return times[times.size() / 2];
}

// A curl config that fetches each address into its own file in folder.
std::string CurlConfig(const fs::path& folder, const std::vector<std::string>& urls) {
    const fs::path config = folder / "curl.conf";
    std::ofstream out(config);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const fs::path file = folder / std::to_string(i);
        // In a curl config each output line belongs to the url before it. The files are named by
        // index, so repeated runs write over the same ones instead of piling up.
        out << "url = \"" << urls[i] << "\"\noutput = \"" << file.string() << "\"\n";
    }
    // The stream closes as the function returns, which flushes the config to disk before a curl
    // command reads it.
    return config.string();
}

// parallel of 1: one transfer after the other, as a shell loop would.
std::string Curl(int parallel, const std::string& config) {
    const std::string many = parallel > 1 ? " --parallel --parallel-max " + std::to_string(parallel) : "";
    // With --fail, curl treats a 404 as an error instead of saving its body as if it were the
    // page.
    return "curl -s --no-progress-meter --fail" + many + " --config '" + config + "' >/dev/null 2>&1";
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Speed-up is base over seconds: with a base of 4.4, a run of 1.1 seconds over 40 items prints
// 4.0x and 36 items a second. The flush shows each row as soon as it is measured, even through a
// pipe.
void Row(const char* run, double seconds, double base, int items, const std::string& note) {
    std::printf("| %s | %.2f | %.1fx | %.0f | %s |\n", run, seconds, base / seconds, items / seconds, note.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cli = GLEANWRIGHT_CLI_PATH;
    const TSite site{argc > 1 ? std::atoi(argv[1]) : 40, argc > 3 ? std::atoi(argv[3]) : 200,
                     argc > 4 ? std::size_t(std::atol(argv[4])) : 100000,
                     std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 100)};
    if (site.Pages < 1 || site.Images < 1) {
        std::fprintf(stderr, "parallel_bench: at least one page and one image\n");
        return 2;
    }

    const std::string image(site.ImageBytes, '\xab');
    httplib::Server server;
    // A request sleeps in its handler and holds its thread meanwhile, so the pool must be larger
    // than the 8 parallel transfers timed below; otherwise the table would show the server's
    // limit. The server takes ownership of the pool.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // High enough that a connection is not closed for its request count in the middle of a run,
    // which would add reconnects to the times.
    server.set_keep_alive_max_count(100000);
    server.set_tcp_nodelay(true);  // else Nagle and delayed ACKs add 40 ms to each answer
    server.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        // Comes before the address is looked at, so a 404 waits too. At 100 ms, 40 pages fetched
        // one at a time need at least 4 seconds, and eight at a time at least half a second.
        std::this_thread::sleep_for(site.Delay);  // the network's latency
        // A client that talks to a proxy puts the whole address in the request line, so the
        // comparisons below start with the scheme and host.
        const std::string& url = request.target;
        const std::string pagePrefix = "http://benchblog.tumblr.com/page/";
        if (url.rfind(pagePrefix, 0) == 0) {
            // atoi gives 0 for text that is not a number, and the range check then lets it fall
            // through to the 404, as it does a page past the last.
            const int n = std::atoi(url.c_str() + pagePrefix.size());
            if (n >= 1 && n <= site.Pages) return response.set_content(site.LinkPage(n), "application/octet-stream");
        } else if (url == "http://imgblog.tumblr.com/page/1") {
            return response.set_content(site.ImagePage(), "application/octet-stream");
        } else if (url.rfind("http://img.example/", 0) == 0) {
            return response.set_content(image, "image/jpeg");
        }
        response.status = 404;
    });
    std::thread serverThread = ServeAsProxy(server);

    std::string dirName = (fs::temp_directory_path() / "gleanwright-parallel-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so dirName names the created folder only after this
    // call.
    if (!mkdtemp(dirName.data())) return 1;
    const fs::path dir = dirName;
    const auto nothing = [] {};

    // Pages.
    std::printf("Pages: %d pages of %zu KB, each answered after %lld ms\n\n", site.Pages,
                site.LinkPage(1).size() / 1000, static_cast<long long>(site.Delay.count()));
    std::printf("| Run | Seconds | Speed-up | Pages/s | Result file |\n|---|---:|---:|---:|---|\n");
    double one = 0;
    std::string firstResult;
    // 1 has to come first: its time is the base for the later rows and its file is what theirs are
    // compared with.
    for (int jobs : {1, 4, 8}) {
        const fs::path result = dir / ("result-" + std::to_string(jobs) + ".txt");
        const std::string command = "'" + cli + "' benchblog " + std::to_string(site.Pages) + " --jobs " +
                                    std::to_string(jobs) + " -o '" + result.string() + "' >/dev/null 2>&1";
        const double seconds = MedianSeconds(command, nothing);
        if (jobs == 1) one = seconds;
        // The repeats share one result path, so this is the file the last of them left.
        const std::string text = ReadAll(result);
        if (jobs == 1) firstResult = text;
        const std::string note = std::to_string(std::count(text.begin(), text.end(), '\n')) + " links, " +
                                 (text == firstResult ? "identical to --jobs 1" : "DIFFERS from --jobs 1");
        Row(("gleanwright-cli --jobs " + std::to_string(jobs)).c_str(), seconds, one, site.Pages, note);
    }
    std::vector<std::string> pageUrls;
    for (int n = 1; n <= site.Pages; ++n) pageUrls.push_back(site.PageUrl(n));
    const fs::path curlPages = dir / "curl-pages";
    fs::create_directories(curlPages);
    const std::string pagesConfig = CurlConfig(curlPages, pageUrls);
    // The base is still the time of gleanwright-cli at --jobs 1, so these speed-ups can be read
    // against the rows above.
    for (int parallel : {1, 4, 8})
        Row(parallel == 1 ? "curl, one after the other" : ("curl --parallel-max " + std::to_string(parallel)).c_str(),
            MedianSeconds(Curl(parallel, pagesConfig), nothing), one, site.Pages, "pages only, no scan");

    // Images.
    std::printf("\nImages: %d of %zu KB on one page, each answered after %lld ms\n\n", site.Images,
                site.ImageBytes / 1000, static_cast<long long>(site.Delay.count()));
    std::printf("| Run | Seconds | Speed-up | Images/s | Note |\n|---|---:|---:|---:|---|\n");
    const fs::path images = dir / "images";
    // Used as the prepare step, so every repeat starts with no images and the count of saved files
    // below covers the last repeat alone.
    const auto emptyFolder = [&] {
        fs::remove_all(images);
        fs::create_directories(images);
    };
    double firstImages = 0;
    for (int jobs : {1, 4, 8}) {
        const std::string command = "'" + cli + "' imgblog 1 --jobs " + std::to_string(jobs) + " --download '" +
                                    images.string() + "' -o '" + (dir / "img-result.txt").string() +
                                    "' >/dev/null 2>&1";
        const double seconds = MedianSeconds(command, emptyFolder);
        if (jobs == 1) firstImages = seconds;
        std::size_t saved = 0;
        for (const auto& entry : fs::directory_iterator(images)) saved += entry.path().extension() == ".jpg";
        Row(("gleanwright-cli --download --jobs " + std::to_string(jobs)).c_str(), seconds, firstImages, site.Images,
            "the page, then " + std::to_string(saved) + " images saved");
    }
    std::vector<std::string> imageUrls;
    for (int n = 1; n <= site.Images; ++n) imageUrls.push_back(site.ImageUrl(n));
    const fs::path curlImages = dir / "curl-images";
    fs::create_directories(curlImages);
    const std::string imagesConfig = CurlConfig(curlImages, imageUrls);
    // The base here is the --download run at --jobs 1, which also had to fetch and scan the page.
    for (int parallel : {4, 8})
        Row(("curl --parallel-max " + std::to_string(parallel)).c_str(),
            MedianSeconds(Curl(parallel, imagesConfig), nothing), firstImages, site.Images,
            "the image addresses given, no page");

    // Must precede the join, which would otherwise wait on a server that is still listening.
    server.stop();
    serverThread.join();
    fs::remove_all(dir);
    return 0;
}
