#include <regex>
#include <stdexcept>

#include "Searcher.h"

namespace {

class TStdRegexSearcher : public TSearcher {
public:
    explicit TStdRegexSearcher(const TSearchCase& searchCase)
        : Engine(searchCase.Pattern, searchCase.Caseless ? std::regex::ECMAScript | std::regex::icase
                                                         : std::regex::ECMAScript) {}

    // The iterator searches on from the end of each match (one further after
    // an empty one), like the other loops.
    TMatchTally FindAll(const std::string& subject) override {
        TMatchTally tally;
        const char* first = subject.data();
        for (std::cregex_iterator it(first, first + subject.size(), Engine), end; it != end; ++it) {
            ++tally.Count;
            tally.MatchedBytes += it->length(0);
        }
        return tally;
    }

private:
    std::regex Engine;
};

}  // namespace

std::unique_ptr<TSearcher> MakeStdRegexSearcher(const TSearchCase& searchCase) {
    return std::make_unique<TStdRegexSearcher>(searchCase);
}
