#include "ThroughputTable.h"

#include <cstdio>

TThroughputTable::TThroughputTable(std::vector<std::string> inputs, std::vector<std::string> engines,
                                   std::string reference, OutputOptions options)
    : ConsoleReporter(options), Inputs(std::move(inputs)), Engines(std::move(engines)), Reference(std::move(reference)) {}

void TThroughputTable::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        auto rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end()) BytesPerSecond[run.benchmark_name()] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

void TThroughputTable::Print(std::ostream& out) const {
    out << "\n| input |";
    for (const auto& engine : Engines) out << ' ' << engine << " |";
    out << "\n|---|";
    for (std::size_t i = 0; i < Engines.size(); ++i) out << "---:|";
    out << '\n';
    for (const auto& input : Inputs) {
        bool measured = false;
        for (const auto& engine : Engines) measured = measured || BytesPerSecond.count(input + "/" + engine);
        if (!measured) continue;  // filtered out of this run
        auto reference = BytesPerSecond.find(input + "/" + Reference);
        out << "| " << input << " |";
        for (const auto& engine : Engines) {
            auto found = BytesPerSecond.find(input + "/" + engine);
            if (found == BytesPerSecond.end()) {
                out << " - |";
                continue;
            }
            char cell[64];
            if (reference != BytesPerSecond.end() && reference->second > 0)
                std::snprintf(cell, sizeof cell, " %.1f MB/s (%.2fx) |", found->second / 1e6,
                              found->second / reference->second);
            else
                std::snprintf(cell, sizeof cell, " %.1f MB/s |", found->second / 1e6);
            out << cell;
        }
        out << '\n';
    }
    out << "\nMB/s = 10^6 bytes a second; (n.nnx) = throughput relative to " << Reference << ".\n";
}
