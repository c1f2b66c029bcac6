#include "MediaHint.h"

#include "MediaLinks.h"
#include "PageScan.h"

namespace gleanwright {

void TMediaHint::ReadPage(const std::string& text, const std::vector<std::string>& listed) {
    for (const std::string& link : listed) Listed.insert(IdentifyImage(DecodeFoundAddress(link)).Key);
    ScanPage(text, MediaLinkPattern, [this](const std::string& match) { Images.Offer(match); });
}

int TMediaHint::MoreImages() const {
    int more = 0;
    for (const std::string& link : Images.Links())
        if (Listed.count(IdentifyImage(link).Key) == 0) ++more;
    return more;
}

}  // namespace gleanwright
