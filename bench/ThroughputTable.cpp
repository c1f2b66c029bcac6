/*
 * Gathers throughput figures while Google Benchmark reports its runs and later renders them as a
 * Markdown table. ReportRuns files each rate under the run's name, BytesPerSecond reduces what is
 * stored for a name to one number, and Print looks up "input/engine" names through it. Print reads
 * only what has been stored so far, so it belongs after the benchmarks have run.
 */
#include "ThroughputTable.h"

#include <algorithm>
#include <cstdio>

TThroughputTable::TThroughputTable(std::vector<std::string> inputs, std::vector<std::string> engines,
                                   std::vector<std::string> references, OutputOptions options)
    : ConsoleReporter(options), Inputs(std::move(inputs)), Engines(std::move(engines)),
      References(std::move(references)) {}

void TThroughputTable::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A failed run stores nothing, so unless other repetitions succeed its cell ends up as " -
        // ".
        if (run.error_occurred) continue;
        auto rate = run.counters.find("bytes_per_second");
        if (rate == run.counters.end()) continue;
        const std::string name = run.run_name.str();
        // Repetitions share one run name, so their rates pile up in one vector; of the aggregates
        // only the median is kept.
        if (run.run_type == Run::RT_Iteration) Samples[name].push_back(rate->second.value);
        else if (run.aggregate_name == "median") Medians[name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

double TThroughputTable::BytesPerSecond(const std::string& name) const {
    if (auto median = Medians.find(name); median != Medians.end()) return median->second;
    auto samples = Samples.find(name);
    if (samples == Samples.end() || samples->second.empty()) return 0;
    // Sorts a copy, since the method is const.
    std::vector<double> sorted = samples->second;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    // Four rates 10, 20, 30, 40 give middle = 2 and (20 + 30) / 2 = 25; three rates give
    // sorted[1].
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

void TThroughputTable::Print(std::ostream& out) const {
    out << "\n| input |";
    for (const auto& engine : Engines) out << ' ' << engine << " |";
    out << "\n|---|";
    for (std::size_t i = 0; i < Engines.size(); ++i) out << "---:|";
    out << '\n';
    for (const auto& input : Inputs) {
        bool measured = false;
        for (const auto& engine : Engines) measured = measured || BytesPerSecond(input + "/" + engine) > 0;
        if (!measured) continue;  // filtered out of this run
        out << "| " << input << " |";
        for (const auto& engine : Engines) {
            const double rate = BytesPerSecond(input + "/" + engine);
            if (rate <= 0) {
                out << " - |";
                continue;
            }
            char cell[64];
            std::snprintf(cell, sizeof cell, " %.1f MB/s", rate / 1e6);
            out << cell;
            // Stays true until a ratio is written, which decides both the opening and the closing
            // bracket: 300 MB/s against 100 and 200 gives " 300.0 MB/s (3.00x / 1.50x) |", and
            // with no measured reference " 300.0 MB/s |".
            bool first = true;
            for (const auto& reference : References) {
                const double base = BytesPerSecond(input + "/" + reference);
                // An unmeasured reference has rate 0 and must not become a divisor.
                if (base <= 0) continue;
                std::snprintf(cell, sizeof cell, "%s%.2fx", first ? " (" : " / ", rate / base);
                out << cell;
                first = false;
            }
            out << (first ? " |" : ") |");
        }
        out << '\n';
    }
    out << "\nMB/s = 10^6 bytes a second; (a.aax / b.bbx) = throughput relative to";
    for (std::size_t i = 0; i < References.size(); ++i) out << (i ? " and " : " ") << References[i];
    out << ".\n";
}
