// Fetching one address into a local file, on libcurl.
#pragma once

#include <cstdint>
#include <string>

namespace gleanwright {

struct TDownloadOptions {
    long ConnectTimeoutSeconds = 30;
    // A transfer slower than 1 byte a second for this long counts as stalled.
    long StallSeconds = 60;
    std::int64_t MaxBytes = std::int64_t(64) << 20;
};

// Synchronous. Creates or replaces fileName with the body of url; follows
// redirects to http and https only; TLS always verified; proxies from the
// usual environment variables; the connection is kept alive for the next call
// on the same thread. A status of 400 or more, a time-out, a body over
// MaxBytes or a failed write gives false, and then fileName does not exist.
// Never throws.
bool DownloadToFile(const std::string& url, const std::string& fileName,
                    const TDownloadOptions& options);
bool DownloadToFile(const std::string& url, const std::string& fileName);

}  // namespace gleanwright
