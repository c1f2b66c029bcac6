#include "FakeSite.h"

#include <fstream>

void TFakeSite::Serve(const std::string& url, std::string text) {
    failures_.erase(url);
    pages_[url] = std::move(text);
}

void TFakeSite::Fail(const std::string& url, TFailure failure) {
    pages_.erase(url);
    failures_[url] = failure;
}

gleanwright::TDownloader TFakeSite::Downloader() {
    return [this](const std::string& url, const std::string& fileName) { return Download(url, fileName); };
}

bool TFakeSite::Download(const std::string& url, const std::string& fileName) {
    requests_.push_back(url);
    if (observer_) observer_(url);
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
