// A blog that exists only in memory: the downloader a test hands to Form1
// through THarvestOptions. Each page address serves a text, refuses to
// connect, or claims success without writing the file. Every request is
// recorded, and a test may look at the window during each download.
#pragma once

#include "Harvest.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TFakeSite {
public:
    enum class TFailure { Refuse, NoFile };

    void Serve(const std::string& url, std::string text);
    void Fail(const std::string& url, TFailure failure);
    void OnDownload(std::function<void(const std::string& url)> observer) { observer_ = std::move(observer); }

    gleanwright::TDownloader Downloader();
    const std::vector<std::string>& Requests() const { return requests_; }

private:
    bool Download(const std::string& url, const std::string& fileName);

    std::map<std::string, std::string> pages_;
    std::map<std::string, TFailure> failures_;
    std::function<void(const std::string&)> observer_;
    std::vector<std::string> requests_;
};

// "http://<blog>.tumblr.com/page/<n>"
std::string PageUrl(const std::string& blog, int page);
