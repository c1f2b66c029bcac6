#include "CliImages.h"

#include <cstdio>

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
                       const std::atomic<bool>* cancel, std::shared_ptr<const TCookieJar> cookies)
    : ProgressLine(progressLine), Pages(pages) {
    TImageDownloadOptions options;
    options.Folder = folder;
    options.Jobs = jobs;
    options.Cancel = cancel;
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
    std::fprintf(stderr, "\r%s, %d links; images %d of %d saved, %s, %s/s\x1b[K", PagesText(Page, Pages).c_str(), Links,
                 totals.Saved + totals.Skipped, totals.Found, Megabytes(double(totals.Bytes)).c_str(),
                 Megabytes(rate).c_str());
    std::fflush(stderr);
    LineOpen = true;
}

void TCliImages::PrintAboveLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(Lock);
    std::fprintf(stderr, "%s%s\n", LineOpen ? "\r\x1b[K" : "", text.c_str());
    if (LineOpen) DrawLine();
    std::fflush(stderr);
}

void TCliImages::EndLine() {
    std::lock_guard<std::mutex> guard(Lock);
    if (LineOpen) std::fputc('\n', stderr);
    LineOpen = false;
}

bool TCliImages::Finish() {
    const TImageTotals totals = Downloader->Finish();
    std::lock_guard<std::mutex> guard(Lock);
    if (LineOpen) {
        DrawLine();
        std::fputc('\n', stderr);
    }
    LineOpen = false;
    std::fprintf(stderr, "Images: %d saved, %d skipped, %d failed", totals.Saved, totals.Skipped, totals.Failed);
    if (totals.Stopped) std::fprintf(stderr, ", %d stopped", totals.Stopped);
    std::fprintf(stderr, " (%s)\n", Megabytes(double(totals.Bytes)).c_str());
    return totals.Failed == 0;
}

}  // namespace gleanwright
