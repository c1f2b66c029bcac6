#include "TransferPool.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "TransferCause.h"
#include "TransferOptions.h"

namespace gleanwright {

namespace {

using TClock = std::chrono::steady_clock;

// How often the pool looks at the cancel flag while nothing else wakes it.
constexpr int CancelCheckMilliseconds = 100;

CURLM* MultiOf(void* multi) { return static_cast<CURLM*>(multi); }

std::string RetryAfterOf(CURL* easy) {
    curl_header* header = nullptr;
    if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header) return {};
    return header->value;
}

}  // namespace

struct TTransferPool::TTransfer {
    TTransferRequest Request;
    TDone Done;
    CURL* Easy = nullptr;
    TFileSink Sink;
    char Error[CURL_ERROR_SIZE] = {};

    ~TTransfer() {
        if (Sink.File) std::fclose(Sink.File);
        if (Easy) curl_easy_cleanup(Easy);
    }
};

TTransferPool::TTransferPool(int maxActive, const std::atomic<bool>* cancel)
    : MaxActive(std::clamp(maxActive, 1, MaxTransferJobs)), Cancel(cancel) {
    InitCurlOnce();
    Multi = curl_multi_init();
    if (Multi) {
        curl_multi_setopt(MultiOf(Multi), CURLMOPT_MAX_HOST_CONNECTIONS, long(MaxActive));
        curl_multi_setopt(MultiOf(Multi), CURLMOPT_MAX_TOTAL_CONNECTIONS, long(MaxActive));
        curl_multi_setopt(MultiOf(Multi), CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    }
    Thread = std::thread([this] { Run(); });
}

TTransferPool::~TTransferPool() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Stopping = true;
    }
    if (Multi) curl_multi_wakeup(MultiOf(Multi));
    Thread.join();
    if (Multi) curl_multi_cleanup(MultiOf(Multi));
}

void TTransferPool::Start(TTransferRequest request, TDone done) {
    auto transfer = std::make_unique<TTransfer>();
    transfer->Request = std::move(request);
    transfer->Done = std::move(done);
    {
        std::lock_guard<std::mutex> guard(Lock);
        if (!Stopping) {
            Waiting.push_back(std::move(transfer));
            transfer = nullptr;
        }
    }
    if (transfer) {  // too late: the pool is going
        TTransferOutcome outcome;
        outcome.Cancelled = true;
        outcome.Cause = "cancelled: " + transfer->Request.Url;
        transfer->Done(outcome);
        return;
    }
    if (Multi) curl_multi_wakeup(MultiOf(Multi));
}

bool TTransferPool::CancelRequested() const { return Cancel && Cancel->load(); }

void TTransferPool::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (Stopping) break;
        }
        if (CancelRequested() || !Multi) {
            AbortEverything();
        } else {
            ActivateDue();
            int running = 0;
            curl_multi_perform(MultiOf(Multi), &running);
            CollectFinished();
        }
        if (Multi)
            curl_multi_poll(MultiOf(Multi), nullptr, 0, PollMilliseconds(), nullptr);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(CancelCheckMilliseconds));
    }
    AbortEverything();
}

int TTransferPool::PollMilliseconds() {
    // Wake for the cancel flag, and for the first wait that ends sooner.
    auto wake = TClock::now() + std::chrono::milliseconds(CancelCheckMilliseconds);
    std::lock_guard<std::mutex> guard(Lock);
    for (const auto& transfer : Waiting) wake = std::min(wake, transfer->Request.NotBefore);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - TClock::now()).count();
    return int(std::clamp<long long>(ms, 0, CancelCheckMilliseconds));
}

void TTransferPool::ActivateDue() {
    const auto now = TClock::now();
    std::vector<std::unique_ptr<TTransfer>> due;
    {
        std::lock_guard<std::mutex> guard(Lock);
        for (auto it = Waiting.begin(); it != Waiting.end() && Active.size() + due.size() < std::size_t(MaxActive);) {
            if ((*it)->Request.NotBefore <= now) {
                due.push_back(std::move(*it));
                it = Waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& transfer : due) Activate(std::move(transfer));
}

void TTransferPool::Activate(std::unique_ptr<TTransfer> transfer) {
    TTransferRequest& request = transfer->Request;
    TDownloadOptions options = request.Options;
    options.Cancel = Cancel;
    transfer->Easy = curl_easy_init();
    transfer->Sink.File = std::fopen(request.File.c_str(), "wb");
    if (!transfer->Sink.File) {
        TTransferOutcome outcome;
        outcome.Cause = "cannot write " + request.File.string() + ": " + request.Url;
        Complete(*transfer, outcome);
        return;
    }
    // PIPEWAIT waits for a connection that may multiplex (HTTP/2, offered over
    // TLS only) rather than opening another; over plain http it would only hold
    // the first transfers back.
    const bool https = request.Url.rfind("https://", 0) == 0;
    const bool ready = transfer->Easy && SetTransferOptions(transfer->Easy, request.Url, transfer->Sink, options) &&
                       curl_easy_setopt(transfer->Easy, CURLOPT_PIPEWAIT, https ? 1L : 0L) == CURLE_OK &&
                       curl_easy_setopt(transfer->Easy, CURLOPT_ERRORBUFFER, transfer->Error) == CURLE_OK &&
                       curl_easy_setopt(transfer->Easy, CURLOPT_PRIVATE, transfer.get()) == CURLE_OK &&
                       curl_multi_add_handle(MultiOf(Multi), transfer->Easy) == CURLM_OK;
    if (!ready) {
        TTransferOutcome outcome;
        outcome.Cause = "the download could not be set up: " + request.Url;
        Complete(*transfer, outcome);
        return;
    }
    CURL* easy = transfer->Easy;
    Active.emplace(easy, std::move(transfer));
}

void TTransferPool::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(MultiOf(Multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = Active.find(message->easy_handle);
        if (found == Active.end()) continue;
        std::unique_ptr<TTransfer> transfer = std::move(found->second);
        Active.erase(found);
        curl_multi_remove_handle(MultiOf(Multi), transfer->Easy);

        TTransferOutcome outcome;
        curl_easy_getinfo(transfer->Easy, CURLINFO_RESPONSE_CODE, &outcome.HttpStatus);
        outcome.RetryAfter = RetryAfterOf(transfer->Easy);
        outcome.Bytes = transfer->Sink.Written;
        const CURLcode code = message->data.result;
        const bool closed = std::fclose(transfer->Sink.File) == 0;
        transfer->Sink.File = nullptr;
        outcome.Ok = code == CURLE_OK && closed;
        if (!outcome.Ok) {
            const TTransferFailure failure{closed ? code : CURLE_WRITE_ERROR, outcome.HttpStatus,
                                           transfer->Sink.TooLarge, transfer->Error};
            outcome.Cancelled = code == CURLE_ABORTED_BY_CALLBACK;
            outcome.Cause = TransferCause(failure, transfer->Request.Url, transfer->Request.Options);
        }
        Complete(*transfer, outcome);
    }
}

void TTransferPool::Complete(TTransfer& transfer, TTransferOutcome outcome) {
    if (transfer.Sink.File) {
        std::fclose(transfer.Sink.File);
        transfer.Sink.File = nullptr;
    }
    if (!outcome.Ok) {
        std::error_code ignored;
        std::filesystem::remove(transfer.Request.File, ignored);
    }
    if (transfer.Done) transfer.Done(outcome);
}

void TTransferPool::AbortEverything() {
    std::deque<std::unique_ptr<TTransfer>> waiting;
    {
        std::lock_guard<std::mutex> guard(Lock);
        waiting.swap(Waiting);
    }
    std::vector<std::unique_ptr<TTransfer>> aborted;
    for (auto& [easy, transfer] : Active) {
        curl_multi_remove_handle(MultiOf(Multi), easy);
        aborted.push_back(std::move(transfer));
    }
    Active.clear();
    for (auto& transfer : waiting) aborted.push_back(std::move(transfer));
    for (auto& transfer : aborted) {
        TTransferOutcome outcome;
        outcome.Cancelled = true;
        outcome.Cause = "cancelled: " + transfer->Request.Url;
        Complete(*transfer, outcome);
    }
}

}  // namespace gleanwright
