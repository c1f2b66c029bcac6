/*
 * Answers downloads from maps in memory, with one lock guarding them, so a test can change pages
 * while a run's thread downloads. Download records the request, waits on changed_ if downloads are
 * held, and looks the address up after that, so a page served during the wait still counts.
 */
#include "FakeSite.h"

#include <fstream>

void TFakeSite::Serve(const std::string& url, std::string text) {
    std::lock_guard guard(lock_);
    failures_.erase(url);
    pages_[url] = std::move(text);
}

void TFakeSite::Fail(const std::string& url, TFailure failure) {
    std::lock_guard guard(lock_);
    pages_.erase(url);
    failures_[url] = failure;
}

void TFakeSite::HoldDownloads() {
    std::lock_guard guard(lock_);
    hold_ = true;
    // Requests made before the hold count as released. After 3 of them released_ is 3: request 4
    // waits until ReleaseOne raises it to 4.
    released_ = requests_.size();
}

int TFakeSite::Held() const {
    std::lock_guard guard(lock_);
    return held_;
}

void TFakeSite::ReleaseOne() {
    std::lock_guard guard(lock_);
    ++released_;
    changed_.notify_all();
}

void TFakeSite::ReleaseAll() {
    std::lock_guard guard(lock_);
    hold_ = false;
    changed_.notify_all();
}

gleanwright::TDownloader TFakeSite::Downloader() {
    return [this](const std::string& url, const std::string& fileName) { return Download(url, fileName); };
}

std::vector<std::string> TFakeSite::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

bool TFakeSite::Download(const std::string& url, const std::string& fileName) {
    std::unique_lock guard(lock_);
    requests_.push_back(url);
    const std::size_t number = requests_.size();
    ++held_;
    // The wait gives up the lock, so Held, Serve and ReleaseOne can run meanwhile.
    changed_.wait(guard, [&] { return !hold_ || released_ >= number; });
    --held_;
    if (const auto failure = failures_.find(url); failure != failures_.end())
        return failure->second == TFailure::NoFile;
    const auto page = pages_.find(url);
    if (page == pages_.end()) return false;
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    file << page->second;
    return static_cast<bool>(file);
}

std::string PageUrl(const std::string& blog, int page) {
    return "http://" + blog + "." + std::string(gleanwright::BlogServiceDomain) + "/page/" + std::to_string(page);
}
