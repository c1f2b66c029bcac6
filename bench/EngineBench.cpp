// The engine benchmark: TRegExpr beside PCRE2 (interpreter and JIT), RE2 and
// std::regex, each running find-all loops over the same generated inputs: a
// blog page, a link-dense gallery page, a link-sparse page of text posts and
// English prose. Before anything is timed every engine must find the same
// matches.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Searcher.h"
#include "ThroughputTable.h"
#include "TumblrPage.h"

namespace {

struct TEngine {
    std::string Name;
    std::function<std::unique_ptr<TSearcher>(const TSearchCase&)> Make;
};

// The reference for a backtracking interpreter like ours, and the strongest peer.
const std::string ReferenceEngine = "PCRE2-interp";
const std::string JitEngine = "PCRE2-JIT";

std::vector<TEngine> Engines() {
    std::vector<TEngine> engines;
    engines.push_back({"TRegExpr", MakeTRegExprSearcher});
    engines.push_back({ReferenceEngine, [](const TSearchCase& c) { return MakePcre2Searcher(c, false); }});
    engines.push_back({JitEngine, [](const TSearchCase& c) { return MakePcre2Searcher(c, true); }});
    engines.push_back({"RE2", MakeRe2Searcher});
    engines.push_back({"std::regex", MakeStdRegexSearcher});
    return engines;
}

constexpr std::size_t PageBytes = 4'000'000;

struct TInput {
    std::string Name;
    std::string Text;
};

std::vector<TInput> Inputs() {
    return {{"blog", MakeTumblrPage(PageBytes)},
            {"dense", MakeGalleryPage(PageBytes)},
            {"sparse", MakeSparsePage(PageBytes)},
            {"english", MakeEnglishText(PageBytes)}};
}

const std::string LinkPattern = R"(https?://([-\w\.]+)+(:\d+)?(/([\w/_\.]*(\?\S+)?)?)?)";

// A search case on one input; its benchmark is named "case@input/engine".
struct TBenchCase {
    TSearchCase Search;
    std::string Input;
    bool FindsNone = false;  // a scan of the whole input for a word it lacks
};

// The link scan, the harvester's own work, on every input; then the classic
// searches, on the blog page and on English text.
const std::vector<TBenchCase> Cases = {
    {{"links", LinkPattern}, "blog"},
    {{"links", LinkPattern}, "dense"},
    {{"links", LinkPattern}, "sparse"},
    {{"links", LinkPattern}, "english"},
    {{"literal", "photograph"}, "blog"},
    {{"alternation", "river|ocean|mountains|station"}, "blog"},
    {{"caseless-word", "winter", true}, "blog"},
    {{"class-run", "[a-z]+ing"}, "blog"},
    {{"backtracking", R"([a-z]+[a-z]+[a-z]+ing\b)"}, "blog"},
    {{"words", R"(\w+)"}, "english"},
    {{"phone", R"(\d{3}-\d{4})"}, "english"},
    {{"literal", "photograph"}, "english"},
    {{"caseless-word", "winter", true}, "english"},
    {{"caseless-license", "license", true}, "english", true},
    {{"backtracking", R"([a-z]+[a-z]+[a-z]+ing\b)"}, "english"},
    {{"class-run", "[a-z]+ing"}, "english"},
};

}  // namespace

// The --benchmark_filter pattern, read before Google Benchmark takes it, so
// that only the benchmarks it selects are checked and set up (std::regex's
// check alone costs seconds, which would blur a profile of one benchmark).
std::regex SelectedBenchmarks(int argc, char** argv) {
    const std::string_view flag = "--benchmark_filter=";
    std::string filter = ".";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.substr(0, flag.size()) == flag) filter = arg.substr(flag.size());
    }
    if (filter == "all") filter = ".";
    return std::regex(filter);
}

int main(int argc, char** argv) {
    const std::regex selected = SelectedBenchmarks(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::vector<TInput> inputs = Inputs();
    for (const auto& input : inputs) std::cout << "Input " << input.Name << ": " << input.Text.size() << " bytes\n";
    std::cout << '\n';

    const std::vector<TEngine> engines = Engines();
    std::vector<std::string> engineNames, caseNames;
    for (const auto& engine : engines) engineNames.push_back(engine.Name);

    // Every engine must find what the reference finds, and something at all.
    bool agree = true;
    for (const auto& benchCase : Cases) {
        const TSearchCase& searchCase = benchCase.Search;
        const std::string& page = std::find_if(inputs.begin(), inputs.end(), [&](const TInput& input) {
                                      return input.Name == benchCase.Input;
                                  })->Text;
        const std::string caseName = searchCase.Name + "@" + benchCase.Input;
        caseNames.push_back(caseName);
        std::optional<TMatchTally> expected;
        for (const auto& engine : engines) {
            const std::string name = caseName + "/" + engine.Name;
            if (!std::regex_search(name, selected)) continue;
            if (!expected) expected = MakePcre2Searcher(searchCase, false)->FindAll(page);
            std::shared_ptr<TSearcher> searcher = engine.Make(searchCase);
            TMatchTally tally = searcher->FindAll(page);
            std::cout << name << ": " << tally.Count << " matches, " << tally.MatchedBytes << " bytes matched\n";
            if (tally != *expected || (tally.Count == 0) != benchCase.FindsNone) agree = false;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [searcher, &page, tally](benchmark::State& state) {
                                             for (auto _ : state) benchmark::DoNotOptimize(searcher->FindAll(page));
                                             state.SetBytesProcessed(std::int64_t(state.iterations()) *
                                                                     std::int64_t(page.size()));
                                             state.counters["matches"] = double(tally.Count);
                                         })
                ->Unit(benchmark::kMillisecond);
        }
    }
    if (!agree) {
        std::cerr << "\nThe engines disagree on the matches (or found none); nothing timed.\n";
        return 1;
    }
    std::cout << '\n';

    // Colours only on a terminal, so a piped run reads cleanly.
    auto options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                         : benchmark::ConsoleReporter::OO_Tabular;
    TThroughputTable table(caseNames, engineNames, {ReferenceEngine, JitEngine}, options);
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return 0;
}
