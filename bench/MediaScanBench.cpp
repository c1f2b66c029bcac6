// Media mode's scan beside the default scan, per page: how many links each
// lists, how many distinct photos media mode keeps, and how long one page's
// scan takes (engine construction and compilation, search, filter, and for
// media mode decoding, judging and the image bookkeeping). Media mode is also
// timed with one engine compiled for the whole run.
//
//   media_bench         the media-mode fixture pages and a generated 100 KB page
#include <RegExpr.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HarvestTexts.h"
#include "MediaImageList.h"
#include "LinkFilter.h"
#include "MediaLinks.h"
#include "TextRules.h"
#include "TumblrPage.h"

namespace {

using namespace gleanwright;
using TClock = std::chrono::steady_clock;

std::string ReadFixture(const std::string& name) {
    std::ifstream in(GLEANWRIGHT_FIXTURES "/" + name, std::ios::binary);
    return WithCrLfLineBreaks(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

int DefaultScan(const std::string& page) {
    int links = 0;
    TRegExpr engine;
    engine.SetExpression(LinkPattern);
    for (bool matched = engine.ExecInPlace(page); matched; matched = engine.ExecNext())
        if (IsImageLink(TrimControls(engine.GroupText(0)))) ++links;
    return links;
}

int MediaScanWith(TRegExpr& engine, const std::string& page) {
    TMediaImageList images;
    const std::string scanned = MediaScanText(page);
    for (bool matched = engine.ExecInPlace(scanned); matched; matched = engine.ExecNext())
        images.Offer(std::string_view(page).substr(std::size_t(engine.GroupOffset(0)), std::size_t(engine.GroupLength(0))));
    return int(images.EndPage().Added.size());
}

int MediaScan(const std::string& page) {
    TRegExpr engine;
    engine.SetExpression(MediaLinkPattern);
    return MediaScanWith(engine, page);
}

// The media pattern's matches that are image links, duplicates included.
int MediaImageMatches(const std::string& page) {
    int links = 0;
    ForEachMediaMatch(page, [&links](std::string_view match) { links += IsMediaImageLink(DecodeFoundAddress(match)); });
    return links;
}

// Microseconds per call of scan: the best of five rounds of about 0.2 s each,
// since the machine is shared and only the quietest round says what it costs.
template <typename TScan>
double MicrosPerPage(TScan scan) {
    double best = 0;
    volatile int sink = 0;
    for (int round = 0; round < 5; ++round) {
        int calls = 0;
        const TClock::time_point start = TClock::now();
        TClock::duration spent{};
        while (spent < std::chrono::milliseconds(200)) {
            sink = sink + scan();
            ++calls;
            spent = TClock::now() - start;
        }
        const double micros = std::chrono::duration<double, std::micro>(spent).count() / calls;
        if (round == 0 || micros < best) best = micros;
    }
    return best;
}

}  // namespace

int main() {
    struct TInput {
        const char* Name;
        std::string Page;
    };
    const std::vector<TInput> inputs = {
        {"fixture page 1", ReadFixture("media-page1.html")},
        {"fixture page 2", ReadFixture("media-page2.html")},
        {"generated 100 KB", WithCrLfLineBreaks(MakeTumblrPage(100000))},
    };
    TRegExpr runEngine;
    runEngine.SetExpression(MediaLinkPattern);

    std::printf("| Page | Bytes | Default links | Media image matches | Media photos (distinct) | Default scan us | "
                "Media scan us | Media, one engine per run us |\n|---|---|---|---|---|---|---|---|\n");
    for (const TInput& input : inputs) {
        const std::string& page = input.Page;
        std::printf("| %s | %zu | %d | %d | %d | %.1f | %.1f | %.1f |\n", input.Name, page.size(), DefaultScan(page),
                    MediaImageMatches(page), MediaScan(page), MicrosPerPage([&] { return DefaultScan(page); }),
                    MicrosPerPage([&] { return MediaScan(page); }),
                    MicrosPerPage([&] { return MediaScanWith(runEngine, page); }));
    }
    return 0;
}
