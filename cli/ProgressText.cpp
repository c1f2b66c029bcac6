/*
 * Builds the progress phrases: one helper appends the page and, when it is above zero, the total;
 * its callers differ in the capital and the closing ellipsis.
 */
#include "ProgressText.h"

namespace gleanwright {

namespace {
std::string PageOf(std::string_view word, int page, int pages) {
    std::string text(word);
    text.append(" ").append(std::to_string(page));
    if (pages > 0) text.append(" of ").append(std::to_string(pages));
    return text;
}
}  // namespace

std::string PagesText(int page, int pages) { return PageOf("Page", page, pages); }

std::string StartedText(int page, int pages) { return PageOf("page", page, pages) + "\u2026"; }

std::string Counted(int count, std::string_view noun) {
    // Zero takes the plural: "0 links".
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace gleanwright
