/*
 * Writes links to standard output and progress, waits, notes and errors to standard error, all
 * through one TStatusLine. When a listed image may still be replaced by a larger one, links can be
 * held in Listed instead of printed at once. Finish then prints them, so it must be called at the
 * end of a run, even a failed one.
 */
#include "CliView.h"

#include <utility>

#include "ProgressText.h"
#include "TerminalText.h"

namespace gleanwright {

// With MayUpgrade, "-o -" holds the list even on a terminal; otherwise only output that is not a
// terminal is held.
TCliView::TCliView(std::string blogName, int pages, const TCliOutput& output)
    : BlogName(std::move(blogName)), Pages(pages), Output(output),
      StatusLine(output.ErrTerminal && !output.Quiet, output.OutTerminal),
      HoldList(output.MayUpgrade && (output.ListOnStdout || !output.OutTerminal)) {}

void TCliView::AddLink(std::string_view link) {
    if (Output.MayUpgrade) Listed.emplace_back(link);
    if (!HoldList) PrintLink(link);
    if (Images) Images->Add(link);
}

void TCliView::ReplaceLink(int index, std::string_view link) {
    // Listed is filled only with MayUpgrade, so without it every replacement is ignored here.
    if (index < 0 || static_cast<std::size_t>(index) >= Listed.size()) return;
    // The old link is kept because Images needs it to tell which image to replace.
    std::string smaller = std::exchange(Listed[index], std::string(link));
    if (Images) Images->Replace(smaller, link);
}

void TCliView::PrintLink(std::string_view link) {
    std::string line = Output.OutTerminal ? EscapeControls(link) : std::string(link);
    line += Output.ListOnStdout ? "\r\n" : "\n";
    StatusLine.Print(stdout, line);
}

void TCliView::PageStarted(int page, int pages) {
    // The first request is shown as it leaves; later ones while the line
    // still shows the pages before them.
    if (page == 1 && !Output.Quiet) StatusLine.Show(StartedText(page, pages));
}

void TCliView::PageDone(int page, int pages, int count) {
    if (Output.Quiet) return;
    // With images under way, they draw the line, so that page and image counts share it.
    if (Images && StatusLine.Drawn()) {
        Images->ShowPages(page, pages, count);
        return;
    }
    const std::string progress = PagesText(page, pages) + ", " + Counted(count, "link");
    if (StatusLine.Drawn())
        StatusLine.Show(progress);
    else
        StatusLine.Print(stderr, progress + "\n");
}

void TCliView::ShowWait(int seconds, std::string_view reason) {
    if (Output.Quiet) return;
    StatusLine.Print(stderr, "waiting " + std::to_string(seconds) + " s: " + std::string(reason) + "\n");
}

void TCliView::ShowNote(std::string_view note) {
    if (Output.Quiet) return;
    StatusLine.Print(stderr, std::string(note) + "\n");
}

void TCliView::PrintError(const std::string& message) {
    StatusLine.End();  // the last progress stays, the error below it
    StatusLine.Print(stderr, "gleanwright-cli: " + message + "\n");
}

void TCliView::Finish() {
    StatusLine.End();
    if (HoldList)
        for (const std::string& link : Listed) PrintLink(link);
    Listed.clear();
    StatusLine.Flush();
}

void TCliView::ShowMediaHint(int moreImages) {
    if (Output.Quiet) return;
    const std::string more =
        moreImages == MoreImagesUncounted ? "more images" : Counted(moreImages, "more image");
    StatusLine.Print(stderr, "hint: --media finds " + more + " on these pages\n");
}

}  // namespace gleanwright
