#include "RegExpr.h"
#include "Searcher.h"

namespace {

class TRegExprSearcher : public TSearcher {
public:
    explicit TRegExprSearcher(const TSearchCase& searchCase) {
        Engine.SetExpression(searchCase.Pattern);
        if (searchCase.Caseless) Engine.SetModifierFlag(1, true);
        Engine.Compile();
    }

    // Exactly the harvester's loop: ExecInPlace (the page is not copied), then
    // ExecNext until it finds nothing.
    TMatchTally FindAll(const std::string& subject) override {
        TMatchTally tally;
        for (bool found = Engine.ExecInPlace(subject); found; found = Engine.ExecNext()) {
            ++tally.Count;
            tally.MatchedBytes += Engine.GroupLength(0);
        }
        return tally;
    }

private:
    TRegExpr Engine;
};

}  // namespace

std::unique_ptr<TSearcher> MakeTRegExprSearcher(const TSearchCase& searchCase) {
    return std::make_unique<TRegExprSearcher>(searchCase);
}
