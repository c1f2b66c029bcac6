#include "Download.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "HarvestTexts.h"

namespace gleanwright {

namespace {

struct TCurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// One handle per thread, kept between calls, so its connection cache lets the
// pages of a run share one kept-alive connection.
CURL* ThreadHandle() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local std::unique_ptr<CURL, TCurlCleanup> handle(curl_easy_init());
    return handle.get();
}

struct TSink {
    std::FILE* File;
    std::int64_t Written;
    std::int64_t MaxBytes;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<TSink*>(user);
    const std::size_t bytes = size * count;
    if (sink->Written + static_cast<std::int64_t>(bytes) > sink->MaxBytes) return 0;  // aborts
    if (std::fwrite(data, 1, bytes, sink->File) != bytes) return 0;
    sink->Written += static_cast<std::int64_t>(bytes);
    return bytes;
}

// Ends the transfer (the callback's non-zero answer) once the run is cancelled;
// libcurl calls it about once a second even while no byte arrives.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

const std::string& UserAgent() {
    static const std::string agent = std::string(AppName) + "/" + std::string(AppVersion);
    return agent;
}

bool Fetch(CURL* curl, const std::string& url, TSink& sink, const TDownloadOptions& options) {
    curl_easy_reset(curl);  // keeps the connection cache
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent().c_str()) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.StallSeconds) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                               static_cast<curl_off_t>(options.MaxBytes)) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.Cancel) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody) == CURLE_OK &&
              curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    return ok && curl_easy_perform(curl) == CURLE_OK;
}

}  // namespace

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options) {
    try {
        CURL* curl = ThreadHandle();
        if (!curl) return false;
        std::FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file) return false;
        TSink sink{file, 0, options.MaxBytes};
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
