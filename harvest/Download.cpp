#include "Download.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "DownloadCauses.h"
#include "TransferChain.h"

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

// Requests url and each redirect in turn, judging every hop, until an answer
// that is the page, or a failure.
TDownloadResult FetchHops(CURL* curl, const std::string& url, std::FILE* file, const std::string& fileName,
                          const TDownloadOptions& options) {
    TTransferChain chain(file, fileName, options);
    if (auto failed = chain.Begin(url)) return *failed;
    for (;;) {
        if (auto failed = chain.SetUp(curl)) return *failed;
        if (auto ended = chain.Judge(curl, curl_easy_perform(curl))) return *ended;
    }
}

}  // namespace

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options) {
    try {
        CURL* curl = ThreadHandle();
        // Pinned names go to a handle of their own: libcurl keeps them in the
        // handle's name cache, where they must not outlive this call.
        std::unique_ptr<CURL, TCurlCleanup> ownHandle;
        if (!options.Resolve.empty()) {
            ownHandle.reset(curl_easy_init());
            curl = ownHandle.get();
        }
        if (!curl) return FailedDownload("libcurl could not start");
        std::FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file) return FailedDownload(FileCause("create", fileName, errno));
        TDownloadResult result = FetchHops(curl, url, file, fileName, options);
        // The kept handle lets go of the run's cookies, which end with the run.
        if (options.Cookies) curl_easy_setopt(curl, CURLOPT_SHARE, nullptr);
        if (std::fclose(file) != 0 && result.Ok)
            result = FailedDownload(FileCause("write", fileName, errno));
        if (!result.Ok) std::remove(fileName.c_str());
        return result;
    } catch (const std::exception& error) {
        return FailedDownload(error.what());
    } catch (...) {
        return FailedDownload("the download failed unexpectedly");
    }
}

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName) {
    return DownloadToFile(url, fileName, TDownloadOptions{});
}

}  // namespace gleanwright
