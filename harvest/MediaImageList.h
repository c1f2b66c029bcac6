// Media mode's list of a run: one link per image, in the order the images
// were first found, each at the largest size the run's pages have offered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gleanwright {

// What one page changed in the run's list.
struct TPageChanges {
    std::vector<std::string> Added;  // images new to the run, at the page's largest size
    std::vector<int> Replaced;       // indexes of earlier pages' links now larger, ascending
};

class TMediaImageList {
public:
    // A match of MediaLinkPattern on the current page; anything but an image
    // link is ignored.
    void Offer(std::string_view match);

    // Closes the current page: what it added and which earlier links it upgraded.
    TPageChanges EndPage();

    // The image listed at index (of an earlier page) is at address at its
    // original size: listed so, and no page's size replaces it any more.
    void SetOriginal(std::size_t index, std::string address);

    // Every link of the run, one per image.
    const std::vector<std::string>& Links() const { return List; }

private:
    struct TEntry {
        std::size_t Index;
        std::int64_t Rank;
    };
    std::unordered_map<std::string, TEntry> ByKey;
    std::vector<std::string> List;
    std::size_t PageStart = 0;   // the first index listed by the current page
    std::vector<int> Replaced;   // earlier pages' indexes upgraded by this page
};

}  // namespace gleanwright
