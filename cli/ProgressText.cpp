#include "ProgressText.h"

namespace gleanwright {

std::string PagesText(int page, int pages) {
    std::string text = "Page " + std::to_string(page);
    if (pages > 0) text += " of " + std::to_string(pages);
    return text;
}

std::string Counted(int count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace gleanwright
