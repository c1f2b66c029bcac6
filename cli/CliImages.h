// gleanwright-cli --download DIR: each listed image saved into DIR while the
// pages are still being read, with its failures, its progress and a summary on
// standard error.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ImageDownloader.h"
#include "StatusLine.h"

namespace gleanwright {

class TCliImages {
public:
    // line: the terminal's progress line, which then shows pages and images
    // (when it is not drawn: nothing but failures and the summary). quiet:
    // failures only. stop (may be null), once true, stops every image under
    // way. Each image has pageTimeoutSeconds to arrive, as each page has.
    // Throws THarvestError when the folder cannot be made.
    // cookies (may be null): the run's, sent with the images too.
    TCliImages(const std::string& folder, int jobs, int pages, TStatusLine& line, bool quiet,
               const std::atomic<bool>* stop, int pageTimeoutSeconds,
               std::shared_ptr<const TCookieJar> cookies = nullptr);

    void Add(std::string_view link) { Downloader->Add(link); }
    // A larger size of an image added before: saved in its place.
    void Replace(std::string_view smaller, std::string_view larger) { Downloader->Replace(smaller, larger); }
    // The page part of the progress line (a terminal only).
    void ShowPages(int page, int pages, int links);
    // Waits for every image found; ends the progress line; prints the summary.
    // True when none failed.
    bool Finish();

private:
    void Report(const TImageEvent& event);
    void DrawLine();  // with Lock held

    TStatusLine& Line;
    const bool Quiet;
    const std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();
    std::mutex Lock;  // what the line shows
    int Page = 0, Pages = 0, Links = 0;
    std::unique_ptr<TImageDownloader> Downloader;
};

}  // namespace gleanwright
