/*
 * Keeps one address per image by mapping the image's key to its index and best rank. PageStart
 * divides the links of earlier pages from the current one's, so EndPage can copy the tail as
 * added. Links are only appended or overwritten, so indexes stay valid.
 */
#include "MediaImageList.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "MediaLinks.h"

namespace gleanwright {

void TMediaImageList::Offer(std::string_view match) {
    std::string address = DecodeFoundAddress(match);
    if (!IsMediaImageLink(address)) return;
    TImageIdentity identity = IdentifyImage(address);
    const auto [entry, isNew] = ByKey.try_emplace(std::move(identity.Key), TEntry{List.size(), identity.Rank});
    if (isNew) {
        List.push_back(std::move(address));
        return;
    }
    // Equal sizes keep the address found first.
    if (identity.Rank <= entry->second.Rank) return;
    entry->second.Rank = identity.Rank;
    List[entry->second.Index] = std::move(address);
    // An upgrade within the current page needs no entry: EndPage copies that link at its final
    // size.
    if (entry->second.Index < PageStart) Replaced.push_back(static_cast<int>(entry->second.Index));
}

void TMediaImageList::SetOriginal(std::size_t index, std::string address) {
    // The key comes from the old address, so it is read before the overwrite.
    const auto entry = ByKey.find(IdentifyImage(List.at(index)).Key);
    if (entry != ByKey.end()) entry->second.Rank = std::numeric_limits<std::int64_t>::max();
    List[index] = std::move(address);
}

TPageChanges TMediaImageList::EndPage() {
    TPageChanges changes;
    changes.Added.assign(List.begin() + static_cast<std::ptrdiff_t>(PageStart), List.end());
    std::sort(Replaced.begin(), Replaced.end());
    Replaced.erase(std::unique(Replaced.begin(), Replaced.end()), Replaced.end());
    changes.Replaced = std::exchange(Replaced, {});
    PageStart = List.size();
    return changes;
}

}  // namespace gleanwright
