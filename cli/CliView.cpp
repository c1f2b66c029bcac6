#include "CliView.h"

#include <utility>

#include "TerminalText.h"

namespace gleanwright {

TCliView::TCliView(std::string blogName, int pages, bool progressLine, bool escapeLinks)
    : BlogName(std::move(blogName)), Pages(pages), ProgressLine(progressLine), EscapeLinks(escapeLinks) {}

void TCliView::AddLink(std::string_view link) {
    const std::string shown = EscapeLinks ? EscapeControls(link) : std::string(link);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    if (Images) Images->Add(link);
}

void TCliView::ReplaceLink(int, std::string_view link) {
    if (Images) Images->Add(link);
}

void TCliView::PageDone(int page, int pages, int count) {
    std::fflush(stdout);
    if (Images && ProgressLine) {
        Images->ShowPages(page, pages, count);
        return;
    }
    if (ProgressLine) {
        // "\x1b[K" clears what a longer earlier line left behind.
        std::fprintf(stderr, "\r%s, %d links\x1b[K", PagesText(page, pages).c_str(), count);
        LineOpen = true;
    } else {
        std::fprintf(stderr, "%s, %d links\n", PagesText(page, pages).c_str(), count);
    }
    std::fflush(stderr);
}

void TCliView::ShowWait(int seconds, std::string_view reason) {
    FinishProgress();
    std::fprintf(stderr, "waiting %d s: %.*s\n", seconds, int(reason.size()), reason.data());
    std::fflush(stderr);
}

void TCliView::ShowNote(std::string_view note) {
    FinishProgress();
    std::fprintf(stderr, "%.*s\n", int(note.size()), note.data());
    std::fflush(stderr);
}

void TCliView::ShowMediaHint(int moreImages) {
    FinishProgress();
    std::fprintf(stderr, "hint: --media finds %d more images on these pages\n", moreImages);
    std::fflush(stderr);
}

void TCliView::FinishProgress() {
    if (Images) Images->EndLine();
    if (LineOpen) std::fputc('\n', stderr);
    LineOpen = false;
}

}  // namespace gleanwright
