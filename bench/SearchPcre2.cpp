// Runs a find-all loop on PCRE2, either interpreted or through its JIT, and tallies the matches
// and their bytes. The constructor compiles the pattern once and sizes the match data for it;
// FindAll then reuses both on each subject, so one searcher must not run in two threads at once.
// The width must be defined before pcre2.h, which uses it to map the generic names to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

#include "Searcher.h"

namespace {

class TPcre2Searcher : public TSearcher {
public:
    TPcre2Searcher(const TSearchCase& searchCase, bool jit) : Jit(jit) {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(searchCase.Pattern.data()), searchCase.Pattern.size(),
                             searchCase.Caseless ? PCRE2_CASELESS : 0, &error, &errorOffset, nullptr);
        if (!Code) throw std::runtime_error("PCRE2 rejects " + searchCase.Pattern);
        // FindAll calls pcre2_jit_match directly, which needs JIT code to exist, so failure ends
        // construction here. The destructor does not run for a half-built object, hence the free
        // by hand.
        if (Jit && pcre2_jit_compile(Code, PCRE2_JIT_COMPLETE) != 0) {
            pcre2_code_free(Code);
            throw std::runtime_error("PCRE2 JIT unavailable for " + searchCase.Pattern);
        }
        MatchData = pcre2_match_data_create_from_pattern(Code, nullptr);
    }
    ~TPcre2Searcher() override {
        pcre2_match_data_free(MatchData);
        pcre2_code_free(Code);
    }
    TPcre2Searcher(const TPcre2Searcher&) = delete;
    TPcre2Searcher& operator=(const TPcre2Searcher&) = delete;

    TMatchTally FindAll(const std::string& subject) override {
        TMatchTally tally;
        auto text = reinterpret_cast<PCRE2_SPTR>(subject.data());
        PCRE2_SIZE start = 0;
        while (start <= subject.size()) {
            int rc = Jit ? pcre2_jit_match(Code, text, subject.size(), start, 0, MatchData, nullptr)
                         : pcre2_match(Code, text, subject.size(), start, 0, MatchData, nullptr);
            if (rc == PCRE2_ERROR_NOMATCH) break;
            if (rc < 0) throw std::runtime_error("PCRE2 match error " + std::to_string(rc));
            const PCRE2_SIZE* span = pcre2_get_ovector_pointer(MatchData);
            ++tally.Count;
            tally.MatchedBytes += std::int64_t(span[1] - span[0]);
            // An empty match would be found again forever without the extra step: x* on "ab"
            // matches at 0, 1 and 2, then start is 3 and the loop ends.
            start = span[1] + (span[1] == span[0] ? 1 : 0);
        }
        return tally;
    }

private:
    bool Jit;
    pcre2_code* Code = nullptr;
    pcre2_match_data* MatchData = nullptr;
};

}  // namespace

std::unique_ptr<TSearcher> MakePcre2Searcher(const TSearchCase& searchCase, bool jit) {
    return std::make_unique<TPcre2Searcher>(searchCase, jit);
}
