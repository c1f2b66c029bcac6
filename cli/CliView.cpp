#include "CliView.h"

#include <utility>

#include "TerminalText.h"

namespace gleanwright {

TCliView::TCliView(std::string blogName, int pages, const TCliOutput& output)
    : BlogName(std::move(blogName)), Pages(pages), Output(output),
      StatusLine(output.ErrTerminal && !output.Quiet, output.OutTerminal),
      HoldList(output.ListOnStdout && output.MayUpgrade) {}

void TCliView::AddLink(std::string_view link) {
    if (HoldList)
        Held.emplace_back(link);
    else
        PrintLink(link);
    if (Images) Images->Add(link);
}

void TCliView::ReplaceLink(int index, std::string_view link) {
    if (HoldList && index >= 0 && static_cast<std::size_t>(index) < Held.size()) Held[index] = link;
    if (Images) Images->Add(link);
}

void TCliView::PrintLink(std::string_view link) {
    std::string line = Output.OutTerminal ? EscapeControls(link) : std::string(link);
    line += Output.ListOnStdout ? "\r\n" : "\n";
    StatusLine.Print(stdout, line);
}

void TCliView::PageDone(int page, int pages, int count) {
    if (Output.Quiet) return;
    if (Images && StatusLine.Drawn()) {
        Images->ShowPages(page, pages, count);
        return;
    }
    const std::string progress = PagesText(page, pages) + ", " + std::to_string(count) + " links";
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
    for (const std::string& link : Held) PrintLink(link);
    Held.clear();
}

void TCliView::ShowMediaHint(int moreImages) {
    if (Output.Quiet) return;
    const std::string more = moreImages == MoreImagesUncounted ? "more" : std::to_string(moreImages) + " more";
    StatusLine.Print(stderr, "hint: --media finds " + more + " images on these pages\n");
}

}  // namespace gleanwright
