// The engine benchmark: TRegExpr beside PCRE2 (interpreter and JIT), RE2 and
// std::regex, each running find-all loops over the same inputs: four generated
// ones the engine was tuned on (a blog page, a link-dense gallery page, a
// link-sparse page of text posts and English prose), and held-out ones it was
// not (a page of another generator, and text files named on the command line).
// Before anything is timed every engine must find the same matches.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "Searcher.h"
#include "ThroughputTable.h"
#include "TumblrPage.h"
#include "WebAppPage.h"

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

// A held-out text file, repeated to the generated inputs' size so that
// their throughputs compare; empty when it cannot be read.
std::string ReadInputFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string once((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string text;
    if (once.empty()) return text;
    while (text.size() < PageBytes) text += once;
    return text;
}

// The generated inputs, the held-out page, then each "--input=NAME:PATH".
std::vector<TInput> Inputs(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<TInput> inputs = {{"blog", MakeTumblrPage(PageBytes)},
                                  {"dense", MakeGalleryPage(PageBytes)},
                                  {"sparse", MakeSparsePage(PageBytes)},
                                  {"english", MakeEnglishText(PageBytes)},
                                  {"webapp", MakeWebAppPage(PageBytes)}};
    for (const auto& [name, path] : files) {
        std::string text = ReadInputFile(path);
        if (text.empty()) {
            std::cerr << "Cannot read input " << name << " from " << path
                      << " (missing, unreadable or empty); its cases are left out.\n";
            continue;
        }
        inputs.push_back({name, std::move(text)});
    }
    return inputs;
}

const std::string LinkPattern = R"(https?://([-\w\.]+)+(:\d+)?(/([\w/_\.]*(\?\S+)?)?)?)";

// A search case on one input; its benchmark is named "case@input/engine".
struct TBenchCase {
    TSearchCase Search;
    std::string Input;
    bool FindsNone = false;  // a scan of the whole input for a word it lacks
    bool HeldOut = false;    // on an input the engine was not tuned on: any count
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

// The searches run on every held-out input; what they find there is only
// checked against the reference, since the inputs are not ours.
const std::vector<TSearchCase> HeldOutCases = {
    {"links", LinkPattern},
    {"literal", "photograph"},
    {"alternation", "river|ocean|mountains|station"},
    {"caseless-word", "winter", true},
    {"caseless-license", "license", true},
    {"phone", R"(\d{3}-\d{4})"},
    {"words", R"(\w+)"},
    {"class-run", "[a-z]+ing"},
    {"backtracking", R"([a-z]+[a-z]+[a-z]+ing\b)"},
};
const std::vector<std::string> GeneratedInputs = {"blog", "dense", "sparse", "english"};

std::vector<TBenchCase> AllCases(const std::vector<TInput>& inputs) {
    std::vector<TBenchCase> cases = Cases;
    for (const auto& input : inputs) {
        if (std::find(GeneratedInputs.begin(), GeneratedInputs.end(), input.Name) != GeneratedInputs.end()) continue;
        for (const auto& search : HeldOutCases) cases.push_back({search, input.Name, false, true});
    }
    return cases;
}

// "--input=NAME:PATH" arguments, taken out of argv before Google Benchmark
// reads it.
std::vector<std::pair<std::string, std::string>> TakeInputFiles(int& argc, char** argv) {
    const std::string_view flag = "--input=";
    std::vector<std::pair<std::string, std::string>> files;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t colon = arg.find(':');
        if (arg.substr(0, flag.size()) == flag && colon != std::string_view::npos)
            files.emplace_back(arg.substr(flag.size(), colon - flag.size()), arg.substr(colon + 1));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return files;
}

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

// One find-all pass, kept out of line: `scripts/bench-instructions` counts
// the instructions of this function alone with callgrind.
[[gnu::noinline]] TMatchTally CountedPass(TSearcher& searcher, const std::string& page) {
    return searcher.FindAll(page);
}

// Whether "--one-pass" was given (taken out of argv): every selected search
// then runs once, in CountedPass, and nothing is timed.
bool TakeOnePass(int& argc, char** argv) {
    const auto end = std::remove_if(argv + 1, argv + argc, [](const char* arg) { return std::string_view(arg) == "--one-pass"; });
    const bool found = end != argv + argc;
    argc = int(end - argv);
    return found;
}

struct TSelected {
    std::string Name;
    std::shared_ptr<TSearcher> Searcher;
    const std::string* Page;
    TMatchTally Tally;
};

// Every selected case and engine, each checked against the reference: it
// must find the same matches, and (on the generated inputs) some or none as
// the case expects. False when one does not.
bool SelectAndCheck(const std::vector<TInput>& inputs, const std::vector<TEngine>& engines, const std::regex& selected,
                    std::vector<TSelected>& chosen, std::vector<std::string>& caseNames) {
    bool agree = true;
    for (const auto& benchCase : AllCases(inputs)) {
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
            const TMatchTally tally = searcher->FindAll(page);
            std::cout << name << ": " << tally.Count << " matches, " << tally.MatchedBytes << " bytes matched\n";
            if (tally != *expected || (!benchCase.HeldOut && (tally.Count == 0) != benchCase.FindsNone)) agree = false;
            chosen.push_back({name, searcher, &page, tally});
        }
    }
    return agree;
}

int main(int argc, char** argv) {
    const auto files = TakeInputFiles(argc, argv);
    const bool onePass = TakeOnePass(argc, argv);
    const std::regex selected = SelectedBenchmarks(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::vector<TInput> inputs = Inputs(files);
    for (const auto& input : inputs) std::cout << "Input " << input.Name << ": " << input.Text.size() << " bytes\n";
    std::cout << '\n';

    const std::vector<TEngine> engines = Engines();
    std::vector<std::string> engineNames, caseNames;
    for (const auto& engine : engines) engineNames.push_back(engine.Name);
    std::vector<TSelected> chosen;
    if (!SelectAndCheck(inputs, engines, selected, chosen, caseNames)) {
        std::cerr << "\nThe engines disagree on the matches (or found none); nothing timed.\n";
        return 1;
    }
    std::cout << '\n';
    if (onePass) {
        for (const auto& one : chosen) benchmark::DoNotOptimize(CountedPass(*one.Searcher, *one.Page));
        return 0;
    }
    for (const auto& one : chosen)
        benchmark::RegisterBenchmark(one.Name.c_str(),
                                     [one](benchmark::State& state) {
                                         for (auto _ : state) benchmark::DoNotOptimize(one.Searcher->FindAll(*one.Page));
                                         state.SetBytesProcessed(std::int64_t(state.iterations()) *
                                                                 std::int64_t(one.Page->size()));
                                         state.counters["matches"] = double(one.Tally.Count);
                                     })
            ->Unit(benchmark::kMillisecond);

    // Colours only on a terminal, so a piped run reads cleanly.
    auto options = isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                         : benchmark::ConsoleReporter::OO_Tabular;
    TThroughputTable table(caseNames, engineNames, {ReferenceEngine, JitEngine}, options);
    benchmark::RunSpecifiedBenchmarks(&table);
    table.Print(std::cout);
    benchmark::Shutdown();
    return 0;
}
