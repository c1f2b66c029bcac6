/*
 * Judges a link by plain text comparison: its last three characters must match, and either of two
 * texts anywhere in it rules it out.
 */
#include "LinkFilter.h"

#include <array>
#include <string>

#include "HarvestTexts.h"
#include "TextRules.h"

namespace gleanwright {

namespace {
constexpr std::array<std::string_view, 4> ImageEndings = {"jpg", "gif", "png", "bmp"};

bool EndsInImageEnding(std::string_view link) {
    // A shorter link is compared whole. A query hides the ending: "a.jpg?x=1" is read as "x=1".
    const std::string ending = LowerAscii(link.substr(link.size() < 3 ? 0 : link.size() - 3));
    for (std::string_view e : ImageEndings)
        if (ending == e) return true;
    return false;
}
}  // namespace

bool IsImageLink(std::string_view link) {
    static const std::string avatar = std::string(BlogServiceDomain) + "/avatar";
    return EndsInImageEnding(link) && link.find("x.gif") == std::string_view::npos &&
           link.find(avatar) == std::string_view::npos;
}

}  // namespace gleanwright
