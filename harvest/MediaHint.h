// What the default rule misses: during a run with the link pattern, media
// mode's rules also read each page, and at the end tell how many images they
// would have listed of which the default rule listed no size at all. Nothing
// of this reaches the list, the count or the result file.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "ImageList.h"

namespace gleanwright {

class TMediaHint {
public:
    // text: the page as scanned; listed: the default rule's links on it.
    void ReadPage(const std::string& text, const std::vector<std::string>& listed);

    // Images media mode would list that no listed link shows.
    int MoreImages() const;

private:
    TImageList Images;
    std::unordered_set<std::string> Listed;  // image keys the default rule listed
};

}  // namespace gleanwright
