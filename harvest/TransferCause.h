// What a failed transfer says to the user: the cause, then the address.
#pragma once

#include <curl/curl.h>

#include <string>

#include "Download.h"

namespace gleanwright {

struct TTransferFailure {
    CURLcode Code = CURLE_OK;
    long HttpStatus = 0;
    bool TooLarge = false;             // the body passed the size limit
    const char* Detail = nullptr;      // libcurl's error buffer, may be empty
};

// For example "HTTP 404: http://a.example/x.jpg", "larger than 256 MiB: ...",
// "timed out: ...",
// "not an http or https address: ...".
std::string TransferCause(const TTransferFailure& failure, const std::string& url, const TDownloadOptions& options);

}  // namespace gleanwright
