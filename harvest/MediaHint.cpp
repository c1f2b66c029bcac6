#include "MediaHint.h"

#include <exception>
#include <functional>

#include "Harvest.h"
#include "MediaLinks.h"

namespace gleanwright {

namespace {

std::size_t KeyHash(const std::string& address) { return std::hash<std::string>{}(IdentifyImage(address).Key); }

}  // namespace

void TMediaHint::ReadPage(std::string text, const std::vector<std::string>& listed) {
    const auto size = static_cast<std::int64_t>(text.size());
    Seen += size;
    const std::int64_t allowed = FirstBytes + Seen / ReadShare - Read;
    // Past the first pages, looking on is worth its cost only while there is
    // nothing to tell; a page the budget does not cover waits for one it
    // does, unless it is larger than any page the budget would cover soon.
    const bool stopped = Read >= FirstBytes && !Unlisted.empty();
    if (stopped || (allowed < size && size <= FirstBytes)) {
        Whole = false;
        return;
    }
    // The listed links of the pages read are what the finds are held
    // against: their keys cost as much as reading.
    for (const std::string& link : listed) {
        const std::size_t key = KeyHash(DecodeFoundAddress(link));
        Listed.insert(key);
        Unlisted.erase(key);
    }
    const bool cut = allowed < size;
    if (cut) {
        text.resize(static_cast<std::size_t>(allowed));
        Whole = false;
    }
    Read += static_cast<std::int64_t>(text.size());
    MakeMediaScanText(text);
    try {
        ForEachScannedMatch(text, [&](std::string_view match) {
            // A match running into the cut may be cut short: it is not taken.
            if (cut && match.data() + match.size() == text.data() + text.size()) return;
            const std::string address = DecodeFoundAddress(PageTextOf(match));
            if (!IsMediaImageLink(address)) return;
            if (const std::size_t key = KeyHash(address); !Listed.contains(key)) Unlisted.insert(key);
        });
    } catch (const std::exception&) {  // the engine's limits: what it found stands, uncounted
        Whole = false;
    }
}

int TMediaHint::MoreImages() const {
    if (Unlisted.empty()) return 0;
    return Whole ? static_cast<int>(Unlisted.size()) : MoreImagesUncounted;
}

}  // namespace gleanwright
