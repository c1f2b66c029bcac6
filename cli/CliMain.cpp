// gleanwright-cli BLOG [PAGES|all]: the harvest run without a window, for scripts,
// cron and machines without a display.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BlogAddress.h"
#include "CliImages.h"
#include "CookieJar.h"
#include "CliView.h"
#include "Harvest.h"
#include "Limits.h"
#include "Output.h"
#include "RunInputs.h"
#include "Signals.h"
#include "TerminalText.h"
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
    if (!gleanwright::IsAllDigits(text)) return std::nullopt;
    const std::optional<int> pages = gleanwright::ReadPageCount(text);
    if (!pages || *pages < 1 || *pages > MaxPages) return std::nullopt;
    return pages;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", gleanwright::EscapeLines(message).c_str());
    return ExitUsage;
}

// What CLI11 left over: an unknown option, or one argument too many.
std::string LeftOverMessage(const std::string& argument) {
    return (argument.size() > 1 && argument.front() == '-' ? "Unknown option: " : "Unexpected argument: ") +
           argument;
}

// What --help says after the options.
constexpr char HelpFooter[] = R"(Examples:
  gleanwright-cli staff 3              the links of staff.tumblr.com's first three pages
  gleanwright-cli staff 5 -o - | sort -u   the result list on standard output
  gleanwright-cli staff all --media --download images

Exit status:
  0        every page was read (with --download, every image saved)
  1        a page failed, or the result file could not be written or is in use;
           with --download, also when an image failed
  2        a usage error, an invalid blog name or an unreadable cookies file;
           nothing fetched
  128+N    stopped by signal N: 129 SIGHUP, 130 SIGINT, 143 SIGTERM, 141 a closed output pipe

Environment:
  http_proxy, https_proxy, all_proxy, no_proxy   the proxies the downloads go through

See gleanwright-cli(1) for more.)";

}  // namespace

int main(int argc, char** argv) {
    using namespace gleanwright;

    CLI::App app{"Lists the image links of a Tumblr blog's pages, one a line on standard output, and keeps them in " +
                     std::string(ResultFileName) + ", written after every page.",
                 "gleanwright-cli"};
    app.footer(HelpFooter);
    std::string blog;
    std::string pagesText = "2";
    std::string resultFile(ResultFileName);
    // Required, yet an unknown option before it is reported as such (below).
    app.add_option("BLOG", blog,
                   "The blog's name (letters, digits and hyphens) or address: NAME.tumblr.com, "
                   "https://www.tumblr.com/NAME, with /tagged/TAG after the name for a tag")
        ->required()
        ->type_name("NAME or ADDRESS");
    app.add_option("PAGES", pagesText,
                   "How many pages to read, from the first: 1 to " + std::to_string(MaxPages) + ", or all")
        ->type_name("NUMBER or all")
        ->capture_default_str();
    app.add_option("-o,--output", resultFile, "The result file; - writes the list to standard output instead")
        ->type_name("FILE")
        ->capture_default_str();
    bool quiet = false;
    app.add_flag("-q,--quiet", quiet, "Nothing on standard error but errors");
    bool media = false;
    app.add_flag("--media", media,
                 "Modern Tumblr images: each image once at its largest size, no avatars or theme images");
    bool original = false;
    app.add_flag("--original", original,
                 "With --media or --api: each image at Tumblr's size cap looked up at its original size, one a "
                 "second; alone it does nothing");
    int pageTimeout = THarvestOptions{}.PageTimeoutSeconds;
    app.add_option("--page-timeout", pageTimeout,
                   "Seconds a page (or an image) may take to arrive, however slowly it comes")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, MaxPageTimeoutSeconds))
        ->capture_default_str();
    int jobs = 4;
    app.add_option("-j,--jobs", jobs, "Pages (and images) downloaded at once")
        ->type_name("N")
        ->check(CLI::Range(1, MaxJobs))
        ->capture_default_str();
    bool api = false;
    app.add_flag("--api", api, "Read the blog through Tumblr's read API, 50 posts a page, by media mode's rules");
    std::string tag;
    app.add_option("--tag", tag, "Only the posts with this tag");
    std::string cookiesFile;
    app.add_option("--cookies", cookiesFile,
                   "Your browser's cookies for Tumblr, as a cookies.txt file; read, never written");
    std::string imageFolder;
    app.add_option("--download", imageFolder, "Also save every listed image into this folder (made if missing)")
        ->type_name("DIR");
    app.set_version_flag("--version", "gleanwright-cli " + std::string(AppVersion));
    app.allow_extras();
    // CLI11's own messages quote what was typed: escaped like every message.
    app.failure_message([](const CLI::App* parser, const CLI::Error& error) {
        return EscapeLines(CLI::FailureMessage::simple(parser, error));
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::RequiredError& e) {
        if (!app.remaining().empty()) return UsageError(LeftOverMessage(app.remaining().front()));
        return UsageError(e.what());
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : ExitUsage;
    }
    std::vector<std::string> leftOver = app.remaining();
    // "--" ends the options (a blog name after it may begin with a hyphen);
    // CLI11 hands the mark itself back among the extras.
    if (const auto mark = std::find(leftOver.begin(), leftOver.end(), "--"); mark != leftOver.end())
        leftOver.erase(mark);
    if (!leftOver.empty()) return UsageError(LeftOverMessage(leftOver.front()));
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
        std::fprintf(stderr, "gleanwright-cli: %s\n", EscapeLines(e.what()).c_str());
        return ExitUsage;
    }

    InstallStopSignals();
    TCliOutput output;
    output.ErrTerminal = isatty(STDERR_FILENO) != 0;
    output.OutTerminal = isatty(STDOUT_FILENO) != 0;
    output.Quiet = quiet;
    output.ListOnStdout = resultFile == "-";
    THarvestOptions options;
    options.ResultFile = output.ListOnStdout ? std::string() : resultFile;
    options.MediaMode = media;
    options.OriginalSize = original;
    options.PageTimeoutSeconds = pageTimeout;
    options.Stop = &StopRequested();
    options.Jobs = jobs;
    options.AllPages = *pages == 0;
    options.ReadApi = api;
    options.Tag = tag;
    options.Cookies = cookies;
    output.MayUpgrade = options.MayUpgrade();
    TCliView view(blog, *pages, output);
    std::optional<TCliImages> images;
    int status = 0;
    try {
        if (!imageFolder.empty())
            view.DownloadImagesWith(
                images.emplace(imageFolder, jobs, *pages, view.Line(), quiet, &StopRequested(), pageTimeout, cookies));
        HarvestPages(view, options);
    } catch (const THarvestStopped& e) {
        status = ExitBySignal + StopSignal();
        // A closed output pipe ends the run without a word: the reader has
        // what it wanted.
        if (StopSignal() != SIGPIPE) view.PrintError(e.what());
    } catch (const std::exception& e) {
        status = ExitFailedPage;
        view.PrintError(e.what());
    }
    // The images found before a failed page are still saved; a stop signal
    // stops them too, and those count as stopped, not failed.
    if (images && !images->Finish() && status == 0) status = ExitFailedPage;
    view.Finish();
    // A stop that came after the last page still says the run was stopped.
    if (status == 0 && StopSignal() != 0) status = ExitBySignal + StopSignal();
    return status;
}
