#include "Download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>

#include "TransferOptions.h"

namespace gleanwright {

namespace {

struct TCurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// One handle per thread, kept between calls, so its connection cache lets the
// pages of a run share one kept-alive connection.
CURL* ThreadHandle() {
    InitCurlOnce();
    thread_local std::unique_ptr<CURL, TCurlCleanup> handle(curl_easy_init());
    return handle.get();
}

bool Fetch(CURL* curl, const std::string& url, TFileSink& sink, const TDownloadOptions& options) {
    curl_easy_reset(curl);  // keeps the connection cache
    return SetTransferOptions(curl, url, sink, options) && curl_easy_perform(curl) == CURLE_OK;
}

}  // namespace

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options) {
    try {
        CURL* curl = ThreadHandle();
        if (!curl) return false;
        std::FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file) return false;
        TFileSink sink{file, 0, options.MaxBytes, false};
        bool ok = Fetch(curl, url, sink, options);
        ok = std::fclose(file) == 0 && ok;
        if (!ok) std::remove(fileName.c_str());
        return ok;
    } catch (...) {
        return false;
    }
}

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName) {
    return DownloadToFile(url, fileName, TDownloadOptions{});
}

}  // namespace gleanwright
