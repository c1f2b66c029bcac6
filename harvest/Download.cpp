#include "Download.h"

#include <curl/curl.h>

#include <cerrno>

#include "BodyFile.h"
#include "DownloadCauses.h"
#include "TransferChain.h"

namespace gleanwright {

namespace {

struct TCurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlCleanup>;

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

TDownloadResult DownloadWith(CURL* curl, const std::string& url, const std::string& fileName,
                             const TDownloadOptions& options) {
    if (!curl) return FailedDownload("libcurl could not start");
    TBodyFile body(fileName);
    if (!body) return FailedDownload(FileCause("create", fileName, body.OpenError()));
    TDownloadResult result = FetchHops(curl, url, body.Get(), fileName, options);
    // The kept handle lets go of the run's cookies, which end with the run.
    if (options.Cookies) curl_easy_setopt(curl, CURLOPT_SHARE, nullptr);
    if (!body.Close() && result.Ok) result = FailedDownload(FileCause("write", fileName, errno));
    if (result.Ok) body.Keep();
    return result;
}

}  // namespace

// The handle, and with it libcurl's connection cache, lives as long as the
// session.
struct TDownloadSession::THandle {
    TCurlHandle Curl;
};

TDownloadSession::TDownloadSession() : Handle(std::make_unique<THandle>()) {
    InitCurlOnce();
    Handle->Curl.reset(curl_easy_init());
}

TDownloadSession::~TDownloadSession() = default;

TDownloadResult TDownloadSession::Download(const std::string& url, const std::string& fileName,
                                           const TDownloadOptions& options) {
    try {
        // Pinned names go to a handle of their own: libcurl keeps them in the
        // handle's name cache, where they must not outlive this call.
        if (!options.Resolve.empty()) {
            const TCurlHandle own(curl_easy_init());
            return DownloadWith(own.get(), url, fileName, options);
        }
        return DownloadWith(Handle->Curl.get(), url, fileName, options);
    } catch (const std::exception& error) {
        return FailedDownload(error.what());
    } catch (...) {
        return FailedDownload("the download failed unexpectedly");
    }
}

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options) {
    return TDownloadSession().Download(url, fileName, options);
}

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName) {
    return DownloadToFile(url, fileName, TDownloadOptions{});
}

}  // namespace gleanwright
