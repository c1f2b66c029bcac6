// A blog that exists only in memory: the downloader a test hands to Form1
// through THarvestOptions. Each page address serves a text, refuses to
// connect, or claims success without writing the file. Every request is
// recorded. Downloads run on the window's run thread; a test that wants to look
// at the window while a page is being fetched holds the downloads and lets
// them through one at a time.
#pragma once

#include "Harvest.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class TFakeSite {
public:
    enum class TFailure { Refuse, NoFile };

    void Serve(const std::string& url, std::string text);
    void Fail(const std::string& url, TFailure failure);

    // From now on each download waits, once recorded, until let through.
    void HoldDownloads();
    int Held() const;          // downloads waiting now
    void ReleaseOne();         // lets the oldest waiting download (or the next) go
    void ReleaseAll();         // and holds none any more

    gleanwright::TDownloader Downloader();
    std::vector<std::string> Requests() const;

private:
    bool Download(const std::string& url, const std::string& fileName);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::string> pages_;
    std::map<std::string, TFailure> failures_;
    std::vector<std::string> requests_;
    bool hold_ = false;
    int held_ = 0;
    std::size_t released_ = 0;  // requests let through while holding
};

// "http://<blog>.tumblr.com/page/<n>"
std::string PageUrl(const std::string& blog, int page);
