// gleanwright-cli BLOG [PAGES|all]: the harvest run without a window, for scripts,
// cron and machines without a display.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "BlogAddress.h"
#include "CliImages.h"
#include "CookieJar.h"
#include "CliView.h"
#include "Harvest.h"
#include "RunInputs.h"
#include "Signals.h"
#include "TextRules.h"

namespace {

constexpr int ExitFailedPage = 1;
constexpr int ExitUsage = 2;
constexpr int ExitBySignal = 128;  // plus the signal's number, as the shell reports it
using gleanwright::MaxPages;
constexpr char AllPages[] = "all";

// Digits only, 1 to MaxPages: no sign, blank, hex or exponent slips through.
// "all" reads to the blog's end: 0 here.
std::optional<int> PlainPageCount(const std::string& text) {
    if (text == AllPages) return 0;
    int pages = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, pages);
    if (!gleanwright::IsAllDigits(text) || error != std::errc() || stop != end || pages < 1 || pages > MaxPages)
        return std::nullopt;
    return pages;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", message.c_str());
    return ExitUsage;
}

// What CLI11 left over: an unknown option, or one argument too many.
std::string LeftOverMessage(const std::string& argument) {
    return (argument.size() > 1 && argument.front() == '-' ? "Unknown option: " : "Unexpected argument: ") +
           argument;
}

void ReportError(gleanwright::TCliView& view, const std::exception& error) {
    view.FinishProgress();
    std::fflush(stdout);
    std::fprintf(stderr, "gleanwright-cli: %s\n", error.what());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gleanwright;

    CLI::App app{"Lists the image links of a Tumblr blog's pages and writes them to " +
                     std::string(ResultFileName) + ".",
                 "gleanwright-cli"};
    std::string blog;
    std::string pagesText = "2";
    std::string resultFile(ResultFileName);
    // Checked after parsing, so an unknown option is reported as such, not as
    // a missing BLOG.
    app.add_option("BLOG", blog,
                   "The blog's name (letters, digits and hyphens) or address: NAME.tumblr.com, "
                   "https://www.tumblr.com/NAME, with /tagged/TAG after the name for a tag");
    app.add_option("PAGES", pagesText, "How many pages to read, from the first: 1 to 10000, or all")
        ->capture_default_str();
    app.add_option("-o,--output", resultFile, "The result file")->capture_default_str();
    bool media = false;
    app.add_flag("--media", media,
                 "Modern Tumblr images: each image once at its largest size, no avatars or theme images");
    int pageTimeout = THarvestOptions{}.PageTimeoutSeconds;
    app.add_option("--page-timeout", pageTimeout, "Seconds a page may take to arrive, however slowly it comes")
        ->check(CLI::Range(1, 86400))
        ->capture_default_str();
    int jobs = 4;
    app.add_option("-j,--jobs", jobs, "Pages (and images) downloaded at once")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    bool api = false;
    app.add_flag("--api", api, "Read the blog through Tumblr's read API, 50 posts a page, by media mode's rules");
    std::string tag;
    app.add_option("--tag", tag, "Only the posts with this tag");
    std::string cookiesFile;
    app.add_option("--cookies", cookiesFile,
                   "Your browser's cookies for Tumblr, as a cookies.txt file; read, never written");
    std::string imageFolder;
    app.add_option("--download", imageFolder, "Also save every listed image into this folder (made if missing)");
    app.set_version_flag("--version", std::string(AppVersion));
    app.allow_extras();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : ExitUsage;
    }
    if (!app.remaining().empty()) return UsageError(LeftOverMessage(app.remaining().front()));
    if (app.count("BLOG") == 0) return UsageError("BLOG is required");
    const std::optional<int> pages = PlainPageCount(pagesText);
    if (!pages)
        return UsageError("PAGES must be a whole number from 1 to " + std::to_string(MaxPages) + ", or all, not \"" +
                          pagesText + "\"");
    std::shared_ptr<const TCookieJar> cookies;
    try {
        const std::optional<TBlogAddress> address = ReadBlogAddress(blog);
        if (!address) throw THarvestError(std::string(MessageBadBlogName));
        if (!tag.empty() && !address->Tag.empty() && tag != address->Tag)
            return UsageError("Two tags given: \"" + address->Tag + "\" in BLOG and \"" + tag + "\" with --tag");
        if (!cookiesFile.empty()) cookies = TCookieJar::FromFile(cookiesFile);
    } catch (const THarvestError& e) {
        std::fprintf(stderr, "gleanwright-cli: %s\n", e.what());
        return ExitUsage;
    }

    InstallStopSignals();
    const bool terminal = isatty(STDERR_FILENO) != 0;
    TCliView view(blog, *pages, terminal, isatty(STDOUT_FILENO) != 0);
    std::optional<TCliImages> images;
    THarvestOptions options;
    options.ResultFile = resultFile;
    options.MediaMode = media;
    options.PageTimeoutSeconds = pageTimeout;
    options.Cancel = &StopRequested();
    options.Jobs = jobs;
    options.AllPages = *pages == 0;
    options.ReadApi = api;
    options.Tag = tag;
    options.Cookies = cookies;
    int status = 0;
    try {
        if (!imageFolder.empty())
            view.DownloadImagesWith(images.emplace(imageFolder, jobs, *pages, terminal, &StopRequested(), cookies));
        HarvestPages(view, options);
    } catch (const THarvestStopped& e) {
        status = ExitBySignal + StopSignal();
        // A closed output pipe ends the run without a word: the reader has
        // what it wanted.
        if (StopSignal() != SIGPIPE) ReportError(view, e);
    } catch (const std::exception& e) {
        status = ExitFailedPage;
        ReportError(view, e);
    }
    view.FinishProgress();
    // The images found before a failed page are still saved; a stop signal
    // stops them too, and those count as stopped, not failed.
    if (images && !images->Finish() && status == 0) status = ExitFailedPage;
    // A stop that came after the last page still says the run was stopped.
    if (status == 0 && StopSignal() != 0) status = ExitBySignal + StopSignal();
    return status;
}
