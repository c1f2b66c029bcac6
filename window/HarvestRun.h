// One harvest run of the window, on a thread of its own so the window keeps
// answering while pages download. What the run shows is gathered into one
// batch (TRunUpdates) that the window takes whole when it is ready for it, so
// a run that finds pages faster than the window can draw them sends one batch
// a frame, not one event per link; and when the window falls behind by more
// than MaxPendingLinks the run waits for it, so memory stays flat.
#pragma once

#include "Harvest.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The core's byte strings are UTF-8.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What a run showed since the window last took its updates, to be shown in
// this order: the links, the replacements, the count, a note, the page under
// way, a wait.
struct TRunUpdates {
    QStringList Added;                // new links, in order
    std::map<int, QString> Replaced;  // index (from 0, in the run's order) -> its link now
    std::optional<int> Count;
    // What the run decided on its own (reads through the API, the blog's end),
    // after the latest count (a count ends a note).
    std::optional<QString> Note;
    std::optional<QString> PageText;  // the latest page's only
    std::optional<std::pair<int, int>> Page;  // page, pages: the latest started
    // A wait that began after the latest count (a count ends a wait).
    std::optional<std::pair<int, QString>> Wait;
    std::optional<int> MediaHint;  // more images media mode would list
    // Only the first links were taken: the rest, and what came after them,
    // wait for the next take.
    bool More = false;
};

class THarvestRun : public QObject {
    Q_OBJECT
public:
    enum class TEnd { Done, Failed, Stopped };
    Q_ENUM(TEnd)

    // Links (and replacements) the window may fall behind by before the run
    // waits for it.
    static constexpr int MaxPendingLinks = 20000;

    // The inputs as typed when the run starts; the run never reads the window.
    // Options.Stop is the run's own.
    THarvestRun(std::string blogName, std::string pageCount, gleanwright::THarvestOptions options,
                QObject* parent = nullptr);
    ~THarvestRun() override;  // stops the run and waits for its thread
    THarvestRun(const THarvestRun&) = delete;
    THarvestRun& operator=(const THarvestRun&) = delete;

    // Starts the thread; once only. Signals connected before then miss nothing.
    void Start();
    // Asks the run to stop: a download under way is cut within about a second,
    // a wait for the window ends at once, and the run ends with Stopped. Any
    // thread, any number of times.
    void Stop();
    bool StopAsked() const { return stop_.load(); }
    // Waits for the thread; call after Ended arrived, or to end for good.
    void Join();

    // What was shown since the last call, in order, up to maxLinks new links
    // (so the window never spends long on one take); a run waiting for the
    // window goes on.
    TRunUpdates TakeUpdates(int maxLinks = MaxPendingLinks);

    // The run thread's side, for its view of the core.
    void AddLink(std::string_view link);
    void ReplaceLink(int index, std::string_view link);
    void ShowCount(int count);
    void ShowPageText(std::string_view text);
    void PageStarted(int page, int pages);
    void ShowWait(int seconds, std::string_view reason);
    void ShowMediaHint(int moreImages);
    void ShowNote(std::string_view note);

signals:
    // Updates are waiting; sent once until the window takes them.
    void UpdatesReady();
    // The last signal of a run, after its last updates. message: the failure
    // ("Stopped after page N." when stopped), empty when done.
    void Ended(THarvestRun::TEnd end, const QString& message);

private:
    void Run();
    // Changes the batch under the lock; tells the window when it was empty.
    template <typename TChange>
    void Update(TChange change);
    // Blocks the run while the window is MaxPendingLinks behind.
    void WaitForWindow(std::unique_lock<std::mutex>& lock);

    std::string blogName_;
    std::string pageCount_;
    gleanwright::THarvestOptions options_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable taken_;
    TRunUpdates pending_;  // guarded by lock_
    int listed_ = 0;       // links added by the run, guarded by lock_
    bool told_ = false;    // UpdatesReady sent and not yet answered, guarded by lock_
    std::thread thread_;
};
