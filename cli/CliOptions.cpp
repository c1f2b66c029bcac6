/*
 * Turns the command line into the settings of one run, or into an exit status when there is no run
 * to make. ReadCliOptions lets CLI11 sort the arguments into a TTyped, with numbers and days still
 * as text, and rewords some of its errors. Settle then checks those texts one after another and
 * builds the TCliSettings from them. The first problem found is printed and ends the reading, so a
 * command line with two mistakes reports one at a time.
 */
#include "CliOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "BlogAddress.h"
#include "CookieJar.h"
#include "HelpFormat.h"
#include "RunInputs.h"
#include "SourceChoice.h"
#include "TerminalText.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

// The help text below promises this status for usage errors, bad blog names and unreadable cookies
// files, so the two must change together.
constexpr int ExitUsage = 2;
constexpr char AllPages[] = "all";
constexpr int DefaultCliJobs = 4;

// The arguments as CLI11 leaves them, before they are checked. The numbers
// are read here, not by CLI11, so that each says its own range in words.
struct TTyped {
    std::string Blog;
    // The help text for PAGES spells out "default 2" by hand, so a new default has to be written
    // there too.
    std::string Pages = "2";
    std::string ResultFile = std::string(ResultFileName);
    bool Quiet = false;
    bool Media = false;
    bool Original = false;
    bool New = false;
    bool NoReblogs = false;
    bool ReblogsOnly = false;
    // An optional without a value means the option was not given, while one holding "" means it
    // was given empty. EmptyName depends on that difference.
    std::optional<std::string> Since;
    std::optional<std::string> Until;
    // Defaults pass through the same WholeNumber check in Settle as typed text, so this one must
    // lie within 1 to MaxPageTimeoutSeconds, or a run without the option would be refused.
    std::string PageTimeout = std::to_string(DefaultPageTimeoutSeconds);
    std::string Jobs = std::to_string(DefaultCliJobs);
    bool Api = false;
    std::optional<std::string> Source;
    std::optional<std::string> Tag;
    std::optional<std::string> CookiesFile;
    std::optional<std::string> ImageFolder;
};

// What --help says after the options.
constexpr char HelpFooter[] = R"(Examples:
  gleanwright-cli staff 3            the links of staff.tumblr.com's first three
                                     pages
  gleanwright-cli staff 5 -o - | sort -u
                                     the result list on standard output
  gleanwright-cli staff all --media --download images
                                     each image of the blog saved into images

Exit status:
  0        every page was read (with --download, every image saved)
  1        a page failed, or the result file could not be written or is in use;
           with --download, also when an image failed
  2        a usage error, an invalid blog name or an unreadable cookies file;
           nothing fetched
  128+N    stopped by signal N: 129 SIGHUP, 130 SIGINT, 143 SIGTERM,
           141 a closed output pipe

Environment:
  http_proxy, https_proxy, all_proxy, no_proxy
           the proxies the downloads go through

See gleanwright-cli(1) for more.)";

// Every option, in the order --help lists them; the type name is the
// metavariable that --help shows.
void DeclareOptions(CLI::App& app, TTyped& typed) {
    const std::string pages = std::to_string(MaxPages);
    app.set_help_flag("-h,--help", "Print this help and exit");
    // Required, yet an unknown option before it is reported as such (below).
    app.add_option("BLOG", typed.Blog,
                   "The blog's name (letters, digits and hyphens) or address: NAME.tumblr.com, "
                   "https://www.tumblr.com/NAME, with /tagged/TAG after the name for a tag")
        ->required();
    app.add_option("PAGES", typed.Pages, "How many pages to read, from the first: 1 to " + pages + ", or all; "
                   "default 2");
    app.add_option("-o,--output", typed.ResultFile,
                   "The result file, by default " + std::string(ResultFileName) +
                       "; with - the list goes to standard output instead")
        ->type_name("FILE");
    app.add_flag("-q,--quiet", typed.Quiet, "Nothing on standard error but errors");
    app.add_flag("--media", typed.Media,
                 "Modern Tumblr images: each image once at its largest size, no avatars or theme images");
    app.add_flag("--original", typed.Original,
                 "With --media, --api or --source web: each image at Tumblr's size cap looked up at its original "
                 "size, one a second; alone it does nothing");
    app.add_flag("--new", typed.New,
                 "Only what is new since the last run: the links the result file (with -o -, " +
                     std::string(ResultFileName) + ") already holds are not listed again, and the run ends at the "
                     "first page that brings no other");
    app.add_option("--page-timeout", typed.PageTimeout,
                   "Seconds a page (or an image) may take to arrive, however slowly it comes: 1 to " +
                       std::to_string(MaxPageTimeoutSeconds) + ", default " +
                       std::to_string(DefaultPageTimeoutSeconds))
        ->type_name("SECONDS");
    app.add_option("-j,--jobs", typed.Jobs,
                   "Pages and images downloaded at once: 1 to " + std::to_string(MaxJobs) + ", default " +
                       std::to_string(DefaultCliJobs))
        ->type_name("N");
    app.add_flag("--api", typed.Api, "Read the blog through Tumblr's read API, 50 posts a page, by media mode's rules");
    app.add_option("--source", typed.Source,
                   "Read the blog through its theme pages, Tumblr's read API (as --api) or Tumblr's web app; "
                   "with --media and none named, as the blog needs")
        ->type_name(std::string(SourceNames));
    app.add_flag("--no-reblogs", typed.NoReblogs, "Only the blog's own posts, no reblogs (through the APIs)");
    app.add_flag("--reblogs-only", typed.ReblogsOnly, "Only the reblogs, with what the blog added to them");
    app.add_option("--since", typed.Since, "Only the posts of this day (UTC) or later; the run ends at the first "
                   "older ones")
        ->type_name("YYYY-MM-DD");
    app.add_option("--until", typed.Until, "Only the posts of this day (UTC) or earlier")->type_name("YYYY-MM-DD");
    app.add_option("--tag", typed.Tag, "Only the posts with this tag")->type_name("TAG");
    app.add_option("--cookies", typed.CookiesFile,
                   "Your browser's cookies for Tumblr, as a cookies.txt file; read, never written")
        ->type_name("FILE");
    app.add_option("--download", typed.ImageFolder, "Also save every listed image into this folder (made if missing)")
        ->type_name("DIR");
    // CLI11 raises help and version as exceptions derived from CLI::Success, so both leave
    // app.parse early and no argument reaches Settle.
    app.set_version_flag("--version", "gleanwright-cli " + std::string(AppVersion), "Print the version and exit");
}

// Digits only, low to high: no sign, blank, hex or exponent slips through.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
    // Text that is not all digits, that ReadPageCount cannot read or that lies outside the range
    // gives the same empty result. With low 1, "0" passes the digit test and is then refused by
    // the range.
    if (!IsAllDigits(text)) return std::nullopt;
    const std::optional<int> number = ReadPageCount(text);
    if (!number || *number < low || *number > high) return std::nullopt;
    return number;
}

// PAGES: "all" reads to the blog's end, 0 here.
std::optional<int> PlainPageCount(const std::string& text) {
    // A typed "0" is refused because the range starts at 1, so a result of 0 can only come from
    // "all". The word must match exactly: "ALL" goes on to WholeNumber and fails there.
    return text == AllPages ? std::optional<int>(0) : WholeNumber(text, 1, MaxPages);
}

// Prints the message and returns a result without settings, so that a caller can report and leave
// in one return statement.
TCliParse UsageError(const std::string& message) {
    std::fprintf(stderr, "gleanwright-cli: %s\nRun with --help for more information.\n", EscapeLines(message).c_str());
    return {std::nullopt, ExitUsage};
}

// What CLI11 left over: an unknown option, or one argument too many.
std::string LeftOverMessage(const std::string& argument) {
    // The size test keeps a lone "-" from being called an option: "-x" gives "Unknown option: -x",
    // but "-" gives "Unexpected argument: -".
    return (argument.size() > 1 && argument.front() == '-' ? "Unknown option: " : "Unexpected argument: ") +
           argument;
}

// "--tag: 1 required TAG missing", CLI11's words for an option given last
// without its value, said as the other usage errors are.
std::string MismatchMessage(const CLI::App& app, const CLI::ArgumentMismatch& error) {
    // The name is what stands before the first colon, here "--tag", and the option's type name
    // completes the sentence: "--tag needs TAG after it". Text that names no known option, or does
    // not speak of something missing, is passed on in CLI11's own words.
    const std::string text = error.what();
    const std::string name = text.substr(0, text.find(':'));
    const CLI::Option* option = app.get_option_no_throw(name);
    if (!option || text.find(" missing") == std::string::npos) return text;
    return name + " needs " + option->get_type_name() + " after it";
}

// A number outside its range, or given as no plain number.
std::string NotInRange(const std::string& what, int low, int high, const std::string& typed) {
    // The caller's text opens the sentence and the range follows it, so "what" must read well
    // before "from": "--jobs must be a whole number from 1 to ...".
    return what + " from " + std::to_string(low) + " to " + std::to_string(high) + ", not \"" + typed + "\"";
}

// The first of the names given empty ("-o ''"), which would otherwise pass as
// not given at all.
std::optional<std::string> EmptyName(const TTyped& typed) {
    // Past this check an empty string has a meaning of its own in the settings: no tag, no image
    // folder, or the list on standard output. ResultFile needs no optional, since its default is a
    // name and it is empty only when typed so.
    if (typed.ResultFile.empty()) return "--output (-o) must be a file name, or - for standard output, not \"\"";
    if (typed.Tag && typed.Tag->empty()) return "--tag must be a tag, not \"\"";
    if (typed.CookiesFile && typed.CookiesFile->empty()) return "--cookies must be a file name, not \"\"";
    if (typed.ImageFolder && typed.ImageFolder->empty()) return "--download must be a folder name, not \"\"";
    return std::nullopt;
}

// --no-reblogs, --reblogs-only, --since and --until as the run's post filter,
// or the usage error.
std::optional<std::string> ReadPostFilter(const TTyped& typed, TSourceChoice source, TPostFilter& filter) {
    // Returns the error text, or nothing once the filter is filled in.
    if (typed.NoReblogs && typed.ReblogsOnly) return "--no-reblogs and --reblogs-only exclude each other: give one";
    filter.Kinds = typed.NoReblogs ? TPostKinds::Originals : typed.ReblogsOnly ? TPostKinds::Reblogs : TPostKinds::All;
    // One loop reads both days, and the last element of each tuple tells which bound is set. From
    // is the start of the --since day. Before is one day past the --until day and is itself
    // excluded, so for a day D it becomes D + SecondsPerDay and the whole of D still counts.
    for (const auto& [name, typedDay, end] : {std::tuple("--since", &typed.Since, false),
                                              std::tuple("--until", &typed.Until, true)}) {
        if (!*typedDay) continue;
        const std::optional<std::int64_t> day = ReadDay(**typedDay);
        if (!day) return std::string(name) + " must be a day as YYYY-MM-DD, not \"" + **typedDay + "\"";
        (end ? filter.Before : filter.From) = end ? *day + SecondsPerDay : *day;
    }
    // The same day for both passes, as From is D and Before is D + SecondsPerDay. With --since one
    // day later than --until the two bounds are equal, which leaves no time between them.
    if (filter.From && filter.Before && *filter.From >= *filter.Before)
        return "--since " + *typed.Since + " is after --until " + *typed.Until + ": no post is in that range";
    // Only theme pages asked for by name are refused here; the automatic choice passes.
    if (filter.Active() && source == TSourceChoice::ThemePages) {
        // When several filters are given the message names one, the first in this order:
        // --no-reblogs with --since is reported as --no-reblogs.
        const char* named = typed.NoReblogs ? "--no-reblogs" : typed.ReblogsOnly ? "--reblogs-only"
                            : typed.Since   ? "--since" : "--until";
        return std::string(named) + " needs each post's kind and date, which theme pages do not give: "
               "use --source api or --source web (or no --source)";
    }
    return std::nullopt;
}

// The typed arguments checked and turned into the run's settings.
TCliParse Settle(const TTyped& typed) {
    // Checks that need only the typed text come first. The cookies file is opened last, once
    // nothing else can turn the run down.
    const std::optional<int> pages = PlainPageCount(typed.Pages);
    if (!pages)
        return UsageError("PAGES must be a whole number from 1 to " + std::to_string(MaxPages) + ", or all, not \"" +
                          typed.Pages + "\"");
    const std::optional<int> pageTimeout = WholeNumber(typed.PageTimeout, 1, MaxPageTimeoutSeconds);
    if (!pageTimeout)
        return UsageError(NotInRange("--page-timeout must be a whole number of seconds", 1, MaxPageTimeoutSeconds,
                                     typed.PageTimeout));
    const std::optional<int> jobs = WholeNumber(typed.Jobs, 1, MaxJobs);
    if (!jobs) return UsageError(NotInRange("--jobs must be a whole number", 1, MaxJobs, typed.Jobs));
    if (const std::optional<std::string> empty = EmptyName(typed)) return UsageError(*empty);
    // Without --source the choice is Automatic. An empty result therefore means a name that was
    // given but not recognised, which is why the message may use typed.Source.
    const std::optional<TSourceChoice> source =
        typed.Source ? ReadSourceName(*typed.Source) : std::optional<TSourceChoice>(TSourceChoice::Automatic);
    if (!source) return UsageError("--source is pages, api or web, not \"" + *typed.Source + "\"");
    // --api beside --source api says the same thing twice and is accepted; beside any other source
    // it is a contradiction.
    if (typed.Api && typed.Source && *source != TSourceChoice::ReadApi)
        return UsageError("--api and --source " + *typed.Source + " exclude each other: give one");
    TCliSettings settings;
    settings.Blog = typed.Blog;
    settings.Pages = *pages;
    settings.Quiet = typed.Quiet;
    settings.ListOnStdout = typed.ResultFile == "-";
    settings.ImageFolder = typed.ImageFolder.value_or("");
    THarvestOptions& options = settings.Harvest;
    // The "-" stands for standard output and must not reach the harvest as a file name, so an
    // empty name is passed instead.
    options.ResultFile = settings.ListOnStdout ? std::string() : typed.ResultFile;
    options.MediaMode = typed.Media;
    options.OriginalSize = typed.Original;
    options.OnlyNew = typed.New;
    options.PageTimeoutSeconds = *pageTimeout;
    options.Jobs = *jobs;
    options.AllPages = *pages == 0;
    // With --api alone, Source stays Automatic and this flag alone carries the request.
    options.ReadApi = typed.Api;
    options.Source = *source;
    options.Tag = typed.Tag.value_or("");
    if (const std::optional<std::string> error = ReadPostFilter(typed, *source, options.Posts)) return UsageError(*error);
    try {
        // The address is read here only to check it and its tag; the settings keep BLOG as it was
        // typed.
        const std::optional<TBlogAddress> address = ReadBlogAddress(typed.Blog);
        if (!address) throw THarvestError(std::string(MessageBadBlogName));
        // The same tag in both places is fine. The comparison is exact, so tags that differ only
        // in case count as two.
        if (!options.Tag.empty() && !address->Tag.empty() && options.Tag != address->Tag)
            return UsageError("Two tags given: \"" + address->Tag + "\" in BLOG and \"" + options.Tag +
                              "\" with --tag");
        if (typed.CookiesFile) options.Cookies = TCookieJar::FromFile(*typed.CookiesFile);
    } catch (const THarvestError& e) {
        // Unlike UsageError, this prints no pointer to --help, though the exit status is the same.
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
    app.formatter(std::make_shared<THelpFormat>());
    app.footer(HelpFooter);
    TTyped typed;
    DeclareOptions(app, typed);
    // Unknown arguments are collected in app.remaining() instead of raising an error, so that
    // LeftOverMessage can word them.
    app.allow_extras();

    try {
        app.parse(argc, argv);
    } catch (const CLI::RequiredError& e) {
        // For "gleanwright-cli --foo" CLI11 complains of the missing BLOG, but the unknown option
        // is the more useful thing to report, so it goes first.
        if (!app.remaining().empty()) return UsageError(LeftOverMessage(app.remaining().front()));
        return UsageError(e.what());
    } catch (const CLI::ArgumentMismatch& e) {
        return UsageError(MismatchMessage(app, e));
    } catch (const CLI::Success& e) {  // --help, --version
        // app.exit prints the help or version text and returns 0. This handler and the two above
        // must stay before the ParseError one, their common base, which would otherwise catch them
        // all.
        return {std::nullopt, app.exit(e)};
    } catch (const CLI::ParseError& e) {
        return UsageError(e.what());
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
