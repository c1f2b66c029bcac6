// The settings every transfer of the harvester shares, single (DownloadToFile)
// or many at once (TTransferPool): one place, so both stay equally strict.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Download.h"

namespace gleanwright {

// Where a body goes: an open file, with the bytes written so far and the cap.
struct TFileSink {
    std::FILE* File = nullptr;
    std::int64_t Written = 0;
    std::int64_t MaxBytes = 0;
    bool TooLarge = false;  // the body passed MaxBytes, which ended the transfer
};

// curl_global_init, once per process, before the first handle.
void InitCurlOnce();

// http and https only (redirects too), TLS verified, the User-Agent, proxies
// from the environment, the stall limit, MaxBytes (announced or not), the
// cancel flag checked at least once a second, and the body into sink. False
// when libcurl refuses a setting.
bool SetTransferOptions(CURL* curl, const std::string& url, TFileSink& sink, const TDownloadOptions& options);

}  // namespace gleanwright
