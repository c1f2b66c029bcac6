/*
 * Prepares a libcurl easy handle for one HTTP download into an open file. SetTransferOptions hands
 * libcurl two callbacks: WriteBody, which appends each chunk to the sink and enforces its byte
 * cap, and CheckCancel, which polls the run's cancel flag. InitCurlOnce has to run before any
 * handle is made.
 */
#include "TransferOptions.h"

#include <mutex>

#include "HarvestTexts.h"

namespace gleanwright {

namespace {

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<TFileSink*>(user);
    const std::size_t bytes = size * count;
    // Checked before the write, so the file never holds more than MaxBytes: with a cap of 100 and
    // 90 written, a chunk of 10 goes in, while one of 11 sets TooLarge and leaves Written at 90.
    if (sink->Written + static_cast<std::int64_t>(bytes) > sink->MaxBytes) {
        sink->TooLarge = true;
        return 0;  // aborts
    }
    if (std::fwrite(data, 1, bytes, sink->File) != bytes) return 0;
    sink->Written += static_cast<std::int64_t>(bytes);
    return bytes;
}

// Ends the transfer (the callback's non-zero answer) once the run is cancelled;
// libcurl calls it about once a second even while no byte arrives.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A null flag counts as not cancelled.
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

const std::string& UserAgent() {
    static const std::string agent = std::string(AppName) + "/" + std::string(AppVersion);
    return agent;
}

}  // namespace

void InitCurlOnce() {
    // call_once holds other threads back until the first call has finished, so none makes a handle
    // half way through the global set-up.
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The && chain stops at the first refused setting, so after false the handle is only partly set up
// and must not be used for a transfer. libcurl keeps the bare pointers to sink and options.Cancel,
// so both must outlive the transfer. sink.Written is not reset here: a sink used again goes on
// counting.
bool SetTransferOptions(CURL* curl, const std::string& url, TFileSink& sink, const TDownloadOptions& options) {
    sink.MaxBytes = options.MaxBytes;
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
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
           curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes)) ==
               CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.Cancel) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
}

}  // namespace gleanwright
