/*
 * Runs the harvest on a thread of its own and gathers what it reports into pending_, a batch
 * guarded by lock_. HarvestPages calls TBatchingView, which passes each step to the run; Update
 * changes the batch and emits UpdatesReady only for the first change since the batch was last
 * emptied. The receiver answers with TakeUpdates, which also wakes a run waiting for room. Ended
 * comes last from the thread, and updates may still be pending then.
 */
#include "HarvestRun.h"

#include <exception>

namespace {

// The core's view of the window, on the run's thread: the inputs as they were
// at the start, and every step handed to the run's batch.
class TBatchingView : public gleanwright::THarvestView {
public:
    TBatchingView(THarvestRun& run, const std::string& blogName, const std::string& pageCount)
        : run_(run), blogName_(blogName), pageCount_(pageCount) {}

    std::string BlogNameText() override { return blogName_; }
    std::string PageCountText() override { return pageCount_; }
    void AddLink(std::string_view link) override { run_.AddLink(link); }
    void ReplaceLink(int index, std::string_view link) override { run_.ReplaceLink(index, link); }
    void ShowCount(int count) override { run_.ShowCount(count); }
    void ShowPageText(std::string_view text) override { run_.ShowPageText(text); }
    void PageStarted(int page, int pages) override { run_.PageStarted(page, pages); }
    void ShowWait(int seconds, std::string_view reason) override { run_.ShowWait(seconds, reason); }
    void ShowMediaHint(int moreImages) override { run_.ShowMediaHint(moreImages); }
    void ShowNote(std::string_view note) override { run_.ShowNote(note); }

private:
    // References into the run, which joins its thread before its strings go.
    THarvestRun& run_;
    const std::string& blogName_;
    const std::string& pageCount_;
};

}  // namespace

THarvestRun::THarvestRun(std::string blogName, std::string pageCount, gleanwright::THarvestOptions options,
                         QObject* parent)
    : QObject(parent), blogName_(std::move(blogName)), pageCount_(std::move(pageCount)), options_(std::move(options)) {
    // The harvest gets a pointer to this object's own flag, so the object must outlive the thread.
    options_.Stop = &stop_;
}

THarvestRun::~THarvestRun() {
    // Stop comes first: a run waiting for room would otherwise never wake, and Join never return.
    Stop();
    Join();
}

void THarvestRun::Start() {
    // The thread stays joinable until Join, so a second call before that does nothing.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void THarvestRun::Stop() {
    stop_.store(true);
    std::lock_guard<std::mutex> guard(lock_);  // a run about to wait sees the flag
    taken_.notify_all();
}

void THarvestRun::Join() {
    if (thread_.joinable()) thread_.join();
}

TRunUpdates THarvestRun::TakeUpdates(int maxLinks) {
    TRunUpdates updates;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // With maxLinks 100 and 250 links waiting, two calls return 100 each with More set, and
        // the third the last 50. The count, texts and notes come with that last part. told_ stays
        // true meanwhile, so no new signal comes: the caller must go on while More is set.
        if (pending_.Added.size() > maxLinks) {
            // The replacements name links the window has; the rest of the
            // batch came after links it has not.
            updates.Added = pending_.Added.first(maxLinks);
            pending_.Added.remove(0, maxLinks);
            std::swap(updates.Replaced, pending_.Replaced);
            updates.More = true;
        } else {
            std::swap(updates, pending_);
            told_ = false;
        }
    }
    taken_.notify_all();
    return updates;
}

template <typename TChange>
void THarvestRun::Update(TChange change) {
    std::unique_lock<std::mutex> lock(lock_);
    change(lock);
    // Looked at after the change, which may have waited while TakeUpdates emptied the batch and
    // cleared told_.
    if (told_) return;
    told_ = true;
    // Released before the signal, as a slot called directly may lock it again in TakeUpdates.
    lock.unlock();
    emit UpdatesReady();
}

void THarvestRun::WaitForWindow(std::unique_lock<std::mutex>& lock) {
    // Only links and replacements count towards the limit: the other updates overwrite one value
    // each and never wait.
    taken_.wait(lock, [this] {
        return stop_.load() ||
               pending_.Added.size() + static_cast<qsizetype>(pending_.Replaced.size()) < MaxPendingLinks;
    });
}

void THarvestRun::AddLink(std::string_view link) {
    QString text = ToQString(link);
    Update([&](std::unique_lock<std::mutex>& lock) {
        WaitForWindow(lock);
        pending_.Added << std::move(text);
        ++listed_;
    });
}

void THarvestRun::ReplaceLink(int index, std::string_view link) {
    QString text = ToQString(link);
    Update([&](std::unique_lock<std::mutex>& lock) {
        // A link the window has not taken yet is replaced where it waits.
        const int firstPending = listed_ - static_cast<int>(pending_.Added.size());
        // With 10 listed and 3 waiting, firstPending is 7: index 8 changes Added[1], while index 4
        // goes to Replaced.
        if (index >= firstPending && index < listed_) {
            pending_.Added[index - firstPending] = std::move(text);
            return;
        }
        WaitForWindow(lock);
        pending_.Replaced[index] = std::move(text);
    });
}

void THarvestRun::ShowCount(int count) {
    Update([&](std::unique_lock<std::mutex>&) {
        // Drops a wait or note reported earlier in this batch; one reported later stays.
        pending_.Count = count;
        pending_.Wait.reset();
        pending_.Note.reset();
    });
}

void THarvestRun::ShowPageText(std::string_view text) {
    QString page = ToQString(text);
    Update([&](std::unique_lock<std::mutex>&) { pending_.PageText = std::move(page); });
}

void THarvestRun::PageStarted(int page, int pages) {
    Update([&](std::unique_lock<std::mutex>&) { pending_.Page = {page, pages}; });
}

void THarvestRun::ShowWait(int seconds, std::string_view reason) {
    QString why = ToQString(reason);
    Update([&](std::unique_lock<std::mutex>&) { pending_.Wait = {seconds, std::move(why)}; });
}

void THarvestRun::ShowNote(std::string_view note) {
    QString text = ToQString(note);
    Update([&](std::unique_lock<std::mutex>&) { pending_.Note = std::move(text); });
}

void THarvestRun::ShowMediaHint(int moreImages) {
    Update([&](std::unique_lock<std::mutex>&) { pending_.MediaHint = moreImages; });
}

void THarvestRun::Run() {
    TBatchingView view(*this, blogName_, pageCount_);
    TEnd end = TEnd::Done;
    QString message;
    // An exception leaving the thread's function would end the program, so each kind becomes an
    // end and a message.
    try {
        gleanwright::HarvestPages(view, options_);
    } catch (const gleanwright::THarvestStopped& stopped) {
        end = TEnd::Stopped;
        message = QString::fromUtf8(stopped.what());
    } catch (const std::exception& error) {
        end = TEnd::Failed;
        message = QString::fromUtf8(error.what());
    } catch (...) {
        end = TEnd::Failed;
        message = QStringLiteral("Unknown error");
    }
    emit Ended(end, message);
}
