/*
 * Turns what is known about a failed transfer or file operation into one line of text for the
 * user. TransferCause weighs the recorded facts before libcurl's result code, and hands time-outs
 * and failed connections to helpers that look further into the same facts. ReasonPhrase and
 * DescriptorCause return an empty string when they have nothing to say, and their callers test for
 * that before adding or choosing text. No state is kept between calls.
 */
#include "DownloadCauses.h"

#include <cerrno>
#include <cstring>

#include "TerminalText.h"

namespace gleanwright {

namespace {

// The standard phrases, so a status reads the same over HTTP/1.1 and HTTP/2
// (which carries none), and no text from the server reaches the user.
std::string_view ReasonPhrase(long status) {
    switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
    }
}

// An address in a cause is shown escaped: it came from a page or a server.
std::string At(std::string what, std::string_view url) { return what + ": " + EscapeControls(url); }

// The deadline is tested first because it can pass at any stage, even before a connection exists.
// Only a transfer that did connect is then reported as stalled, with StallSeconds 60 giving "no
// answer for 60 s".
std::string TimeoutCause(const TTransferFacts& f) {
    if (f.PastDeadline) return At(f.Body + " not complete after " + std::to_string(f.PageTimeoutSeconds) + " s", f.Url);
    if (!f.Connected) return At("could not connect in time", f.Url);
    return At("no answer for " + std::to_string(f.StallSeconds) + " s", f.Url);
}

// Goes from the most specific fact to the least: no socket could be made, the peer was refused as
// private, the system gave an errno, nothing is known. Testing OsErrno earlier could hide the
// first two behind a general message.
std::string ConnectCause(const TTransferFacts& f) {
    if (const std::string none = DescriptorCause(f.SocketErrno); !none.empty()) return none;
    if (!f.RefusedPeer.empty())
        return "private address refused: " + EscapeControls(f.Host) + " (" + f.RefusedPeer + ")";
    if (f.OsErrno == ECONNREFUSED) return At("connection refused", f.Url);
    if (f.OsErrno != 0) return At("could not connect (" + std::string(std::strerror(int(f.OsErrno))) + ")", f.Url);
    return At("could not connect", f.Url);
}

}  // namespace

std::string HttpStatusText(long status) {
    std::string text = "HTTP " + std::to_string(status);
    const std::string_view phrase = ReasonPhrase(status);
    // A status outside the table keeps just its number, so 418 gives "HTTP 418" with no trailing
    // space.
    if (!phrase.empty()) text.append(" ").append(phrase);
    return text;
}

std::string HttpStatusCause(long status, std::string_view url) { return At(HttpStatusText(status), url); }

std::string DescriptorCause(int error) {
    // EMFILE is the process's own limit, ENFILE the whole system's; both get the same text.
    return error == EMFILE || error == ENFILE ? "no file descriptors left (raise ulimit -n)" : "";
}

// The caller passes errno as a value, so it must be taken before another call can overwrite it.
std::string FileCause(std::string_view doing, std::string_view fileName, int error) {
    if (std::string none = DescriptorCause(error); !none.empty()) return none;
    return "could not " + std::string(doing) + " " + std::string(fileName) + ": " + std::strerror(error);
}

std::string SizeText(std::int64_t bytes) {
    constexpr std::int64_t MiB = std::int64_t(1) << 20;
    // 67108864 bytes gives "64 MiB" and 1500000 stays "1500000 bytes"; the test for more than 0
    // makes zero read "0 bytes".
    if (bytes > 0 && bytes % MiB == 0) return std::to_string(bytes / MiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// The recorded facts come first because a transfer ended from within a callback leaves libcurl
// with only a general code, which would not tell the user why.
std::string TransferCause(const TTransferFacts& f) {
    if (f.TooLarge || f.Code == CURLE_FILESIZE_EXCEEDED) return At(f.Body + " larger than " + SizeText(f.MaxBytes), f.Url);
    if (f.WriteErrno != 0) return FileCause("write", f.FileName, f.WriteErrno);
    if (f.HeadTooLarge) return At("a header larger than " + std::to_string(f.MaxHeadBytes >> 10) + " KiB", f.Url);
    // Must come before the damaged case: DamagedEncoding names the encoding in both, so the next
    // test would also match.
    if (f.UnaskedEncoding)
        return At("the " + f.Body + " arrived in an encoding not asked for (" + f.DamagedEncoding + ")", f.Url);
    if (!f.DamagedEncoding.empty()) return At("the " + f.Body + " arrived damaged (" + f.DamagedEncoding + ")", f.Url);
    // The scheme was checked before the request: what libcurl refuses after
    // connecting is the answer.
    if (f.Connected && (f.Code == CURLE_UNSUPPORTED_PROTOCOL || f.Code == CURLE_WEIRD_SERVER_REPLY))
        return At("not an HTTP answer (HTTP/0.9 or a broken status line)", f.Url);
    switch (f.Code) {
    case CURLE_COULDNT_RESOLVE_HOST: return "could not resolve host " + f.Host;
    case CURLE_COULDNT_RESOLVE_PROXY: return At("could not resolve the proxy's host", f.Url);
    case CURLE_COULDNT_CONNECT: return ConnectCause(f);
    case CURLE_OPERATION_TIMEDOUT: return TimeoutCause(f);
    case CURLE_PEER_FAILED_VERIFICATION: return At("TLS certificate not trusted", f.Url);
    case CURLE_SSL_CONNECT_ERROR: return At("TLS handshake failed", f.Url);
    // Reached only when the request never went out, as the connected case has returned above.
    case CURLE_UNSUPPORTED_PROTOCOL: return At("not an http or https address", f.Url);
    case CURLE_URL_MALFORMAT: return At("not a valid address", f.Url);
    case CURLE_GOT_NOTHING: return At("empty answer", f.Url);
    case CURLE_PARTIAL_FILE: return At("connection closed before the " + f.Body + " was complete", f.Url);
    case CURLE_ABORTED_BY_CALLBACK: return "stopped";
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return At("connection broken", f.Url);
    default: return At(curl_easy_strerror(f.Code), f.Url);
    }
}

}  // namespace gleanwright
