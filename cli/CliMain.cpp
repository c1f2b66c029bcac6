// gleanwright-cli BLOG [PAGES]: the harvest run without a window, for scripts,
// cron and machines without a display.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "CliView.h"
#include "Harvest.h"
#include "RunInputs.h"

namespace {
constexpr int ExitFailedPage = 1;
constexpr int ExitUsage = 2;
}  // namespace

int main(int argc, char** argv) {
    using namespace gleanwright;

    CLI::App app{"Lists the image links of a Tumblr blog's pages and writes them to " +
                     std::string(ResultFileName) + ".",
                 "gleanwright-cli"};
    std::string blog;
    int pages = 2;
    std::string resultFile(ResultFileName);
    app.add_option("BLOG", blog, "The blog's name: letters, digits and hyphens")->required();
    app.add_option("PAGES", pages, "How many pages to read, from the first")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    app.add_option("-o,--output", resultFile, "The result file")->capture_default_str();
    bool media = false;
    app.add_flag("--media", media,
                 "Modern Tumblr images: each image once at its largest size, no avatars or theme images");
    int pageTimeout = THarvestOptions{}.PageTimeoutSeconds;
    app.add_option("--page-timeout", pageTimeout, "Seconds a page may take to arrive, however slowly it comes")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    app.set_version_flag("--version", std::string(AppVersion));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : ExitUsage;
    }

    if (!IsValidBlogName(NormalBlogName(blog))) {
        std::fprintf(stderr, "gleanwright-cli: %s\n", std::string(MessageBadBlogName).c_str());
        return ExitUsage;
    }

    TCliView view(blog, pages, isatty(STDERR_FILENO) != 0);
    THarvestOptions options;
    options.ResultFile = resultFile;
    options.MediaMode = media;
    options.PageTimeoutSeconds = pageTimeout;
    try {
        HarvestPages(view, options);
    } catch (const std::exception& e) {
        view.FinishProgress();
        std::fflush(stdout);
        std::fprintf(stderr, "gleanwright-cli: %s\n", e.what());
        return ExitFailedPage;
    }
    view.FinishProgress();
    return 0;
}
