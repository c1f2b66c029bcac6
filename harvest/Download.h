// Fetching one address into a local file, on libcurl.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace gleanwright {

// How one download ended.
struct TDownloadResult {
    bool Ok = false;
    std::string Cause;  // on failure, what happened and where, for the user
    TDownloadResult() = default;
    TDownloadResult(bool ok) : Ok(ok) {}  // NOLINT: a plain success or failure
    explicit operator bool() const { return Ok; }
};

struct TDownloadOptions {
    long ConnectTimeoutSeconds = 30;
    // A transfer slower than 1 byte a second for this long counts as stalled.
    long StallSeconds = 60;
    std::int64_t MaxBytes = std::int64_t(64) << 20;
    // Aborts the transfer when it becomes true (checked at least once a second).
    const std::atomic<bool>* Cancel = nullptr;
};

// Synchronous. Creates or replaces fileName with the body of url; follows
// redirects to http and https only; TLS always verified; proxies from the
// usual environment variables; the connection is kept alive for the next call
// on the same thread. A status of 400 or more, a time-out, a body over
// MaxBytes, a cancel or a failed write is a failure, and then fileName does not
// exist. Never throws.
TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options);
TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName);

}  // namespace gleanwright
