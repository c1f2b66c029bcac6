#include "CliOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BlogAddress.h"
#include "CookieJar.h"
#include "RunInputs.h"
#include "TerminalText.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

constexpr int ExitUsage = 2;
constexpr char AllPages[] = "all";

// The arguments as CLI11 leaves them, before they are checked.
struct TTyped {
    std::string Blog;
    std::string Pages = "2";
    std::string ResultFile = std::string(ResultFileName);
    bool Quiet = false;
    bool Media = false;
    int PageTimeout = DefaultPageTimeoutSeconds;
    int Jobs = 4;
    bool Api = false;
    std::string Tag;
    std::string CookiesFile;
    std::string ImageFolder;
};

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

// Every option, in the order --help lists them.
void DeclareOptions(CLI::App& app, TTyped& typed) {
    // Required, yet an unknown option before it is reported as such (below).
    app.add_option("BLOG", typed.Blog,
                   "The blog's name (letters, digits and hyphens) or address: NAME.tumblr.com, "
                   "https://www.tumblr.com/NAME, with /tagged/TAG after the name for a tag")
        ->required()
        ->type_name("NAME or ADDRESS");
    app.add_option("PAGES", typed.Pages,
                   "How many pages to read, from the first: 1 to " + std::to_string(MaxPages) + ", or all")
        ->type_name("NUMBER or all")
        ->capture_default_str();
    app.add_option("-o,--output", typed.ResultFile, "The result file; - writes the list to standard output instead")
        ->type_name("FILE")
        ->capture_default_str();
    app.add_flag("-q,--quiet", typed.Quiet, "Nothing on standard error but errors");
    app.add_flag("--media", typed.Media,
                 "Modern Tumblr images: each image once at its largest size, no avatars or theme images");
    app.add_option("--page-timeout", typed.PageTimeout,
                   "Seconds a page (or an image) may take to arrive, however slowly it comes")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, MaxPageTimeoutSeconds))
        ->capture_default_str();
    app.add_option("-j,--jobs", typed.Jobs, "Pages (and images) downloaded at once")
        ->type_name("N")
        ->check(CLI::Range(1, MaxJobs))
        ->capture_default_str();
    app.add_flag("--api", typed.Api, "Read the blog through Tumblr's read API, 50 posts a page, by media mode's rules");
    app.add_option("--tag", typed.Tag, "Only the posts with this tag");
    app.add_option("--cookies", typed.CookiesFile,
                   "Your browser's cookies for Tumblr, as a cookies.txt file; read, never written");
    app.add_option("--download", typed.ImageFolder, "Also save every listed image into this folder (made if missing)")
        ->type_name("DIR");
    app.set_version_flag("--version", "gleanwright-cli " + std::string(AppVersion));
}

// Digits only, 1 to MaxPages: no sign, blank, hex or exponent slips through.
// "all" reads to the blog's end: 0 here.
std::optional<int> PlainPageCount(const std::string& text) {
    if (text == AllPages) return 0;
    if (!IsAllDigits(text)) return std::nullopt;
    const std::optional<int> pages = ReadPageCount(text);
    if (!pages || *pages < 1 || *pages > MaxPages) return std::nullopt;
    return pages;
}

TCliParse UsageError(const std::string& message) {
    std::fprintf(stderr, "%s\nRun with --help for more information.\n", EscapeLines(message).c_str());
    return {std::nullopt, ExitUsage};
}

// What CLI11 left over: an unknown option, or one argument too many.
std::string LeftOverMessage(const std::string& argument) {
    return (argument.size() > 1 && argument.front() == '-' ? "Unknown option: " : "Unexpected argument: ") +
           argument;
}

// The typed arguments checked and turned into the run's settings.
TCliParse Settle(const TTyped& typed) {
    const std::optional<int> pages = PlainPageCount(typed.Pages);
    if (!pages)
        return UsageError("PAGES must be a whole number from 1 to " + std::to_string(MaxPages) + ", or all, not \"" +
                          typed.Pages + "\"");
    TCliSettings settings;
    settings.Blog = typed.Blog;
    settings.Pages = *pages;
    settings.Quiet = typed.Quiet;
    settings.ListOnStdout = typed.ResultFile == "-";
    settings.ImageFolder = typed.ImageFolder;
    THarvestOptions& options = settings.Harvest;
    options.ResultFile = settings.ListOnStdout ? std::string() : typed.ResultFile;
    options.MediaMode = typed.Media;
    options.PageTimeoutSeconds = typed.PageTimeout;
    options.Jobs = typed.Jobs;
    options.AllPages = *pages == 0;
    options.ReadApi = typed.Api;
    options.Tag = typed.Tag;
    try {
        const std::optional<TBlogAddress> address = ReadBlogAddress(typed.Blog);
        if (!address) throw THarvestError(std::string(MessageBadBlogName));
        if (!typed.Tag.empty() && !address->Tag.empty() && typed.Tag != address->Tag)
            return UsageError("Two tags given: \"" + address->Tag + "\" in BLOG and \"" + typed.Tag + "\" with --tag");
        if (!typed.CookiesFile.empty()) options.Cookies = TCookieJar::FromFile(typed.CookiesFile);
    } catch (const THarvestError& e) {
        std::fprintf(stderr, "gleanwright-cli: %s\n", EscapeLines(e.what()).c_str());
        return {std::nullopt, ExitUsage};
    }
    return {std::move(settings), 0};
}

}  // namespace

TCliParse ReadCliOptions(int argc, char** argv) {
    CLI::App app{"Lists the image links of a Tumblr blog's pages, one a line on standard output, and keeps them in " +
                     std::string(ResultFileName) + ", written after every page.",
                 "gleanwright-cli"};
    app.footer(HelpFooter);
    TTyped typed;
    DeclareOptions(app, typed);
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
        return {std::nullopt, code == 0 ? 0 : ExitUsage};
    }
    std::vector<std::string> leftOver = app.remaining();
    // "--" ends the options (a blog name after it may begin with a hyphen);
    // CLI11 hands the mark itself back among the extras.
    if (const auto mark = std::find(leftOver.begin(), leftOver.end(), "--"); mark != leftOver.end())
        leftOver.erase(mark);
    if (!leftOver.empty()) return UsageError(LeftOverMessage(leftOver.front()));
    if (app.count("BLOG") == 0) return UsageError("BLOG is required");
    return Settle(typed);
}

}  // namespace gleanwright
