/*
 * Reads the result file once and indexes its lines by key, so that a lookup needs one hash search.
 * The key is the image's identity or the trimmed text, and it leads to a position in the line
 * list. That position lets a larger size overwrite its line while the others keep their order.
 */
#include "KnownLinks.h"

#include <fstream>

#include "MediaLinks.h"
#include "PageProblems.h"
#include "TextRules.h"

namespace gleanwright {

TKnownLinks::TKnownLinks(const std::string& fileName, bool byImage) : ByImage(byImage) {
    std::ifstream in(fileName, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (TrimControls(line).empty()) continue;
        const TImageIdentity identity =
            ByImage ? IdentifyImage(line) : TImageIdentity{std::string(TrimControls(line)), 0};
        // A line held twice stays twice: the file is kept as it was.
        ByKey.try_emplace(identity.Key, TEntry{Lines.size(), identity.Rank});
        // The entry took Lines.size() as this line's index, so the push must come after it.
        Lines.push_back(std::move(line));
    }
}

bool TKnownLinks::Holds(std::string_view link) {
    if (!ByImage) return ByKey.contains(std::string(TrimControls(link)));
    const TImageIdentity identity = IdentifyImage(link);
    const auto found = ByKey.find(identity.Key);
    if (found == ByKey.end()) return false;
    // An equal size leaves the line as written.
    if (identity.Rank > found->second.Rank) {
        found->second.Rank = identity.Rank;
        Lines[found->second.Index] = std::string(link);
        Changed = true;
    }
    return true;
}

std::string TKnownLinks::Summary(int newLinks, int stoppedAt, const std::string& fileName) {
    std::string note = Counted(newLinks, "new link", "new links");
    if (stoppedAt > 0)
        note += "; stopped at page " + std::to_string(stoppedAt) + " because " + fileName + " already held it";
    return note + ".";
}

}  // namespace gleanwright
