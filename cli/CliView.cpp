#include "CliView.h"

#include <utility>

#include "Output.h"
#include "TerminalText.h"

namespace gleanwright {

TCliView::TCliView(std::string blogName, int pages, bool progressLine, bool escapeLinks)
    : BlogName(std::move(blogName)), Pages(pages), ProgressLine(progressLine), EscapeLinks(escapeLinks) {}

void TCliView::AddLink(std::string_view link) {
    WriteOut((EscapeLinks ? EscapeControls(link) : std::string(link)) + "\n");
    if (Images) Images->Add(link);
}

void TCliView::ReplaceLink(int, std::string_view link) {
    if (Images) Images->Add(link);
}

void TCliView::PageDone(int page, int pages, int count) {
    if (Images && ProgressLine) {
        Images->ShowPages(page, pages, count);
        return;
    }
    const std::string line = PagesText(page, pages) + ", " + std::to_string(count) + " links";
    if (ProgressLine) {
        // "\x1b[K" clears what a longer earlier line left behind.
        WriteErr("\r" + line + "\x1b[K");
        LineOpen = true;
    } else {
        WriteErr(line + "\n");
    }
}

void TCliView::ShowWait(int seconds, std::string_view reason) {
    FinishProgress();
    WriteErr("waiting " + std::to_string(seconds) + " s: " + EscapeLines(reason) + "\n");
}

void TCliView::ShowNote(std::string_view note) {
    FinishProgress();
    WriteErr(EscapeLines(note) + "\n");
}

void TCliView::FinishProgress() {
    if (Images) Images->EndLine();
    if (LineOpen) WriteErr("\n");
    LineOpen = false;
}

}  // namespace gleanwright
