/*
 * Runs many downloads on one thread around a libcurl multi handle. Start puts a transfer in
 * Waiting; Run then loops: ActivateDue takes due ones through Activate and Request into Active,
 * libcurl moves the bytes, and CollectFinished takes out the ended ones, sending a redirect back
 * through Request and the rest to Complete. Lock guards Waiting and Stopping alone and is released
 * before a done callback runs, since that may call Start. Active belongs to the pool's thread and
 * needs no lock.
 */
#include "TransferPool.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "BodyFile.h"
#include "DownloadCauses.h"
#include "TerminalText.h"
#include "TransferChain.h"

namespace gleanwright {

namespace {

using TClock = std::chrono::steady_clock;

// How often the pool looks at the stop flag while nothing else wakes it.
constexpr int StopCheckMilliseconds = 100;

CURLM* MultiOf(void* multi) { return static_cast<CURLM*>(multi); }

TTransferOutcome StoppedOutcome() {
    TTransferOutcome outcome;
    outcome.Stopped = true;
    outcome.Cause = "stopped";
    return outcome;
}

// The base part is assigned whole; Stopped and Bytes keep their defaults, false and 0, until the
// caller fills them in.
TTransferOutcome OutcomeOf(TDownloadResult result) {
    TTransferOutcome outcome;
    static_cast<TDownloadResult&>(outcome) = std::move(result);
    return outcome;
}

TTransferOutcome Failed(std::string cause) { return OutcomeOf(FailedDownload(std::move(cause))); }

}  // namespace

struct TTransferPool::TTransfer {
    TTransferRequest Request;
    TDone Done;
    CURL* Easy = nullptr;
    std::optional<TBodyFile> Body;          // made when the transfer starts
    std::unique_ptr<TTransferChain> Chain;  // made when the transfer starts, so its deadline starts then

    // The members are destroyed after this body, so the handle is closed while the Chain that set
    // it up still exists. By then the handle must already be out of the multi handle.
    ~TTransfer() {
        if (Easy) curl_easy_cleanup(Easy);
    }
};

// MaxActive is at least 1: with 0 ActivateDue would start nothing, and libcurl reads a connection
// limit of 0 as no limit. The thread starts last because Run uses Multi at once.
TTransferPool::TTransferPool(int maxActive, const std::atomic<bool>* stop)
    : MaxActive(std::clamp(maxActive, 1, MaxJobs)), Stop(stop) {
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
    // Cuts the poll short, so the thread sees Stopping now and not up to 100 ms later. The join
    // has to precede the cleanup, as Run still uses Multi until it returns.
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
        // Called outside Lock and on the thread that called Start. A done that calls Start during
        // the last StopEverything comes here as well, so its request still gets an answer.
        transfer->Done(StoppedOutcome());
        return;
    }
    if (Multi) curl_multi_wakeup(MultiOf(Multi));
}

void TTransferPool::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (Stopping) break;
        }
        // The loop goes on after the stop flag is raised, so later calls to Start are also
        // answered as stopped. Without a multi handle nothing can run, and transfers end the same
        // way.
        if (StopRaised(Stop) || !Multi) {
            StopEverything();
        } else {
            ActivateDue();
            int running = 0;
            curl_multi_perform(MultiOf(Multi), &running);
            CollectFinished();
        }
        if (Multi)
            curl_multi_poll(MultiOf(Multi), nullptr, 0, PollMilliseconds(), nullptr);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(StopCheckMilliseconds));
    }
    // Stopping was set under Lock, so Start adds nothing more and this takes all that was queued
    // before.
    StopEverything();
}

int TTransferPool::PollMilliseconds() {
    // Wake for the stop flag, and for the first wait that ends sooner.
    auto wake = TClock::now() + std::chrono::milliseconds(StopCheckMilliseconds);
    std::lock_guard<std::mutex> guard(Lock);
    for (const auto& transfer : Waiting) wake = std::min(wake, transfer->Request.NotBefore);
    // A wait that ends in 30 ms gives at most 30, one that ends in 5 s is held to 100.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - TClock::now()).count();
    return int(std::clamp<long long>(ms, 0, StopCheckMilliseconds));
}

void TTransferPool::ActivateDue() {
    const auto now = TClock::now();
    // Collected under Lock but activated after it: a failing Activate calls done, which may call
    // Start and would block for good on the same mutex.
    std::vector<std::unique_ptr<TTransfer>> due;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Those already picked count too: with MaxActive 4 and 3 active, one is taken however many
        // are due.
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
    const TTransferRequest& request = transfer->Request;
    TDownloadOptions options = request.Options;
    options.Stop = Stop;
    transfer->Easy = curl_easy_init();
    if (!transfer->Easy) {
        Complete(*transfer, Failed("libcurl could not start"));
        return;
    }
    const TBodyFile& body = transfer->Body.emplace(request.File, request.Folder);
    if (!body) {
        Complete(*transfer, Failed(FileCause("create", request.File.string(), body.OpenError())));
        return;
    }
    transfer->Chain = std::make_unique<TTransferChain>(body.Get(), request.File.string(), options);
    if (auto failed = transfer->Chain->Begin(request.Url)) {
        Complete(*transfer, OutcomeOf(std::move(*failed)));
        return;
    }
    Request(std::move(transfer));
}

// Starts the chain's next request on the transfer's handle.
void TTransferPool::Request(std::unique_ptr<TTransfer> transfer) {
    if (auto failed = transfer->Chain->SetUp(transfer->Easy)) {
        Complete(*transfer, OutcomeOf(std::move(*failed)));
        return;
    }
    // PIPEWAIT waits for a connection that may multiplex (HTTP/2, offered over
    // TLS only) rather than opening another; over plain http it would only hold
    // the first transfers back.
    const bool https = transfer->Request.Url.rfind("https://", 0) == 0;
    CURL* easy = transfer->Easy;
    // Adding comes last, so a handle that fails here was never in Multi and ~TTransfer can close
    // it directly.
    const bool ready = curl_easy_setopt(easy, CURLOPT_PIPEWAIT, https ? 1L : 0L) == CURLE_OK &&
                       curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()) == CURLE_OK &&
                       curl_multi_add_handle(MultiOf(Multi), easy) == CURLM_OK;
    if (!ready) {
        Complete(*transfer, Failed("could not set up the transfer: " + EscapeControls(transfer->Request.Url)));
        return;
    }
    Active.emplace(easy, std::move(transfer));
}

void TTransferPool::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(MultiOf(Multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto found = Active.find(message->easy_handle);
        if (found == Active.end()) continue;
        // Read before curl_multi_remove_handle, after which message is no longer valid.
        const CURLcode code = message->data.result;
        std::unique_ptr<TTransfer> transfer = std::move(found->second);
        Active.erase(found);
        // A redirect reuses this handle, and libcurl refuses to add one that is still in.
        curl_multi_remove_handle(MultiOf(Multi), transfer->Easy);

        std::optional<TDownloadResult> ended = transfer->Chain->Judge(transfer->Easy, code);
        if (!ended) {  // a redirect to follow
            Request(std::move(transfer));
            continue;
        }
        TTransferOutcome outcome = OutcomeOf(std::move(*ended));
        outcome.Bytes = transfer->Chain->BodyBytes();
        // A download that finished before the stop took hold stays a success.
        outcome.Stopped = !outcome.Ok && StopRaised(Stop);
        // Close runs after a failure too, but its own error replaces only a success, so the first
        // cause is kept.
        if (!transfer->Body->Close() && outcome.Ok) outcome = Failed(FileCause("write", transfer->Request.File.string(), errno));
        Complete(*transfer, outcome);
    }
}

void TTransferPool::Complete(TTransfer& transfer, TTransferOutcome outcome) {
    // A failed transfer's file is gone before anyone hears of it.
    if (transfer.Body && outcome.Ok) transfer.Body->Keep();
    transfer.Body.reset();
    if (transfer.Done) transfer.Done(outcome);
}

void TTransferPool::StopEverything() {
    std::deque<std::unique_ptr<TTransfer>> waiting;
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Swapped out under Lock so that the callbacks below run without it. What a done adds
        // through Start lands in the emptied Waiting for a later round, unless the pool is already
        // going.
        waiting.swap(Waiting);
    }
    std::vector<std::unique_ptr<TTransfer>> stopped;
    // Without a multi handle Active is empty, since Run then never gets as far as Request.
    for (auto& [easy, transfer] : Active) {
        curl_multi_remove_handle(MultiOf(Multi), easy);
        stopped.push_back(std::move(transfer));
    }
    Active.clear();
    for (auto& transfer : waiting) stopped.push_back(std::move(transfer));
    for (auto& transfer : stopped) Complete(*transfer, StoppedOutcome());
}

}  // namespace gleanwright
