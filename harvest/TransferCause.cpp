/*
 * Builds the one-line message for a failed transfer by joining a cause and the address. What picks
 * the cause from the most specific knowledge to the least: the size limit, then fixed wording for
 * known libcurl codes, then libcurl's own text.
 */
#include "TransferCause.h"

namespace gleanwright {

namespace {

// The shift rounds down: 268435456 bytes give 256 MiB, and anything below 1048576 gives 0 MiB.
std::string Mebibytes(std::int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string What(const TTransferFailure& failure, const TDownloadOptions& options) {
    // Tested before the code, since a transfer stopped for its size may carry another code, such
    // as a write error, whose wording would mislead.
    if (failure.TooLarge || failure.Code == CURLE_FILESIZE_EXCEEDED)
        return "larger than " + Mebibytes(options.MaxBytes);
    switch (failure.Code) {
    case CURLE_HTTP_RETURNED_ERROR: return "HTTP " + std::to_string(failure.HttpStatus);
    case CURLE_UNSUPPORTED_PROTOCOL: return "not an http or https address";
    case CURLE_OPERATION_TIMEDOUT: return "timed out";
    case CURLE_COULDNT_RESOLVE_HOST: return "could not resolve the host";
    case CURLE_COULDNT_RESOLVE_PROXY: return "could not resolve the proxy";
    case CURLE_COULDNT_CONNECT: return "connection refused";
    case CURLE_PEER_FAILED_VERIFICATION: return "TLS certificate not trusted";
    case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
    case CURLE_ABORTED_BY_CALLBACK: return "cancelled";
    case CURLE_WRITE_ERROR: return "the file could not be written";
    default: break;
    }
    // Detail may be null or empty; libcurl's general text for the code then keeps the cause from
    // being blank.
    if (failure.Detail && *failure.Detail) return failure.Detail;
    return curl_easy_strerror(failure.Code);
}

}  // namespace

std::string TransferCause(const TTransferFailure& failure, const std::string& url, const TDownloadOptions& options) {
    return What(failure, options) + ": " + url;
}

}  // namespace gleanwright
