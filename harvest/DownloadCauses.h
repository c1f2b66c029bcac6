// The second line of a failed page's message: what happened, and where.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace gleanwright {

// "HTTP 404 Not Found"
std::string HttpStatusText(long status);
// "HTTP 404 Not Found: http://x.tumblr.com/page/3"
std::string HttpStatusCause(long status, std::string_view url);
// The body's file failed: "could not create FILE: No such file or directory",
// doing being "create" or "write" and error an errno value (the descriptor
// cause when the process has none left).
std::string FileCause(std::string_view doing, std::string_view fileName, int error);

// What was known when a transfer (one hop of a page) failed.
struct TTransferFacts {
    CURLcode Code = CURLE_OK;
    std::string Url;              // the hop's address
    std::string Host;             // its host
    std::string Body = "page";    // what was being fetched: "page", "image"
    long OsErrno = 0;             // CURLINFO_OS_ERRNO
    bool Connected = false;       // the request went out
    bool PastDeadline = false;    // the page's deadline is reached
    long PageTimeoutSeconds = 0;
    long StallSeconds = 0;
    bool TooLarge = false;
    std::int64_t MaxBytes = 0;
    int WriteErrno = 0;           // the page file could not be written
    std::string FileName;
    std::string RefusedPeer;      // a private address the connection was refused to
    int SocketErrno = 0;          // the connection's socket could not be made
    bool HeadTooLarge = false;    // the answer's head passed MaxHeadBytes
    std::int64_t MaxHeadBytes = 0;
    std::string DamagedEncoding;  // the body did not decode from it ("gzip")
    bool UnaskedEncoding = false; // ... as it is an encoding not asked for
};

// "could not resolve host x.tumblr.com", "connection refused: URL",
// "no answer for 60 s: URL", "page larger than 64 MiB: URL", ...
std::string TransferCause(const TTransferFacts& facts);

// "no file descriptors left (raise ulimit -n)" when error says so, else
// nothing.
std::string DescriptorCause(int error);

// "64 MiB", or bytes when not a whole number of MiB.
std::string SizeText(std::int64_t bytes);

}  // namespace gleanwright
