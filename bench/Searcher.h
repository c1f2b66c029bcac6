// One interface over the engines the benchmark compares: each finds every
// match of one pattern in a subject, left to right, the way the harvester walks
// a page (search, then search on from the end of the last match).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct TSearchCase {
    std::string Name;
    std::string Pattern;
    bool Caseless = false;
};

// What a find-all loop saw; equal tallies are how the engines are checked
// against each other before anything is timed.
struct TMatchTally {
    std::int64_t Count = 0;
    std::int64_t MatchedBytes = 0;
    bool operator==(const TMatchTally&) const = default;
};

class TSearcher {
public:
    virtual ~TSearcher() = default;
    virtual TMatchTally FindAll(const std::string& subject) = 0;
};

// Each throws std::runtime_error when its engine rejects the pattern.
std::unique_ptr<TSearcher> MakeTRegExprSearcher(const TSearchCase& searchCase);
std::unique_ptr<TSearcher> MakePcre2Searcher(const TSearchCase& searchCase, bool jit);
std::unique_ptr<TSearcher> MakeRe2Searcher(const TSearchCase& searchCase);
std::unique_ptr<TSearcher> MakeStdRegexSearcher(const TSearchCase& searchCase);
