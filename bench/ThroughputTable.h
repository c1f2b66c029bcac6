// Prints the benchmark results as a table: one row per input, one column per
// engine, each cell the throughput in MB/s (10^6 bytes a second) and its ratio
// to each of the reference engines. Markdown, so it can go into the docs as it is. With
// repetitions, a cell is the median of them (Google Benchmark's own median
// when only aggregates are reported).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

class TThroughputTable : public benchmark::ConsoleReporter {
public:
    // Benchmark names are "<input>/<engine>".
    TThroughputTable(std::vector<std::string> inputs, std::vector<std::string> engines,
                     std::vector<std::string> references, OutputOptions options);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Print(std::ostream& out) const;

private:
    std::vector<std::string> Inputs;
    std::vector<std::string> Engines;
    std::vector<std::string> References;
    double BytesPerSecond(const std::string& name) const;  // 0 when not measured

    std::map<std::string, std::vector<double>> Samples;  // by benchmark name, one a repetition
    std::map<std::string, double> Medians;               // the reported median, when there is one
};
