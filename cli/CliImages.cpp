#include "CliImages.h"

#include <cstdio>

#include "Output.h"
#include "TerminalText.h"

namespace gleanwright {

namespace {

std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

}  // namespace

std::string PagesText(int page, int pages) {
    std::string text = "Page " + std::to_string(page);
    if (pages > 0) text += " of " + std::to_string(pages);
    return text;
}

TCliImages::TCliImages(const std::string& folder, int jobs, int pages, bool progressLine,
                       const std::atomic<bool>* cancel, int pageTimeoutSeconds,
                       std::shared_ptr<const TCookieJar> cookies)
    : ProgressLine(progressLine), Pages(pages) {
    TImageDownloadOptions options;
    options.Folder = folder;
    options.Jobs = jobs;
    options.Cancel = cancel;
    options.Transfer.PageTimeoutSeconds = pageTimeoutSeconds;
    options.Transfer.Cookies = std::move(cookies);
    Downloader = std::make_unique<TImageDownloader>(options, [this](const TImageEvent& e) { Report(e); });
}

void TCliImages::Report(const TImageEvent& event) {
    switch (event.Kind) {
    case TImageEvent::TKind::Failed:
        PrintAboveLine("gleanwright-cli: image not saved: " + event.Cause);
        break;
    case TImageEvent::TKind::Waiting:
        if (ProgressLine)
            PrintAboveLine("waiting " + std::to_string(event.WaitSeconds) + " s: " + event.Cause + ": " + event.Address);
        break;
    default:
        if (ProgressLine) {
            std::lock_guard<std::mutex> guard(Lock);
            DrawLine();
        }
        break;
    }
}

void TCliImages::ShowPages(int page, int pages, int links) {
    std::lock_guard<std::mutex> guard(Lock);
    Page = page;
    Pages = pages;
    Links = links;
    if (ProgressLine) DrawLine();
}

void TCliImages::DrawLine() {
    const TImageTotals totals = Downloader->Totals();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const double rate = seconds > 0 ? double(totals.Bytes) / seconds : 0;
    // "\x1b[K" clears what a longer earlier line left behind.
    std::string line = "\r";
    line.append(PagesText(Page, Pages)).append(", ").append(std::to_string(Links)).append(" links; images ");
    line.append(std::to_string(totals.Saved + totals.Skipped)).append(" of ").append(std::to_string(totals.Found));
    line.append(" saved, ").append(Megabytes(double(totals.Bytes))).append(", ").append(Megabytes(rate));
    WriteErr(line.append("/s\x1b[K"));
    LineOpen = true;
}

void TCliImages::PrintAboveLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(Lock);
    WriteErr((LineOpen ? "\r\x1b[K" : "") + EscapeLines(text) + "\n");
    if (LineOpen) DrawLine();
}

void TCliImages::EndLine() {
    std::lock_guard<std::mutex> guard(Lock);
    if (LineOpen) WriteErr("\n");
    LineOpen = false;
}

bool TCliImages::Finish() {
    const TImageTotals totals = Downloader->Finish();
    std::lock_guard<std::mutex> guard(Lock);
    if (LineOpen) {
        DrawLine();
        WriteErr("\n");
    }
    LineOpen = false;
    std::string summary = "Images: " + std::to_string(totals.Saved) + " saved, " + std::to_string(totals.Skipped) +
                          " skipped, " + std::to_string(totals.Failed) + " failed";
    if (totals.Stopped) summary += ", " + std::to_string(totals.Stopped) + " stopped";
    WriteErr(summary + " (" + Megabytes(double(totals.Bytes)) + ")\n");
    return totals.Failed == 0;
}

}  // namespace gleanwright
