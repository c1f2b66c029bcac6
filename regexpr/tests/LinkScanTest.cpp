// The harvester's link pattern over a large generated page: Exec and ExecNext
// find exactly PCRE2's matches, in the same order, with the same spans.

#include "MatchSpans.h"
#include "Pcre2Oracle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* LinkPattern = R"(https?://([-\w\.]+)+(:\d+)?(/([\w/_\.]*(\?\S+)?)?)?)";
constexpr int LinkGroups = 5;

// A page of about two megabytes: markup, prose with UTF-8 text, and links of
// every shape the pattern distinguishes (ports, paths, queries, dotted and
// hyphenated hosts, links cut short, schemes that are not links).
std::string MakePage() {
    static const char* const Hosts[] = {"example.com", "64.media.tumblr.com", "a-b.c-d.org", "x", "host.", "-.-"};
    static const char* const Ports[] = {"", "", ":8080", ":", ":x1"};
    static const char* const Paths[] = {"", "/", "/img/a_b.jpg", "/p/123/slug-text", "/a.b/c.d/", "//x"};
    static const char* const Queries[] = {"", "", "?q=1&r=two", "?", "?x=\xC3\xA9t\xC3\xA9", "?a=b\"c"};
    static const char* const Schemes[] = {"http://", "https://", "http:/", "https:", "ftp://", "HTTP://"};
    static const char* const Around[] = {" ", "\"", "'", "<", ">", "\r\n", "\t", ")", ",", "\xE2\x80\x94"};
    std::uint64_t state = 20240611u;
    auto below = [&state](std::size_t n) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::size_t(state >> 33) % n;
    };
    auto pick = [&below](const auto& items) { return items[below(std::size(items))]; };
    std::string page = "<!DOCTYPE html><html><head><title>blog</title></head><body>\n";
    while (page.size() < (2u << 20)) {
        page += "<div class=\"post\"><p>Caf\xC3\xA9 text, 12 words: see ";
        page += pick(Around);
        page += pick(Schemes);
        page += pick(Hosts);
        page += pick(Ports);
        page += pick(Paths);
        page += pick(Queries);
        page += pick(Around);
        page += "<img src=\"http://";
        page += pick(Hosts);
        page += pick(Paths);
        page += "\"></p></div>\n";
    }
    return page + "</body></html>\n";
}

TEST(LinkScan, AllMatchesAgreeWithPcre2) {
    const std::string page = MakePage();
    TPcre2Oracle pcre(LinkPattern, 0);
    ASSERT_TRUE(pcre.Compiled());
    std::vector<std::vector<int>> expected;
    for (std::size_t start = 0;;) {
        std::vector<int> spans = pcre.Match(page, start, LinkGroups);
        if (spans.empty()) break;
        start = std::size_t(spans[0] + spans[1]);  // the pattern never matches empty
        expected.push_back(std::move(spans));
    }
    ASSERT_GT(expected.size(), 10000u);

    TRegExpr re;
    re.SetExpression(LinkPattern);
    std::vector<std::vector<int>> actual;
    for (bool found = re.Exec(page); found; found = re.ExecNext()) actual.push_back(Spans(re, LinkGroups));
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "match " << i;
}

}  // namespace
