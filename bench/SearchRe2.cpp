/*
 * Runs the find-all loop on RE2, with the pattern compiled once in the constructor, which throws
 * RE2's own message if it is rejected, and the tally built afresh in each FindAll.
 */
#include <re2/re2.h>

#include <stdexcept>

#include "Searcher.h"

namespace {

RE2::Options Re2Options(const TSearchCase& searchCase) {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the other engines see them
    options.set_case_sensitive(!searchCase.Caseless);
    options.set_log_errors(false);
    return options;
}

class TRe2Searcher : public TSearcher {
public:
    explicit TRe2Searcher(const TSearchCase& searchCase) : Engine(searchCase.Pattern, Re2Options(searchCase)) {
        if (!Engine.ok()) throw std::runtime_error("RE2 rejects " + searchCase.Pattern + ": " + Engine.error());
    }

    TMatchTally FindAll(const std::string& subject) override {
        TMatchTally tally;
        re2::StringPiece text(subject.data(), subject.size());
        re2::StringPiece match;
        std::size_t start = 0;
        while (start <= subject.size() && Engine.Match(text, start, text.size(), RE2::UNANCHORED, &match, 1)) {
            // The match points into text, so the pointer difference is its offset from the
            // beginning of the subject, not from start. A 3-byte match at offset 5 gives end 8,
            // where the next search begins; an empty one at 5 moves on to 6.
            std::size_t end = std::size_t(match.data() - text.data()) + match.size();
            ++tally.Count;
            tally.MatchedBytes += std::int64_t(match.size());
            start = end + (match.empty() ? 1 : 0);
        }
        return tally;
    }

private:
    RE2 Engine;
};

}  // namespace

std::unique_ptr<TSearcher> MakeRe2Searcher(const TSearchCase& searchCase) {
    return std::make_unique<TRe2Searcher>(searchCase);
}
