#include "Download.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "AddressRules.h"
#include "DownloadCauses.h"
#include "HarvestTexts.h"
#include "ProxyAddresses.h"
#include "RedirectRules.h"
#include "RetryAfter.h"
#include "UrlParts.h"

namespace gleanwright {

namespace {

constexpr int MaxRedirects = 10;
using TClock = std::chrono::steady_clock;

struct TCurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurlList = std::unique_ptr<curl_slist, TListCleanup>;

void GlobalInit() {
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One handle per thread, kept between calls, so its connection cache lets the
// pages of a run share one kept-alive connection.
CURL* ThreadHandle() {
    GlobalInit();
    thread_local std::unique_ptr<CURL, TCurlCleanup> handle(curl_easy_init());
    return handle.get();
}

TDownloadResult Failure(std::string cause) {
    TDownloadResult result(false);
    result.Cause = std::move(cause);
    return result;
}

// What the callbacks of one hop (one request of the redirect chain) share.
struct THop {
    CURL* Curl;
    std::FILE* File;
    std::int64_t MaxBytes;
    const std::atomic<bool>* Cancel;
    bool MayConnectInward;  // the page asked for is itself inward
    std::int64_t Received = 0;
    bool TooLarge = false;
    bool StoppedAtError = false;
    int WriteErrno = 0;
    std::string RefusedPeer{};
};

long ResponseStatus(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Only a 2xx body is the page. An error answer's body is not wanted at all
// (stopping at once keeps a failing page quick); a redirect's is dropped.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* hop = static_cast<THop*>(user);
    const std::size_t bytes = size * count;
    const long status = ResponseStatus(hop->Curl);
    if (status >= 400) {
        hop->StoppedAtError = true;
        return 0;
    }
    hop->Received += static_cast<std::int64_t>(bytes);
    if (hop->Received > hop->MaxBytes) {
        hop->TooLarge = true;
        return 0;
    }
    if (status >= 300) return bytes;
    if (std::fwrite(data, 1, bytes, hop->File) != bytes) {
        hop->WriteErrno = errno != 0 ? errno : EIO;
        return 0;
    }
    return bytes;
}

// Judges every address libcurl is about to connect to, after any name lookup,
// so that neither a redirect nor a name server can point the page inward.
curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* hop = static_cast<THop*>(user);
    sockaddr_storage peer{};
    std::memcpy(&peer, &address->addr, std::min<std::size_t>(address->addrlen, sizeof peer));
    const auto* peerAddress = reinterpret_cast<const sockaddr*>(&peer);
    if (!hop->MayConnectInward && IsInwardAddress(peerAddress) && !IsEnvironmentProxyAddress(peerAddress)) {
        hop->RefusedPeer = AddressText(peerAddress);
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Ends the transfer (the callback's non-zero answer) once the run is cancelled;
// libcurl calls it about once a second even while no byte arrives.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* hop = static_cast<const THop*>(user);
    return hop->Cancel && hop->Cancel->load() ? 1 : 0;
}

const std::string& UserAgent() {
    static const std::string agent = std::string(AppName) + "/" + std::string(AppVersion);
    return agent;
}

bool SetUp(CURL* curl, const std::string& url, THop& hop, const TDownloadOptions& options, long timeoutMs,
           curl_slist* resolve) {
    curl_easy_reset(curl);  // keeps the connection cache
    return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent().c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.StallSeconds) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.MaxBytes)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckCancel) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &hop) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop) == CURLE_OK;
}

// A status of 400 or more; on 429 and 503 with the wait the server asked for.
TDownloadResult StatusFailure(CURL* curl, long status, const std::string& url) {
    TDownloadResult result = Failure(HttpStatusCause(status, url));
    result.HttpStatus = status;
    result.FinalUrl = url;
    if (status == 429 || status == 503) {
        curl_header* header = nullptr;
        std::optional<std::string_view> value;
        if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) value = header->value;
        result.RetryAfterSeconds = RetryAfterSeconds(value, std::time(nullptr));
    }
    return result;
}

TTransferFacts FactsOf(CURL* curl, CURLcode code, const TUrlParts& url, const THop& hop,
                       const TDownloadOptions& options, TClock::time_point deadline) {
    TTransferFacts facts;
    facts.Code = code;
    facts.Url = url.Url;
    facts.Host = url.Host;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &facts.OsErrno);
    curl_off_t requestSent = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &requestSent);
    facts.Connected = requestSent > 0;
    // libcurl's own time-out was set to end exactly at the deadline.
    facts.PastDeadline = TClock::now() + std::chrono::milliseconds(100) >= deadline;
    facts.PageTimeoutSeconds = options.PageTimeoutSeconds;
    facts.StallSeconds = options.StallSeconds;
    facts.TooLarge = hop.TooLarge;
    facts.MaxBytes = options.MaxBytes;
    facts.WriteErrno = hop.WriteErrno;
    facts.RefusedPeer = hop.RefusedPeer;
    return facts;
}

// Requests url and each redirect in turn, judging every hop, until an answer
// that is the page, or a failure.
TDownloadResult FetchHops(CURL* curl, const std::string& url, std::FILE* file, const std::string& fileName,
                          const TDownloadOptions& options) {
    const TClock::time_point deadline = TClock::now() + std::chrono::seconds(options.PageTimeoutSeconds);
    std::optional<TUrlParts> hopUrl = ParseUrl(url);
    if (!hopUrl) return Failure("not a valid address");
    if (hopUrl->Scheme != "http" && hopUrl->Scheme != "https")
        return Failure("not an http or https address: " + hopUrl->Url);
    const bool startedInward = IsInwardHost(hopUrl->Host);
    curl_slist* entries = nullptr;
    for (const std::string& entry : options.Resolve) {
        curl_slist* longer = curl_slist_append(entries, entry.c_str());
        if (!longer) {
            curl_slist_free_all(entries);
            return Failure("out of memory");
        }
        entries = longer;
    }
    const TCurlList resolve(entries);

    for (int redirects = 0;; ++redirects) {
        THop hop{.Curl = curl, .File = file, .MaxBytes = options.MaxBytes, .Cancel = options.Cancel,
                 .MayConnectInward = startedInward};
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0) {
            TTransferFacts facts = FactsOf(curl, CURLE_OPERATION_TIMEDOUT, *hopUrl, hop, options, deadline);
            facts.PastDeadline = true;
            return Failure(TransferCause(facts));
        }
        if (!SetUp(curl, hopUrl->Url, hop, options, static_cast<long>(left), resolve.get()))
            return Failure("could not set up the transfer: " + hopUrl->Url);
        const CURLcode code = curl_easy_perform(curl);
        const long status = ResponseStatus(curl);
        if (status >= 400 && (code == CURLE_OK || hop.StoppedAtError)) return StatusFailure(curl, status, hopUrl->Url);
        if (code != CURLE_OK) {
            TTransferFacts facts = FactsOf(curl, code, *hopUrl, hop, options, deadline);
            facts.FileName = fileName;
            return Failure(TransferCause(facts));
        }
        if (status < 300) {
            TDownloadResult page(true);
            page.FinalUrl = hopUrl->Url;
            page.HttpStatus = status;
            return page;
        }
        if (redirects == MaxRedirects)
            return Failure("more than " + std::to_string(MaxRedirects) + " redirects: " + hopUrl->Url);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        TRedirect redirect = JudgeRedirect(status, location, hopUrl->Url, startedInward);
        if (!redirect.Next) {
            TDownloadResult refused = Failure(std::move(redirect.Cause));
            refused.HttpStatus = status;
            return refused;
        }
        hopUrl = std::move(redirect.Next);
    }
}

}  // namespace

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName,
                               const TDownloadOptions& options) {
    try {
        CURL* curl = ThreadHandle();
        // Pinned names go to a handle of their own: libcurl keeps them in the
        // handle's name cache, where they must not outlive this call.
        std::unique_ptr<CURL, TCurlCleanup> ownHandle;
        if (!options.Resolve.empty()) {
            ownHandle.reset(curl_easy_init());
            curl = ownHandle.get();
        }
        if (!curl) return Failure("libcurl could not start");
        std::FILE* file = std::fopen(fileName.c_str(), "wb");
        if (!file) return Failure("could not create " + fileName + ": " + std::strerror(errno));
        TDownloadResult result = FetchHops(curl, url, file, fileName, options);
        if (std::fclose(file) != 0 && result.Ok)
            result = Failure("could not write " + fileName + ": " + std::strerror(errno));
        if (!result.Ok) std::remove(fileName.c_str());
        return result;
    } catch (const std::exception& error) {
        return Failure(error.what());
    } catch (...) {
        return Failure("the download failed unexpectedly");
    }
}

TDownloadResult DownloadToFile(const std::string& url, const std::string& fileName) {
    return DownloadToFile(url, fileName, TDownloadOptions{});
}

}  // namespace gleanwright
