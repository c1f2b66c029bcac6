// One harvest run of the window, on a thread of its own so the window keeps
// answering while pages download. What the run shows arrives as signals, in
// the order the run produced it; connect them queued to the window.
#pragma once

#include "Harvest.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

// The core's byte strings are UTF-8.
inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class THarvestRun : public QObject {
    Q_OBJECT
public:
    enum class TEnd { Done, Failed, Stopped };
    Q_ENUM(TEnd)

    // The inputs as typed when the run starts; the run never reads the window.
    // Options.Cancel is the run's own.
    THarvestRun(std::string blogName, std::string pageCount, gleanwright::THarvestOptions options,
                QObject* parent = nullptr);
    ~THarvestRun() override;  // stops the run and waits for its thread
    THarvestRun(const THarvestRun&) = delete;
    THarvestRun& operator=(const THarvestRun&) = delete;

    // Starts the thread; once only. Signals connected before then miss nothing.
    void Start();
    // Asks the run to stop: a download under way is cut within about a second,
    // and the run ends with Stopped. Any thread, any number of times.
    void Stop();
    bool StopAsked() const { return cancel_.load(); }
    // Waits for the thread; call after Ended arrived, or to end for good.
    void Join();

signals:
    void LinkAdded(const QString& link);
    void LinkReplaced(int index, const QString& link);
    void CountShown(int count);
    void PageTextShown(const QString& text);
    void PageStarted(int page, int pages);
    void WaitStarted(int seconds, const QString& reason);
    void NoteShown(const QString& note);  // read through the API; the blog's end
    // The last signal of a run. message: the failure ("Stopped after page N."
    // when stopped), empty when done.
    void Ended(THarvestRun::TEnd end, const QString& message);

private:
    void Run();

    std::string blogName_;
    std::string pageCount_;
    gleanwright::THarvestOptions options_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};
