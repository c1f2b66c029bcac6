// What a run with --new remembers: the links its result file already holds.
// The file is the only memory; a link it holds is not listed again, and in
// media mode (or through the APIs) a larger size of an image it holds
// replaces that image's line in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gleanwright {

class TKnownLinks {
public:
    // Reads fileName's lines; a missing or empty file holds none. byImage:
    // "the same link" is the same image (media mode's key), else the same text.
    TKnownLinks(const std::string& fileName, bool byImage);

    bool Empty() const { return Lines.empty(); }

    // link: an address as the run's rules found it (trimmed). True when the
    // file holds it; a larger size of an image it holds takes its line.
    bool Holds(std::string_view link);

    // The file's lines as they stand, upgrades made.
    const std::vector<std::string>& Old() const { return Lines; }
    // A line was upgraded since the last call.
    bool TakeUpgraded() { return std::exchange(Changed, false); }

    // The run's note: how many new links, and where it stopped (0: at the blog's end or its last page).
    static std::string Summary(int newLinks, int stoppedAt, const std::string& fileName);

private:
    struct TEntry {
        std::size_t Index;
        std::int64_t Rank;
    };
    const bool ByImage;
    std::vector<std::string> Lines;
    std::unordered_map<std::string, TEntry> ByKey;
    bool Changed = false;
};

}  // namespace gleanwright
