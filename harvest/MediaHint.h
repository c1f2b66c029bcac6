// What the default rule misses: during a run with the link pattern, media
// mode's rules also read the pages, and at the end tell whether they would
// have listed images of which the default rule listed no size at all, and
// how many where they read every page whole.
//
// The media rules cost more than the link pattern, so the hint reads within
// a budget: every page whole up to FirstBytes of text (a short run gets its
// count), then, only while it has found nothing to tell, at most one byte in
// ReadShare of the text the run has read, in whole pages where they fit and
// in part where a page is larger than FirstBytes. It reads each page on the
// run's thread, where the page lies (changing it: it is the page's last
// use), so it holds no page of its own. The finds are held against the
// listed links of the pages it read. Nothing of this reaches the list, the
// count or the result file.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace gleanwright {

class TMediaHint {
public:
    static constexpr std::int64_t FirstBytes = std::int64_t(1) << 20;
    static constexpr std::int64_t ReadShare = 32;

    // text: the page as scanned, given up to the hint; listed: the default
    // rule's links on it. Never throws for the engine's limits: a page the
    // media rules gave up on only leaves the images uncounted.
    void ReadPage(std::string text, const std::vector<std::string>& listed);

    // The images media mode would list that no listed link shows: how many,
    // or MoreImagesUncounted when there are some but the hint did not read
    // every page whole; 0: nothing to tell.
    int MoreImages() const;

private:
    // Image keys kept as 64-bit hashes: a whole blog's keys would take
    // hundreds of MB, and two keys sharing a hash (about one chance in 10^7
    // for a million images) would only make the count one short.
    std::unordered_set<std::size_t> Listed;    // image keys the default rule listed
    std::unordered_set<std::size_t> Unlisted;  // found by media's rules, not listed
    std::int64_t Seen = 0;   // bytes of text the run read
    std::int64_t Read = 0;   // of them, read by the media rules
    bool Whole = true;       // every page read whole
};

}  // namespace gleanwright
