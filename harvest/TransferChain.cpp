#include "TransferChain.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "AddressRules.h"
#include "DownloadCauses.h"
#include "ProxyAddresses.h"
#include "RedirectRules.h"
#include "RetryAfter.h"
#include "ServiceDetours.h"
#include "TerminalText.h"
#include "TextRules.h"

namespace gleanwright {

namespace {

constexpr int MaxRedirects = 10;
constexpr std::size_t MaxRefusalBytes = 16 * 1024;
using TClock = std::chrono::steady_clock;
using THop = TTransferChain::THop;

long ResponseStatus(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// The most an answer's head (its status line and headers) may take: more than
// any real server sends, and below libcurl's own limits, so the cause is ours.
constexpr std::int64_t MaxHeadBytes = std::int64_t(64) << 10;

std::optional<std::string> HeaderValue(CURL* curl, const char* name) {
    curl_header* header = nullptr;
    if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return std::nullopt;
    return std::string(header->value);
}

// A 2xx answer's declared length, when it is more than the download may take
// (a length too long to be a number is more than anything).
bool DeclaresTooMuch(CURL* curl, std::int64_t maxBytes) {
    const std::optional<std::string> value = HeaderValue(curl, "Content-Length");
    if (!value) return false;
    const std::string_view digits = TrimControls(*value);
    if (!IsAllDigits(digits)) return false;
    const std::string_view significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    const std::string limit = std::to_string(maxBytes);
    return significant.size() != limit.size() ? significant.size() > limit.size() : significant > limit;
}

// Each head is counted on its own (a 1xx comes before the final answer);
// libcurl gives the status line first and an empty line last. A 2xx body
// that declares more than the limit is refused at its head, before any of it.
std::size_t ReadHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<THop*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        hop->HeaderBytes = 0;
        hop->InHead = true;
        const std::size_t space = line.find(' ');
        hop->HeadStatus = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    }
    hop->HeaderBytes += static_cast<std::int64_t>(bytes);
    if (hop->HeaderBytes > MaxHeadBytes) {
        hop->HeadTooLarge = true;
        return 0;
    }
    if (line == "\r\n" || line == "\n") {
        hop->InHead = false;
        if (hop->HeadStatus >= 200 && hop->HeadStatus < 300 && DeclaresTooMuch(hop->Curl, hop->MaxBytes)) {
            hop->TooLarge = true;
            return 0;
        }
    }
    return bytes;
}

// The 2xx body's first bytes: what it declares and how it is encoded.
// The answer's decoder, made at its first body bytes; null when its encoding
// is not one asked for.
TBodyDecoder* DecoderOf(THop& hop) {
    if (!hop.Decoder) {
        hop.Decoder = std::make_unique<TBodyDecoder>();
        hop.Unasked = !hop.Decoder->Start(HeaderValue(hop.Curl, "Content-Encoding").value_or(""));
    }
    return hop.Unasked ? nullptr : hop.Decoder.get();
}

bool StartBody(THop& hop) {
    hop.BodyStarted = true;
    if (!DecoderOf(hop)) {
        hop.Damaged = true;
        return false;
    }
    return true;
}

// Only a 2xx body is the download, decoded as it comes. An error answer's body
// is not wanted at all (stopping at once keeps a failing page quick); a
// redirect's is dropped.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<THop*>(user);
    const std::size_t bytes = size * count;
    const long status = ResponseStatus(hop->Curl);
    if (status >= 400) {
        // A refusal's first bytes say whether it is a browser check.
        if ((status == 403 || hop->KeepErrorBody) && hop->ErrorBody.size() < MaxRefusalBytes) {
            TBodyDecoder* decoder = DecoderOf(*hop);
            const bool more = decoder && decoder->Feed(data, bytes, [hop](const char* out, std::size_t length) {
                hop->ErrorBody.append(out, std::min(length, MaxRefusalBytes - hop->ErrorBody.size()));
                return hop->ErrorBody.size() < MaxRefusalBytes;
            });
            if (more) return bytes;
        }
        hop->StoppedAtError = true;
        return 0;
    }
    hop->Received += static_cast<std::int64_t>(bytes);
    if (hop->Received > hop->MaxBytes) {
        hop->TooLarge = true;
        return 0;
    }
    if (status >= 300) return bytes;
    if (!hop->BodyStarted && !StartBody(*hop)) return 0;
    const bool fed = hop->Decoder->Feed(data, bytes, [hop](const char* out, std::size_t length) {
        hop->Written += static_cast<std::int64_t>(length);
        if (hop->Written > hop->MaxBytes) {
            hop->TooLarge = true;
            return false;
        }
        if (std::fwrite(out, 1, length, hop->File) != length) {
            hop->WriteErrno = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    });
    if (!fed && !hop->Decoder->SinkFailed()) hop->Damaged = true;
    return fed ? bytes : 0;
}

// Judges every address libcurl is about to connect to, after any name lookup,
// so that neither a redirect nor a name server can point a download at a private address.
// The one private peer allowed is the proxy (its address and port) of a
// request that goes through it.
curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* hop = static_cast<THop*>(user);
    sockaddr_storage peer{};
    std::memcpy(&peer, &address->addr, std::min<std::size_t>(address->addrlen, sizeof peer));
    const auto* peerAddress = reinterpret_cast<const sockaddr*>(&peer);
    if (!hop->MayConnectPrivate && IsPrivateAddress(peerAddress) &&
        !(hop->Proxy && IsProxyPeer(*hop->Proxy, peerAddress))) {
        hop->RefusedPeer = AddressText(peerAddress);
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t made = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (made == CURL_SOCKET_BAD) hop->SocketErrno = errno;
    return made;
}

// Ends the transfer (the callback's non-zero answer) once the run is stopped;
// libcurl calls it about once a second even while no byte arrives.
int CheckStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* hop = static_cast<const THop*>(user);
    return StopRaised(hop->Stop) ? 1 : 0;
}

// The run's cookie store, or none: a handle kept between runs must not carry
// one run's cookies into the next. "" turns the cookie engine on, reading no file.
bool SetCookies(CURL* curl, const TDownloadOptions& options) {
    if (!options.Cookies) return curl_easy_setopt(curl, CURLOPT_SHARE, nullptr) == CURLE_OK;
    return curl_easy_setopt(curl, CURLOPT_SHARE, options.Cookies->Share()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

bool SetOptions(CURL* curl, const std::string& url, THop& hop, const TDownloadOptions& options, long timeoutMs,
                curl_slist* resolve, curl_slist* headers) {
    // The proxy chosen here, and no other: "" is none, whatever the environment says.
    const std::string proxy = hop.Proxy ? hop.Proxy->Address : "";
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROXY, "") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_USERAGENT,
                            options.UserAgent.empty() ? nullptr : options.UserAgent.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, AcceptedEncodings) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.StallSeconds) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckStop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &hop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, ReadHeader) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop) == CURLE_OK && SetCookies(curl, options);
}

// A status of 400 or more; on 429 and 503 with the wait the server asked for.
TDownloadResult StatusFailure(CURL* curl, long status, const std::string& url, std::string refusal) {
    TDownloadResult result = FailedDownload(HttpStatusCause(status, url));
    result.HttpStatus = status;
    result.FinalUrl = url;
    result.RefusalText = std::move(refusal);
    if (const std::optional<std::string> reset = HeaderValue(curl, "X-Rate-Limit-Reset"))
        result.RateLimitReset = RateLimitResetSeconds(*reset, std::time(nullptr));
    if (status == 429 || status == 503) {
        curl_header* header = nullptr;
        std::optional<std::string_view> value;
        if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) value = header->value;
        result.RetryAfterSeconds = !value && result.RateLimitReset ? *result.RateLimitReset
                                                                   : RetryAfterSeconds(value, std::time(nullptr));
    }
    return result;
}

// Adds entries to list; false when memory runs out.
bool AppendAll(curl_slist*& list, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        curl_slist* longer = curl_slist_append(list, entry.c_str());
        if (!longer) return false;
        list = longer;
    }
    return true;
}

}  // namespace

void InitCurlOnce() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TTransferChain::TTransferChain(std::FILE* file, std::string fileName, const TDownloadOptions& options)
    : File(file), FileName(std::move(fileName)), Options(options),
      Deadline(TClock::now() + std::chrono::seconds(options.PageTimeoutSeconds)) {}

TTransferChain::~TTransferChain() {
    curl_slist_free_all(Resolve);
    curl_slist_free_all(Headers);
}

std::optional<TDownloadResult> TTransferChain::Begin(const std::string& url) {
    Url = ParseUrl(url);
    if (!Url) return FailedDownload("not a valid address: " + EscapeControls(url));
    if (Url->Scheme != "http" && Url->Scheme != "https")
        return FailedDownload("not an http or https address: " + EscapeControls(Url->Url));
    StartedPrivate = IsPrivateHost(Url->Host);
    if (StartedPrivate && Options.AddressFromPage)
        return FailedDownload("link to a private address refused: " + EscapeControls(Url->Url));
    if (!AppendAll(Resolve, Options.Resolve) || !AppendAll(Headers, Options.ServiceHeaders))
        return FailedDownload("out of memory");
    return std::nullopt;
}

std::optional<TDownloadResult> TTransferChain::SetUp(CURL* curl) {
    Hop = THop{.Curl = curl, .File = File, .MaxBytes = Options.MaxBytes, .Stop = Options.Stop,
               .MayConnectPrivate = StartedPrivate, .Proxy = ProxyFor(*Url),
               .KeepErrorBody = Options.KeepErrorBody};
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    if (left <= 0) return FailedHop(curl, CURLE_OPERATION_TIMEDOUT, true);
    curl_easy_reset(curl);  // keeps the connection cache
    // Judged hop by hop, so that a redirect off the service leaves them behind.
    curl_slist* headers = IsServiceHost(Url->Host) ? Headers : nullptr;
    if (!SetOptions(curl, Url->Url, Hop, Options, static_cast<long>(left), Resolve, headers))
        return FailedDownload("could not set up the transfer: " + EscapeControls(Url->Url));
    return std::nullopt;
}

std::optional<TDownloadResult> TTransferChain::Judge(CURL* curl, CURLcode code) {
    // The request's cookies are in the run's store by now. libcurl keeps the
    // "" that turned its cookie engine on in a list of files to read, which a
    // reset of the handle drops without freeing: let it go here.
    if (Options.Cookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, nullptr);
    const long status = ResponseStatus(curl);
    // The server's own word comes first: an error status says more than
    // anything that went wrong after it.
    if (status >= 400 && !Hop.HeadTooLarge && !Hop.InHead) return StatusFailure(curl, status, Url->Url, std::move(Hop.ErrorBody));
    const bool stopped = code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK;
    if ((code == CURLE_OK && status < 200) || (Hop.Interim() && !stopped)) {
        // Only a 101 switches; after any other 1xx the final answer never came.
        TDownloadResult interim = FailedDownload(std::string(Hop.HeadStatus == 101 ? "the server switched protocols"
                                                                                  : "empty answer") +
                                                 ": " + EscapeControls(Url->Url));
        interim.HttpStatus = status;
        return interim;
    }
    if (code == CURLE_OK && status < 300 && Hop.Decoder && !Hop.Decoder->Complete()) Hop.Damaged = true;
    if (code != CURLE_OK || Hop.Damaged) {
        // libcurl's own time-out was set to end exactly at the deadline.
        return FailedHop(curl, code, TClock::now() + std::chrono::milliseconds(100) >= Deadline);
    }
    if (status < 300) {
        TDownloadResult body(true);
        body.FinalUrl = Url->Url;
        body.HttpStatus = status;
        return body;
    }
    if (Redirects == MaxRedirects) {
        TDownloadResult endless =
            FailedDownload("more than " + std::to_string(MaxRedirects) + " redirects: " + EscapeControls(Url->Url));
        endless.HttpStatus = status;
        return endless;
    }
    char* location = nullptr;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
    TRedirect redirect = JudgeRedirect(status, location, Url->Url, StartedPrivate);
    if (!redirect.Next) {
        TDownloadResult refused = FailedDownload(std::move(redirect.Cause));
        refused.HttpStatus = status;
        return refused;
    }
    ++Redirects;
    Answered = status;
    Url = std::move(redirect.Next);
    return std::nullopt;
}

TDownloadResult TTransferChain::FailedHop(CURL* curl, CURLcode code, bool pastDeadline) const {
    TTransferFacts facts;
    facts.Code = code;
    facts.Url = Url->Url;
    facts.Host = Url->Host;
    facts.Body = Options.BodyName;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &facts.OsErrno);
    curl_off_t requestSent = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &requestSent);
    facts.Connected = requestSent > 0;
    facts.PastDeadline = pastDeadline;
    facts.PageTimeoutSeconds = Options.PageTimeoutSeconds;
    facts.StallSeconds = Options.StallSeconds;
    facts.TooLarge = Hop.TooLarge;
    facts.MaxBytes = Options.MaxBytes;
    facts.WriteErrno = Hop.WriteErrno;
    facts.FileName = FileName;
    facts.RefusedPeer = Hop.RefusedPeer;
    facts.SocketErrno = Hop.SocketErrno;
    facts.HeadTooLarge = Hop.HeadTooLarge || (facts.Connected && Hop.InHead && code == CURLE_OUT_OF_MEMORY);
    facts.MaxHeadBytes = MaxHeadBytes;
    if (Hop.Damaged) facts.DamagedEncoding = Hop.Decoder->Encoding();
    facts.UnaskedEncoding = Hop.Unasked;
    TDownloadResult failed = FailedDownload(TransferCause(facts));
    // A body cut short still had its answer; a hop that got none came after
    // the redirects that were answered.
    const long status = ResponseStatus(curl);
    failed.HttpStatus = status != 0 ? status : Answered;
    return failed;
}

}  // namespace gleanwright
