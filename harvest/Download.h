// Fetching one address into a local file, on libcurl.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CookieJar.h"
#include "Limits.h"

namespace gleanwright {

// Whether a stop flag (which may be absent) has been raised.
inline bool StopRaised(const std::atomic<bool>* stop) { return stop && stop->load(); }

// How one download ended.
struct TDownloadResult {
    bool Ok = false;
    std::string Cause;     // on failure, what happened and where, for the user
    std::string FinalUrl;  // where the body came from, after redirects; empty: the address asked for
    long HttpStatus = 0;   // the last answer's status; 0 when none came
    // On 429 and 503: how long the server asked to be left alone, in seconds.
    std::optional<int> RetryAfterSeconds;
    // On 403: the first 16 KiB of the answer, where a browser check names itself.
    std::string RefusalText;
    TDownloadResult() = default;
    TDownloadResult(bool ok) : Ok(ok) {}  // NOLINT: a plain success or failure
    explicit operator bool() const { return Ok; }
};

// A failure with its cause.
inline TDownloadResult FailedDownload(std::string cause) {
    TDownloadResult result(false);
    result.Cause = std::move(cause);
    return result;
}

// Fetches url into fileName, creating or replacing it. A downloader that only
// knows success or failure may return a bool.
using TDownloader = std::function<TDownloadResult(const std::string& url, const std::string& fileName)>;

struct TDownloadOptions {
    long ConnectTimeoutSeconds = DefaultConnectTimeoutSeconds;
    // A transfer slower than 1 byte a second for this long counts as stalled.
    long StallSeconds = DefaultStallSeconds;
    // The whole page, every redirect included, must have arrived by then,
    // however fast or slow the bytes come.
    long PageTimeoutSeconds = DefaultPageTimeoutSeconds;
    std::int64_t MaxBytes = std::int64_t(64) << 20;
    // What the body is, in causes: "page larger than 64 MiB: URL".
    const char* BodyName = "page";
    // The address came from a page, not from the user, as a redirect's does:
    // one on a private address is refused as a redirect there would be, and
    // no connection goes to a private peer but the proxy.
    bool AddressFromPage = false;
    // Stops the transfer when it becomes true (checked at least once a second).
    const std::atomic<bool>* Stop = nullptr;
    // What each request names itself as; empty: no User-Agent header.
    std::string UserAgent{};
    // "HOST:PORT:ADDRESS" entries answered instead of a name lookup (as
    // curl's --resolve), for tests that need a name on a chosen address.
    std::vector<std::string> Resolve{};
    // The user's cookies for the run, sent where each one belongs; none: no
    // cookie is sent or kept.
    std::shared_ptr<const TCookieJar> Cookies{};
    // More request headers, each "Name: value", sent with every request of
    // the download (e.g. "Accept: text/html").
    std::vector<std::string> Headers{};
};

// Synchronous. Creates or replaces fileName with the body of url. Follows up
// to 10 redirects, judging each: only to http and https, never to a host that
// is a loopback, link-local or private address written out (or "localhost");
// a redirect without a usable Location fails. Without a proxy, a connection
// whose peer is a private address fails too, unless the address asked for was
// one itself. TLS always verified; proxies from the usual environment
// variables. A status of 400 or more, a time-out, the page deadline, a body
// over MaxBytes, a stop or a failed write is a failure with its Cause, and
// then fileName does not exist. Never throws.
//
// A session keeps its connection alive from one download to the next (the
// pages of a run share one); one download at a time, from any thread.
class TDownloadSession {
public:
    TDownloadSession();
    ~TDownloadSession();
    TDownloadSession(const TDownloadSession&) = delete;
    TDownloadSession& operator=(const TDownloadSession&) = delete;

    TDownloadResult Download(const std::string& url, const std::string& fileName, const TDownloadOptions& options);

private:
    struct THandle;
    std::unique_ptr<THandle> Handle;
};

// One download on a session of its own: no connection is kept.
TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options);
TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName);

}  // namespace gleanwright
