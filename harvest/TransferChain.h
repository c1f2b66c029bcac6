// One download as a chain of requests: the address asked for, then each
// redirect judged and followed by a request of its own. The settings, the
// callbacks and the judgement of every answer live here, so that a single
// download (DownloadToFile) and many at once (TTransferPool) keep the same
// rules.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "BodyDecoder.h"
#include "Download.h"
#include "ProxyAddresses.h"
#include "UrlParts.h"

namespace gleanwright {

// curl_global_init, once per process, before the first handle.
void InitCurlOnce();

class TTransferChain {
public:
    // The body goes to file (open for writing, kept open by the caller);
    // fileName only names it in a cause. The page's deadline starts now.
    TTransferChain(std::FILE* file, std::string fileName, const TDownloadOptions& options);
    TTransferChain(const TTransferChain&) = delete;
    TTransferChain& operator=(const TTransferChain&) = delete;
    ~TTransferChain();

    // The first request's address: a failure when it is no http or https
    // address (or memory runs out).
    std::optional<TDownloadResult> Begin(const std::string& url);
    // Resets curl (its connection cache stays) and sets it up for the next
    // request: a failure when the deadline has passed or libcurl refuses a
    // setting. The chain must outlive the transfer.
    std::optional<TDownloadResult> SetUp(CURL* curl);
    // After a request ended with code: the download's result, or nothing when
    // a redirect is to be followed (SetUp again).
    std::optional<TDownloadResult> Judge(CURL* curl, CURLcode code);

    std::int64_t BodyBytes() const { return Hop.Written; }

    // What the callbacks of one request share.
    struct THop {
        CURL* Curl = nullptr;
        std::FILE* File = nullptr;
        std::int64_t MaxBytes = 0;
        const std::atomic<bool>* Stop = nullptr;
        bool MayConnectPrivate = false;  // the address asked for is itself private
        std::optional<TProxy> Proxy{};  // the proxy this request goes through
        std::int64_t Received = 0;      // this request's body, the kept one or not
        std::int64_t Written = 0;       // the body kept in File
        bool TooLarge = false;
        bool StoppedAtError = false;
        std::string ErrorBody{};  // a 403 answer's first bytes
        int WriteErrno = 0;
        std::string RefusedPeer{};
        int SocketErrno = 0;            // the connection's socket could not be made
        std::int64_t HeaderBytes = 0;   // the current answer's head so far
        bool InHead = true;             // no answer's head has ended yet
        bool HeadTooLarge = false;
        bool Interim = false;           // the last head was a 1xx
        bool BodyStarted = false;
        bool Damaged = false;           // the body did not decode
        bool Unasked = false;           // ... being in an encoding not asked for
        std::unique_ptr<TBodyDecoder> Decoder{};
    };

private:
    TDownloadResult FailedHop(CURL* curl, CURLcode code, bool pastDeadline) const;

    std::FILE* const File;
    const std::string FileName;
    const TDownloadOptions Options;
    const std::chrono::steady_clock::time_point Deadline;
    std::optional<TUrlParts> Url;  // the request under way
    bool StartedPrivate = false;
    int Redirects = 0;
    curl_slist* Resolve = nullptr;
    curl_slist* Headers = nullptr;  // TDownloadOptions::Headers
    THop Hop;
};

}  // namespace gleanwright
