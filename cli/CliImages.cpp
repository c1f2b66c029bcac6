/*
 * Turns image download events and page progress into terminal output. The constructor hands the
 * downloader a callback that leads to Report, ShowPages stores the page counters, and both redraw
 * one status line through DrawLine. Lock guards those counters and the drawing, so the two may run
 * on different threads. Finish ends the downloads, then the line, and then prints the totals.
 */
#include "CliImages.h"

#include <cstdio>

#include "ProgressText.h"
#include "TerminalText.h"

namespace gleanwright {

namespace {

// Decimal megabytes with one digit: 1250000 bytes would be 1.25 MB, shown to one decimal place.
std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// The cause, and the image's address after it unless the cause names it.
std::string NamingTheImage(const TImageEvent& event) {
    // The search uses the escaped spelling, so a cause that holds the address in another form
    // still gets it appended.
    const std::string address = EscapeControls(event.Address);
    if (event.Cause.find(address) != std::string::npos) return event.Cause;
    return event.Cause + ": " + address;
}

}  // namespace

TCliImages::TCliImages(const std::string& folder, int jobs, int pages, TStatusLine& line, bool quiet,
                       const std::atomic<bool>* stop, int pageTimeoutSeconds,
                       std::shared_ptr<const TCookieJar> cookies)
    : Line(line), Quiet(quiet), Pages(pages) {
    TImageDownloadOptions options;
    options.Folder = folder;
    options.Jobs = jobs;
    options.Stop = stop;
    options.Transfer.PageTimeoutSeconds = pageTimeoutSeconds;
    options.Transfer.Cookies = std::move(cookies);
    // The callback captures this, so the object must stay in place for as long as the downloader
    // can report.
    Downloader = std::make_unique<TImageDownloader>(options, [this](const TImageEvent& e) { Report(e); });
}

void TCliImages::Report(const TImageEvent& event) {
    switch (event.Kind) {
    case TImageEvent::TKind::Failed:
        // Printed whether or not a status line is drawn, and regardless of Quiet.
        Line.Print(stderr, "gleanwright-cli: image not saved: " + NamingTheImage(event) + "\n");
        break;
    case TImageEvent::TKind::Waiting:
        // Waits are mentioned only beside a drawn status line.
        if (Line.Drawn())
            Line.Print(stderr, "waiting " + std::to_string(event.WaitSeconds) + " s: " + event.Cause + ": " +
                                   event.Address + "\n");
        break;
    default:
        if (Line.Drawn()) {
            std::lock_guard<std::mutex> guard(Lock);
            DrawLine();
        }
        break;
    }
}

void TCliImages::ShowPages(int page, int pages, int links) {
    std::lock_guard<std::mutex> guard(Lock);
    // Stored even when no line is drawn, so a later redraw has current figures.
    Page = page;
    Pages = pages;
    Links = links;
    if (Line.Drawn()) DrawLine();
}

// The caller must hold Lock; it is not taken here, as a std::mutex cannot be locked twice by one
// thread.
void TCliImages::DrawLine() {
    const TImageTotals totals = Downloader->Totals();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    // An average since Started, not the current speed; the test avoids dividing by zero.
    const double rate = seconds > 0 ? double(totals.Bytes) / seconds : 0;
    Line.Show(PagesText(Page, Pages) + ", " + Counted(Links, "link") + "; images " +
              std::to_string(totals.Saved + totals.Skipped) + " of " + std::to_string(totals.Found) + " saved, " +
              Megabytes(double(totals.Bytes)) + ", " + Megabytes(rate) + "/s");
}

bool TCliImages::Finish() {
    // Called without Lock, so that Report can still take it for events raised meanwhile.
    const TImageTotals totals = Downloader->Finish();
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (Line.Drawn()) DrawLine();
    }
    // The status line is ended before the summary is printed.
    Line.End();
    if (!Quiet) {
        std::string summary = "Images: " + std::to_string(totals.Saved) + " saved, " + std::to_string(totals.Skipped) +
                              " skipped, " + std::to_string(totals.Failed) + " failed";
        if (totals.Stopped) summary += ", " + std::to_string(totals.Stopped) + " stopped";
        Line.Print(stderr, summary + " (" + Megabytes(double(totals.Bytes)).c_str() + ")\n");
    }
    // Stopped images do not count as failures, so an interrupted run can still return true.
    return totals.Failed == 0;
}

}  // namespace gleanwright
